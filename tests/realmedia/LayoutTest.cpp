// The plug-in as the build lays it out: the plug-in manager loads it through its
// plugin.config, offers its profiles in two categories ordered by their numbers, and every
// profile is a well-formed profile whose values match its name.
#include "engine/PluginManager.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <sstream>
#include <wx/filefn.h>
#include <wx/xml/xml.h>

namespace
{
namespace fs = std::filesystem;

// The text of a child element, empty when there is none.
wxString ChildText(const wxXmlNode* node, const wxString& name)
{
    // Only direct children are searched, and the first element child with the name wins, so a
    // deeper element of the same name is never seen.
    for (const wxXmlNode* child = node->GetChildren(); child; child = child->GetNext())
    {
        if (child->GetType() == wxXML_ELEMENT_NODE && child->GetName() == name)
            return child->GetNodeContent();
    }
    // An absent element and an empty one both give an empty text, and the callers treat both as
    // missing.
    return {};
}

// Every parameter element of a profile by its id: element name and the text of "default".
void CollectParameters(const wxXmlNode* node,
                       std::map<wxString, std::pair<wxString, wxString>>& out)
{
    // The walk is depth-first over the whole subtree, so parameters nested inside groups or
    // categories are found as well.
    for (const wxXmlNode* child = node->GetChildren(); child; child = child->GetNext())
    {
        if (child->GetType() != wxXML_ELEMENT_NODE)
            continue;
        const wxString id = ChildText(child, "id");
        // Any element with an "id" child counts as a parameter except category elements, which
        // carry ids but only group others; a later element with the same id overwrites the earlier
        // entry.
        if (!id.empty() && child->GetName() != "category")
            out[id] = {child->GetName(), ChildText(child, "default")};
        // Recursion happens whether or not this element was recorded, so anything below a
        // parameter or a category is collected too.
        CollectParameters(child, out);
    }
}
} // namespace

// Each test gets its own Plugins folder holding a copy of the built plug-in folder, so the manager
// finds it through its plugin.config as an installed plug-in would be found.
class LayoutTest : public testing::Test
{
protected:
    void SetUp() override
    {
        fs::create_directories(m_temp / "Plugins");
        // The recursive copy keeps subfolders such as tools, where the first test looks for the
        // SDK library.
        fs::copy(QV_REALMEDIA_FOLDER, m_temp / "Plugins" / "RealMedia",
                 fs::copy_options::recursive);
        // Pointing the manager at the temporary folder keeps plug-ins from any other location out
        // of the counts below.
        m_manager.m_pluginsDir = qvtest::Wx(m_temp / "Plugins");
        // The assertion stops the test here, so the checks never run against a manager that loaded
        // nothing.
        ASSERT_EQ(m_manager.LoadPlugins(), 0);
    }
    // The fixture's members are destroyed only after TearDown, so the copied libraries are still
    // on disk while the manager unloads them.
    void TearDown() override { m_manager.UnloadPlugins(); }

    qvtest::TempDir m_temp{"qv-rm-layout"};
    CPluginManager m_manager;
};

TEST_F(LayoutTest, TheManagerLoadsTheMuxerAndBothCategories)
{
    // Only one plug-in folder was copied in, so any other count means the manager found extra
    // entries or none.
    ASSERT_EQ(m_manager.m_plugins.size(), 1u);
    const CPluginEntry& entry = *m_manager.m_plugins.front();
    EXPECT_EQ(entry.m_name, "RealMedia");
    EXPECT_FALSE(entry.m_desc.empty());
    ASSERT_NE(entry.m_muxerFilter, nullptr);
    EXPECT_NE(dynamic_cast<IMMMuxerFilter*>(entry.m_muxerFilter), nullptr);
    // The entry has a muxer and nothing else: the source, transform and render slots stay null.
    EXPECT_EQ(entry.m_sourceFilter, nullptr);
    EXPECT_EQ(entry.m_transFilter, nullptr);
    EXPECT_EQ(entry.m_renderFilter, nullptr);
    // Both category names are expected in exactly this order, with audio before video.
    EXPECT_EQ(m_manager.m_categoryNames, (std::vector<wxString>{"Real Audio", "Real Video"}));
    EXPECT_TRUE(fs::exists(m_temp / "Plugins" / "RealMedia" / "tools" / "encsession.so"));
}

TEST_F(LayoutTest, ProfilesAreOrderedByTheirNumbersAndPresent)
{
    std::vector<wxString> video;
    // at() throws on a missing category, which fails the test instead of iterating an empty
    // default.
    for (const CProfileEntry* profile : m_manager.m_categories.at("Real Video")->m_profiles)
    {
        video.push_back(profile->m_name);
        EXPECT_TRUE(wxFileExists(profile->m_file)) << profile->m_file;
    }
    // The expected order is the order of the profiles' numbers, which runs here from the highest
    // video bit rate down.
    EXPECT_EQ(video, (std::vector<wxString>{"RealVideo 1280x720 2500K", "RealVideo 720x576 1500K",
                                            "RealVideo 640x480 768K", "RealVideo 320x240 384K",
                                            "RealVideo 320x240 256K Video Only",
                                            "RealVideo 176x144 64K"}));
    std::vector<wxString> audio;
    for (const CProfileEntry* profile : m_manager.m_categories.at("Real Audio")->m_profiles)
    {
        audio.push_back(profile->m_name);
        EXPECT_TRUE(wxFileExists(profile->m_file)) << profile->m_file;
    }
    EXPECT_EQ(audio, (std::vector<wxString>{"RealAudio 192K Music", "RealAudio 128K Music",
                                            "RealAudio 64K Music", "RealAudio 32K Voice",
                                            "RealAudio 8K Voice"}));
}

TEST_F(LayoutTest, EveryProfileIsWellFormedAndMatchesItsName)
{
    // Every category and profile the manager holds is checked, so a profile added to the layout is
    // covered without changing this test.
    for (const auto& [name, category] : m_manager.m_categories)
    {
        for (const CProfileEntry* profile : category->m_profiles)
        {
            SCOPED_TRACE(profile->m_name.ToStdString());
            wxXmlDocument document;
            // An ASSERT inside the loops returns from the whole test, so profiles after the first
            // unreadable one go unchecked.
            ASSERT_TRUE(document.Load(profile->m_file, "UTF-8"));
            // Leading non-element nodes, such as whitespace text, are skipped to reach the first
            // element under the root.
            const wxXmlNode* page = document.GetRoot()->GetChildren();
            while (page && page->GetType() != wxXML_ELEMENT_NODE)
                page = page->GetNext();
            ASSERT_NE(page, nullptr);
            EXPECT_EQ(page->GetName(), "page");
            EXPECT_EQ(ChildText(page, "label"), profile->m_name);

            // operator[] on an id that was never collected inserts an empty pair, so a missing
            // parameter reads as an empty default and fails the comparisons below.
            std::map<wxString, std::pair<wxString, wxString>> parameters;
            CollectParameters(page, parameters);
            EXPECT_EQ(parameters["G_Ext"].second, ".rm");
            // A stream counts as on only when its default is the exact text "True"; any other
            // text, or a missing entry, counts as off.
            const bool video = parameters["V_Enable"].second == "True";
            const bool audio = parameters["A_Enable"].second == "True";
            EXPECT_TRUE(video || audio);
            // Video is expected only in the "Real Video" category, and audio is expected to be off
            // only in profiles whose name contains "Video Only".
            EXPECT_EQ(video, name == "Real Video");
            EXPECT_EQ(audio, !profile->m_name.Contains("Video Only"));

            // "RealVideo <w>x<h> <rate>K ..." or "RealAudio <rate>K ...".
            std::istringstream words(profile->m_name.ToStdString());
            // Words split on whitespace: "RealVideo 320x240 256K Video Only" gives product
            // "RealVideo", size "320x240" and rate "256K".
            std::string product, size, rate;
            words >> product;
            if (video)
            {
                words >> size;
                // For "320x240" the width is "320" and the height is "240", compared as text with
                // the profile's defaults.
                const size_t x = size.find('x');
                ASSERT_NE(x, std::string::npos);
                EXPECT_EQ(parameters["V_FrameSize_Width"].second, size.substr(0, x));
                EXPECT_EQ(parameters["V_FrameSize_Height"].second, size.substr(x + 1));
                EXPECT_FALSE(parameters["V_Codec"].second.empty());
            }
            // In an audio profile the second word is the rate: "RealAudio 32K Voice" gives "32K".
            words >> rate;
            ASSERT_FALSE(rate.empty());
            EXPECT_EQ(rate.back(), 'K');
            // The trailing K is dropped, so "256K" must match a G_FileBitrate default of "256".
            EXPECT_EQ(parameters["G_FileBitrate"].second, rate.substr(0, rate.size() - 1));
            if (audio)
            {
                EXPECT_FALSE(parameters["A_Codec"].second.empty());
            }
        }
    }
}
