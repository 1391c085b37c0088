// The parameter set filled from a file without a property grid (the Express edition's and
// qconvert's reading): the values it reads from a file and the set it fills.
#include "profiles/core/ProfileParameters.h"
#include "engine/ParameterManager.h"
#include "engine/PluginEntry.h"
#include "engine/ProfileEntry.h"
#include "engine/XmlFile.h"
#include "tests/profiles/HostileProfiles.h"
#include "tests/profiles/ParameterDump.h"
#include "tests/profiles/ProfileText.h"
#include "tests/support/TestSupport.h"

#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <link.h>
#include <variant>

namespace
{
using namespace qvtest;

// Each test writes its XML to one file, test.profile, in a temporary directory. It reads that file
// either into m_items through ReadProfileParameters or into m_set through LoadFromProfileFile, and
// both are reused by later calls in the same test.
class ProfileParametersTest : public testing::Test
{
protected:
    // The same file is overwritten on every call, so each call replaces what the previous one
    // wrote. The path is returned in the form wx takes.
    wxString Write(const std::string& xml)
    {
        WriteBytes(m_dir / "test.profile", xml);
        return Wx(m_dir / "test.profile");
    }

    // A failed read is reported with EXPECT, so the test goes on and checks whatever the list
    // holds.
    const std::vector<ProfileParameter>& Read(const std::string& xml)
    {
        EXPECT_EQ(ReadProfileParameters(Write(xml), m_items), 0);
        return m_items;
    }

    // The set is loaded with m_owner as its plugin, which lets tests check that the plugin
    // survives the load.
    CParameterManager& Filled(const std::string& xml)
    {
        EXPECT_EQ(LoadFromProfileFile(Write(xml), &m_owner, m_set), 0);
        return m_set;
    }

    // Keys are joined with single blanks in read order, so "" means nothing was read.
    std::string Keys() const
    {
        std::string keys;
        for (const auto& item : m_items)
            keys += (keys.empty() ? "" : " ") + item.key.utf8_string();
        return keys;
    }

    std::wstring Custom(const wchar_t* name) const
    {
        const auto found = m_set.m_customValues.find(name);
        return found == m_set.m_customValues.end() ? L"<none>" : found->second;
    }

    TempDir m_dir{"qv-profile-parameters"};
    // The plugin the loaded set must point back to. The config path is only a name here.
    CPluginEntry m_owner{"/plugins/Test/plugin.config"};
    std::vector<ProfileParameter> m_items;
    CParameterManager m_set;
};

// The choice is written with level 2 and the int row with an empty type, which gives level 0. A
// choice and an int give long, a string gives wxString, and a checkbox gives bool. The label
// outside the category gives no item.
TEST_F(ProfileParametersTest, ItemsCarryLevelElementKeyAndTypedValue)
{
    Read(ProfileXml(CategoryXml("Video", ChoiceXml("choice", "Q", "Low=0|Mid=1|High=2", "2", "2") +
                                             RowXml("int", "N", ValueXml("-7"), "") +
                                             RowXml("string", "S", ValueXml("text")) +
                                             RowXml("checkbox", "B", ValueXml("True"))) +
                    "<label>ignored</label>"));
    ASSERT_EQ(m_items.size(), 4u);
    EXPECT_EQ(Keys(), "Q N S B");
    EXPECT_EQ(m_items[0].level, 2);
    EXPECT_EQ(m_items[0].element, "choice");
    ASSERT_TRUE(std::holds_alternative<long>(m_items[0].value));
    EXPECT_EQ(std::get<long>(m_items[0].value), 2);
    EXPECT_EQ(m_items[1].level, 0);
    EXPECT_EQ(std::get<long>(m_items[1].value), -7);
    EXPECT_EQ(std::get<wxString>(m_items[2].value), "text");
    EXPECT_TRUE(std::get<bool>(m_items[3].value));
    // Reading another file replaces the list.
    Read(ProfileXml(CategoryXml("C", "")));
    EXPECT_TRUE(m_items.empty());
}

// V_Codec takes the caption of the item whose number text equals the default exactly, so "2" gives
// "High". Quality is not a named key, so it keeps the number text "2".
TEST_F(ProfileParametersTest, CodecChoiceNamesItsCaptionByExactNumberText)
{
    const std::string items = "Low=0|Mid=1|High=2";
    Filled(ProfileXml(CategoryXml("C", ChoiceXml("choice", "V_Codec", items, "2") +
                                           ChoiceXml("choice", "Quality", items, "2"))));
    EXPECT_EQ(m_set.m_V_Codec, L"High");
    EXPECT_EQ(Custom(L"Quality"), L"2");

    // "02" matches no number text exactly, so the codec stays empty; no first-item fallback
    // applies here.
    Filled(ProfileXml(CategoryXml("C", ChoiceXml("choice", "V_Codec", items, "02") +
                                           ChoiceXml("choice", "A_Codec", "NoNumber|x=", ""))));
    EXPECT_EQ(m_set.m_V_Codec, L"");
    // An item without "=" has an empty number text, which the empty default matches.
    EXPECT_EQ(m_set.m_A_Codec, L"");
    // The same unmatched codec row yields no item at all when only read, so it is dropped rather
    // than kept empty.
    Read(ProfileXml(CategoryXml("C", ChoiceXml("choice", "V_Codec", items, "02"))));
    EXPECT_EQ(Keys(), "");
}

// A_SampleRate takes the caption of the item numbered 5. Other choices keep their default number
// as written, whether or not an item carries it, including a choice with no items. Quality keeps
// "8", not the caption "High".
TEST_F(ProfileParametersTest, ChoicesGiveTheirDefaultOrTheCaptionOfTheItemTheGridShows)
{
    Filled(ProfileXml(
        CategoryXml("C", ChoiceXml("choice", "A_SampleRate", "8000=0|44100=4|48000=5", "5") +
                             ChoiceXml("choice", "A_Channels", "Mono=1|Stereo=2", "7") +
                             ChoiceXml("choice", "Empty", "", "3") +
                             ChoiceXml("choice", "Quality", "Low=4|High=8", "8"))));
    // The rate is the caption the profile lists, not the item's number.
    EXPECT_EQ(m_set.m_A_SampleRate, 48000);
    // A number is the default as written, also where no item carries it.
    EXPECT_EQ(m_set.m_A_Channels, 7);
    EXPECT_EQ(Custom(L"Empty"), L"3");
    EXPECT_EQ(Custom(L"Quality"), L"8");

    // A rate no item carries is the caption of the first item, which the grid shows for it.
    Filled(ProfileXml(
        CategoryXml("C", ChoiceXml("choice", "A_SampleRate", "44100=4|48000=5", "9") +
                             ChoiceXml("choice", "A_Channels", "Stereo=2|Surround=6", "1"))));
    // 9 matches no item, so the first item's caption, 44100, is used; channels keep 1 as written.
    EXPECT_EQ(m_set.m_A_SampleRate, 44100);
    EXPECT_EQ(m_set.m_A_Channels, 1);
}

// "TRUE   " counts as true despite case and trailing blanks, while "yes" counts as false. Only
// V_PadColor parses its colour; "(1,2)" gives 0x010200. Unknown keys, flags and combobox texts
// keep their text ("29.97" is no item), and the XML entity in the textbox becomes a newline.
TEST_F(ProfileParametersTest, CheckBoxesColoursAndTexts)
{
    Filled(ProfileXml(
        CategoryXml("C", RowXml("checkbox", "V_Enable", ValueXml("TRUE   ")) +
                             RowXml("checkbox", "A_Enable", ValueXml("yes")) +
                             RowXml("checkbox", "Flag", ValueXml("true")) +
                             RowXml("color", "V_PadColor", ValueXml("(1,2)")) +
                             RowXml("color", "Tint", ValueXml("(255,0,16)")) +
                             ChoiceXml("flags", "ff_flags", "a=1|b=2", "a, b") +
                             ChoiceXml("combobox", "V_FrameRate", "25=0|30=0", "29.97") +
                             RowXml("textbox", "G_FileComment", ValueXml("two&#10;lines")))));
    EXPECT_EQ(m_set.m_V_Enable, 1);
    EXPECT_EQ(m_set.m_A_Enable, 0);
    EXPECT_EQ(Custom(L"Flag"), L"1");
    EXPECT_EQ(m_set.m_V_PadColor, 0x010200u);
    EXPECT_EQ(Custom(L"Tint"), L"(255,0,16)");
    EXPECT_EQ(Custom(L"ff_flags"), L"a, b");
    EXPECT_EQ(m_set.m_V_FrameRate, L"29.97");
    EXPECT_EQ(m_set.m_G_FileComment, L"two\nlines");
}

// %i stops at "x", so 9 is never read: (7,x,9) gives 0x070000.
TEST_F(ProfileParametersTest, ColourItemKeepsWhatThePatternRead)
{
    Read(ProfileXml(CategoryXml("C", RowXml("color", "Pad", ValueXml("(7,x,9)")))));
    ASSERT_EQ(m_items.size(), 1u);
    ASSERT_TRUE(std::holds_alternative<ProfileRgb>(m_items[0].value));
    EXPECT_EQ(std::get<ProfileRgb>(m_items[0].value), ProfileRgb{0x070000});
}

// Only nooverwrite becomes an item; "type" and nomerge="yes" do not. Loaded, nooverwrite="1" turns
// off overwriting as an option but sets m_G_Overwrite, and it leaves no custom value.
// nomerge="yes" leaves merging allowed, while nomerge="1" turns it off.
TEST_F(ProfileParametersTest, PresetGivesItsAttributesOnly)
{
    Read(ProfileXml(CategoryXml("C", "<preset type=\"1\" nooverwrite=\"1\" nomerge=\"yes\"/>")));
    EXPECT_EQ(Keys(), "nooverwrite");
    EXPECT_EQ(m_items[0].element, "preset");
    EXPECT_EQ(m_items[0].level, 1);

    Filled(ProfileXml(CategoryXml("C", "<preset type=\"1\" nooverwrite=\"1\" nomerge=\"yes\"/>")));
    EXPECT_EQ(m_set.m_overwriteAllowed, 0);
    EXPECT_EQ(m_set.m_mergeAllowed, 1);
    EXPECT_EQ(m_set.m_G_Overwrite, 1);
    EXPECT_EQ(Custom(L"nooverwrite"), L"<none>");
    Filled(ProfileXml(CategoryXml("C", "<preset nomerge=\"1\"/>")));
    EXPECT_EQ(m_set.m_overwriteAllowed, 1);
    EXPECT_EQ(m_set.m_mergeAllowed, 0);
    EXPECT_EQ(m_set.m_G_OutFolder, L"");
}

// Items come from the row at the root and from rows nested in parents inside a category within the
// page. The parent's own id, label, value and help give none, and neither do the row straight
// inside the page and the row inside the root's category.
TEST_F(ProfileParametersTest, PlacesThatGiveItems)
{
    Read("<profile>" + RowXml("int", "AtRoot", ValueXml("1")) +
         CategoryXml("RootCategory", RowXml("int", "InRootCategory", ValueXml("1"))) +
         "<page><label>P</label>" +
         CategoryXml("C", "<parent><id>Outer</id><label>O</label><value>v</value><help>h</help>" +
                              RowXml("int", "Child", ValueXml("2")) +
                              "<parent><id>Inner</id><help>h</help>" +
                              RowXml("int", "Deep", ValueXml("3")) + "</parent></parent>") +
         RowXml("int", "InPage", ValueXml("4")) + "</page>" + "</profile>");
    // The root's category element is read as a parameter element of an unknown kind.
    EXPECT_EQ(Keys(), "AtRoot Child Deep");
}

// Both rows share one key; the set keeps the value of the last, 200.
TEST_F(ProfileParametersTest, LaterElementOfAKeyWins)
{
    Filled(ProfileXml(CategoryXml("C", RowXml("string", "V_Bitrate", ValueXml("100")) +
                                           RowXml("string", "V_Bitrate", ValueXml("200")))));
    EXPECT_EQ(m_set.m_V_Bitrate, L"200");
}

// The stale values are set first so the test can show a refused load resets them: volume back to
// 256, custom values cleared, and the plugin still set. A directory is refused like a missing
// file.
TEST_F(ProfileParametersTest, RefusedFileLeavesTheSetResetWithItsPlugin)
{
    m_set.m_A_Volume = 3;
    m_set.SetCustomValue(L"stale", L"1");
    EXPECT_EQ(LoadFromProfileFile(Wx(m_dir / "missing.profile"), &m_owner, m_set), -1);
    EXPECT_EQ(m_set.m_A_Volume, 256);
    EXPECT_TRUE(m_set.m_customValues.empty());
    EXPECT_EQ(m_set.GetEncoderPlugin(), &m_owner);
    EXPECT_EQ(ReadProfileParameters(Wx(m_dir.Path()), m_items), -1);
}

// This overload takes the file and the plugin from the profile record. A null record or a null set
// gives -1 and leaves the set untouched, so the volume stays 3.
TEST_F(ProfileParametersTest, ProfileRecordGivesFileAndPlugin)
{
    const wxString path =
        Write(ProfileXml(CategoryXml("C", RowXml("string", "G_Ext", ValueXml(".rm")))));
    CProfileCategory category("Video");
    const CProfileEntry entry(&m_owner, &category, "Name", "", path);
    ASSERT_EQ(LoadFromProfileFile(&entry, &m_set), 0);
    EXPECT_EQ(m_set.m_G_Ext, L".rm");
    EXPECT_EQ(m_set.GetEncoderPlugin(), &m_owner);

    m_set.m_A_Volume = 3;
    EXPECT_EQ(LoadFromProfileFile(nullptr, &m_set), -1);
    EXPECT_EQ(LoadFromProfileFile(&entry, nullptr), -1);
    EXPECT_EQ(m_set.m_A_Volume, 3);
}

class BadProfileParametersTest : public ProfileParametersTest,
                                 public testing::WithParamInterface<BadProfileFile>
{
};

// A stale item is pushed first, so the case also proves that a refused read empties the list and
// an accepted one replaces it. A case naming a row must be read with exactly that key, and the
// load must return the same result as the read.
TEST_P(BadProfileParametersTest, IsRefusedOrReadWithinBounds)
{
    m_items.push_back(ProfileParameter{});
    const int expected = GetParam().rowWhenRead ? 0 : -1;
    EXPECT_EQ(ReadProfileParameters(Write(GetParam().bytes), m_items), expected);
    EXPECT_EQ(Keys(), GetParam().rowWhenRead ? GetParam().rowWhenRead : "");
    EXPECT_EQ(LoadFromProfileFile(Write(GetParam().bytes), &m_owner, m_set), expected);
}

// BadProfileFileName gives each generated file a test name.
INSTANTIATE_TEST_SUITE_P(Files, BadProfileParametersTest,
                         testing::ValuesIn(HostileProfileFiles(100000)), BadProfileFileName);

// 200 nested parents are still read, and the innermost row yields its key.
TEST_F(ProfileParametersTest, DeepButAllowedNestingIsRead)
{
    std::string xml = "<profile>";
    for (int i = 0; i < 200; ++i)
        xml += "<parent><id>p</id>";
    xml += RowXml("int", "Deepest", ValueXml("5"));
    for (int i = 0; i < 200; ++i)
        xml += "</parent>";
    Read(xml + "</profile>");
    EXPECT_EQ(Keys(), "Deepest");
}

// 100000 nines are clamped to INT32_MAX; the negative one is clamped to INT32_MIN, which
// A_TSOffset stores times 1000 in 64 bits. The huge type attribute does not stop the width from
// being read, and an empty key is stored as a custom value under the empty name.
TEST_F(ProfileParametersTest, HugeAndOddValues)
{
    const std::string huge(100000, '9');
    Filled(
        ProfileXml(CategoryXml("C", RowXml("int", "A_Volume", ValueXml(huge)) +
                                        RowXml("int", "A_TSOffset", ValueXml("-" + huge)) +
                                        RowXml("int", "V_FrameSize_Width", ValueXml(huge), huge) +
                                        RowXml("string", "", ValueXml("empty key")))));
    EXPECT_EQ(m_set.m_A_Volume, INT32_MAX);
    EXPECT_EQ(m_set.m_A_TSOffset, int64_t{INT32_MIN} * 1000);
    EXPECT_EQ(m_set.m_V_FrameSize_Width, INT32_MAX);
    EXPECT_EQ(Custom(L""), L"empty key");
}

// A frame size given as text (an editable choice's default, a text row) is its leading
// decimal number, as the reader reads every number from a text.
TEST_F(ProfileParametersTest, AFrameSizeGivenAsTextIsItsNumber)
{
    struct Case
    {
        const char* element;
        std::string row;
        int32_t width;
    };
    // Each width comes from the leading decimal number of its text: " 480 pixels" gives 480, "-16"
    // gives -16 and "wide" gives 0.
    const Case cases[] = {
        {"combobox", ChoiceXml("combobox", "V_FrameSize_Width", "320=0|640=1", "640"), 640},
        {"string", RowXml("string", "V_FrameSize_Width", ValueXml("352")), 352},
        {"textbox", RowXml("textbox", "V_FrameSize_Width", ValueXml(" 480 pixels")), 480},
        {"dir", RowXml("dir", "V_FrameSize_Width", ValueXml("-16")), -16},
        {"string without a number", RowXml("string", "V_FrameSize_Width", ValueXml("wide")), 0},
        {"int", RowXml("int", "V_FrameSize_Width", ValueXml("800")), 800},
    };
    for (const Case& c : cases)
    {
        // The element name labels any failure with the case it came from.
        SCOPED_TRACE(c.element);
        // The height comes from a string row in every case but the int case, so the text path is
        // checked for the height too; both must give 600.
        const std::string height = std::string(c.element) == "int"
                                       ? RowXml("int", "V_FrameSize_Height", ValueXml("600"))
                                       : RowXml("string", "V_FrameSize_Height", ValueXml("600"));
        Filled(ProfileXml(CategoryXml("Video", c.row + height)));
        EXPECT_EQ(m_set.m_V_FrameSize_Width, c.width);
        EXPECT_EQ(m_set.m_V_FrameSize_Height, 600);
    }
}

// Each shipped profile is loaded with no plugin and must give a usable set: the .rm extension, at
// least one stream on, and audio and video values in range.
TEST(ShippedProfileParameters, EveryShippedProfileFillsAWorkableSet)
{
    int count = 0;
    for (const std::string& path : qvtest::ProfileFilesUnder(QV_SHIPPED_PLUGINS))
    {
        ++count;
        CParameterManager set;
        ASSERT_EQ(LoadFromProfileFile(Wx(path), nullptr, set), 0) << path;
        EXPECT_EQ(set.m_G_Ext, L".rm") << path;
        EXPECT_TRUE(set.m_V_Enable || set.m_A_Enable) << path;
        if (set.m_A_Enable)
        {
            EXPECT_TRUE(set.m_A_SampleRate >= 8000 && set.m_A_SampleRate <= 48000) << path;
            EXPECT_TRUE(set.m_A_Channels == 1 || set.m_A_Channels == 2) << path;
            EXPECT_EQ(set.m_A_Volume, 256) << path;
        }
        if (set.m_V_Enable)
        {
            EXPECT_GT(set.m_V_FrameSize_Width, 0) << path;
            EXPECT_FALSE(set.m_V_FrameRate.empty()) << path;
        }
    }
    // At least five files are required, so a search that finds nothing cannot pass with an empty
    // loop.
    EXPECT_GE(count, 5);
}
// The Express edition must run without the property grid's library, and qconvert without any
// window library: this test program links the core and nothing of the grid or of the windows,
// so none of those libraries may be loaded into it.
TEST(ProfileCore, NeedsNoWindowLibrary)
{
    // dl_iterate_phdr calls the callback once for each loaded shared object. The callback records
    // any object whose name contains the searched text, and it returns 0 so the walk goes on.
    for (const char* library : {"propgrid", "wx_gtk3u_core", "libgtk"})
    {
        const char* found = nullptr;
        // The captureless lambda gets the searched text and the place for the match through this
        // pair.
        std::pair<const char*, const char**> search{library, &found};
        dl_iterate_phdr(
            [](dl_phdr_info* info, size_t, void* data)
            {
                auto* wanted = static_cast<std::pair<const char*, const char**>*>(data);
                // dlpi_name is checked for null before strstr reads it.
                if (info->dlpi_name && std::strstr(info->dlpi_name, wanted->first))
                    *wanted->second = info->dlpi_name;
                return 0;
            },
            &search);
        EXPECT_EQ(found, nullptr) << library << " is loaded: " << found;
    }
}
} // namespace
