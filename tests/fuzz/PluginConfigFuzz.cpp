// plugin.config: any bytes load or are skipped without harm, and whatever loads keeps the
// manager's rules (one entry, sorted categories and profiles, the directory restored).
#include "engine/PluginManager.h"
#include "engine/UserMessages.h"
#include "tests/fuzz/FuzzDriver.h"
#include "tests/fuzz/HostileInputs.h"
#include "tests/support/TestSupport.h"

#include <algorithm>
#include <dlfcn.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace fs = std::filesystem;

namespace
{
// Installs itself as the user-message port for its lifetime and restores the previous port on
// destruction; copying is deleted so that the restore happens once.
class BoxCounter : public IUserMessagePort
{
public:
    BoxCounter() : m_previous(SetUserMessagePort(this)) {}
    ~BoxCounter() override { SetUserMessagePort(m_previous); }
    BoxCounter(const BoxCounter&) = delete;
    BoxCounter& operator=(const BoxCounter&) = delete;
    // Checks each box shown while loading and answers wxOK as if the user had confirmed.
    int ShowMessage(const UserMessage& message) override
    {
        // The only box loading may show is the failed library's.
        EXPECT_TRUE(message.text.StartsWith("Load plugin '")) << message.text;
        EXPECT_EQ(message.caption, "Quorvex");
        return wxOK;
    }
    // Errors logged during loading are accepted silently; only boxes are checked.
    void LogError(const wxString&) override {}

private:
    IUserMessagePort* m_previous;
};

bool IsLoaded(const fs::path& library)
{
    // RTLD_NOLOAD returns a handle only for a library already in the process, without loading it;
    // the dlclose undoes the reference this call took.
    void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle)
        dlclose(handle);
    return handle != nullptr;
}

void CheckManager(const CPluginManager& manager)
{
    // Only one plug-in folder exists, so at most one entry may load.
    ASSERT_LE(manager.m_plugins.size(), 1u);
    EXPECT_TRUE(std::is_sorted(manager.m_categoryNames.begin(), manager.m_categoryNames.end(),
                               [](const wxString& a, const wxString& b) { return a.Cmp(b) < 0; }));
    EXPECT_EQ(manager.m_categoryNames.size(), manager.m_categories.size());
    for (const auto& [name, category] : manager.m_categories)
    {
        const auto& profiles = category->m_profiles;
        // Categories whose lowercased name starts with "real " must be ordered by
        // CompareProfilesByNumbers, all others by CompareProfilesByGroup.
        const bool byNumbers = name.Lower().StartsWith("real ");
        EXPECT_TRUE(std::is_sorted(profiles.begin(), profiles.end(),
                                   byNumbers ? CompareProfilesByNumbers : CompareProfilesByGroup))
            << name;
        for (const CProfileEntry* profile : profiles)
        {
            // A profile implies a loaded plug-in; asserting this first keeps m_plugins[0] from
            // being read on an empty list.
            ASSERT_FALSE(manager.m_plugins.empty());
            EXPECT_EQ(profile->m_owner, manager.m_plugins[0].get());
            EXPECT_EQ(profile->m_category, category.get());
            EXPECT_NE(category->FindProfile(profile->m_name), nullptr);
        }
    }
    // Any decoder found for an .avi path must be the single loaded entry.
    CPluginEntry* decoder = manager.FindDecoder("/media/clip.avi", {});
    EXPECT_TRUE(decoder == nullptr || decoder == manager.m_plugins[0].get());
}

TEST(Fuzz, PluginConfig)
{
    const FuzzScratchDir root("qv-fuzz-plugins");
    const fs::path folder = root / "Plugins" / "RealMedia";
    fs::create_directories(folder);
    // The real description names plugin.so; our fake plug-in stands in for it.
    fs::copy_file(QV_FAKE_GOOD, folder / "plugin.so");
    // Recorded so that each load can be checked to leave the working directory as it found it.
    const fs::path startDir = fs::current_path();
    // Declared before the manager, so it is destroyed after it and stays installed while the
    // manager is torn down.
    const BoxCounter boxes;
    CPluginManager manager;
    manager.m_pluginsDir = qvtest::Wx(root / "Plugins");

    FuzzTarget target;
    target.name = "plugin.config";
    // Seeds are the shipped config, a hand-written one with every role and unsorted profiles,
    // 300-deep nesting, 1000 identical profiles, and a 20,000-byte description with a missing
    // library.
    target.seeds = {
        qvtest::ReadBytes(QV_SOURCE_DIR "/resources/plugins/RealMedia/plugin.config"),
        R"(<?xml version="1.0" encoding="UTF-8"?>
<plugin><name>All</name><desc>Every role</desc><version>2</version><lib>plugin.so</lib>
<decoder><extension>avi=5|MKV=3|ogg|*=-1</extension></decoder><transer/><render/>
<encoder><categories>
<category name="Real Media" path="rm"><profile name="Rate 64K" group="b" file="a.profile"/>
<profile name="Rate 1M" group="a" file="b.profile"/><profile name="Rate" file="c.profile"/>
<profile name="Rate 1M Voice" file="d.profile"/></category>
<category name="Video" path=""><profile name="High" group="z" file="h.profile"/>
<profile name="Low" group="a" file="l.profile"/></category>
</categories></encoder></plugin>)",
        "<plugin><lib>plugin.so</lib>" + hostile::DeepNesting("encoder", 300) + "</plugin>",
        "<plugin><lib>plugin.so</lib><encoder><categories><category name=\"C\">" +
            hostile::Repeat("<profile name=\"P\" file=\"f\"/>", 1000) +
            "</category></categories></encoder></plugin>",
        "<plugin><desc>" + hostile::LongText(20000) + "</desc><lib>missing.so</lib></plugin>",
    };
    // The tokens add empty and missing libraries, blank names, and numbers at or past the 64-bit
    // and 32-bit limits.
    target.tokens = {
        "<lib>plugin.so</lib>",
        "<lib>missing.so</lib>",
        "<lib></lib>",
        "<decoder><extension>avi=5|mkv=-3|*=1</extension></decoder>",
        "<extension>",
        "</extension>",
        "<transer/>",
        "<render/>",
        "<encoder><categories>",
        "</categories></encoder>",
        "<category name=\"Real Media\" path=\"rm\">",
        "<category name=\"real \">",
        "</category>",
        "<profile name=\"Rate 1M\" group=\"a\" file=\"f.profile\"/>",
        "<profile name=\" \" file=\"\"/>",
        " name=\"",
        " 99999999999999999999M",
        " -9223372036854775808K",
        "=2147483648|",
        "|=",
        "&amp;",
        "\xC3\xA9",
    };
    target.run = [&](const std::string& input)
    {
        qvtest::WriteBytes(folder / "plugin.config", input);
        // Each input overwrites plugin.config, and loading must return 0 for every input.
        EXPECT_EQ(manager.LoadPlugins(), 0);
        EXPECT_EQ(fs::current_path(), startDir);
        CheckManager(manager);
        const bool loaded = !manager.m_plugins.empty();
        // Unloading after every input keeps the runs independent; afterwards the library must no
        // longer be in the process.
        manager.UnloadPlugins();
        EXPECT_FALSE(IsLoaded(folder / "plugin.so"));
        // An input counts as accepted when a plug-in entry loaded, so inputs the loader keeps
        // become the starting points of later mutations.
        return loaded;
    };
    const FuzzReport report = RunFuzzTarget(target, FuzzBudgetFromEnvironment());
    EXPECT_GT(report.accepted, 0u);
}
} // namespace
