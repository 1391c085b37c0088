// Save As and Delete of the output-settings panel as a user meets them: the dialog and boxes
// (answered by recorders), the files on disk afterwards, the tree, and the profile shown.
#include "tests/e2e/SystemFaults.h"
#include "tests/profiles/PanelFixture.h"

#include <sys/stat.h>

namespace
{
using namespace qvtest;

// Every test starts with the panel built and its tree loaded, showing Voice, the first Audio
// profile.
class ProfileCommandsTest : public PanelTest
{
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        MakePanel();
        ASSERT_TRUE(LoadTree());
    }

    // Sets the chooser's text, selects the tree item with that label and waits until the grid
    // shows it.
    void Choose(const wxString& name)
    {
        m_panel->GetChooser()->SetValue(name);
        ASSERT_EQ(Tree()->SelectByText(name), 0);
        ASSERT_TRUE(WaitForProfile(name));
    }

    // The texts of every message box so far, in the order they were shown.
    std::vector<std::string> Boxes() const
    {
        std::vector<std::string> boxes;
        for (const UserMessage& message : m_messages.Messages())
            boxes.push_back(message.text.utf8_string());
        return boxes;
    }

    // Runs a command with the files read-only where asked, and permissions that hold for root.
    void RunReadOnly(const fs::path& folder, int tool)
    {
        ::chmod(folder.c_str(), 0555);
        {
            // The folder stays read-only only while the command runs; write access returns
            // afterwards so later reads and the temporary folder's removal work.
            const ScopedFilePermissions asUser;
            Command(tool);
        }
        ::chmod(folder.c_str(), 0755);
    }

    fs::path AudioFile(const std::string& name) const { return m_dir / "Test" / "Audio" / name; }
};

TEST_F(ProfileCommandsTest, SaveAsANewNameAddsTheProfileAboveAndShowsIt)
{
    // The unsaved grid edit must reach the new file, and the proposed name is "Copy of" followed
    // by the shown profile's name.
    m_panel->GetGrid()->SetPropertyValue("G_Ext", wxString(".edited"));
    m_dialogs.texts = {wxString("New/One")};
    Command(CProfilePanel::ID_SAVE_AS);

    ASSERT_EQ(m_dialogs.asked.size(), 1u);
    EXPECT_EQ(m_dialogs.asked[0].prompt, "Please give a new profile name");
    EXPECT_EQ(m_dialogs.asked[0].caption, "Quorvex");
    EXPECT_EQ(m_dialogs.asked[0].proposed, "Copy of Voice");
    EXPECT_EQ(m_dialogs.asked[0].parent, FrameWindow());
    ASSERT_EQ(Boxes(), std::vector<std::string>{"New encoding profile was saved successfully."});
    EXPECT_EQ(m_messages.Messages()[0].style, wxOK);
    EXPECT_EQ(m_messages.Messages()[0].caption, "Quorvex");
    EXPECT_EQ(m_messages.Messages()[0].parent, nullptr);

    // The '/' in the name becomes '_' in the file name, and the config lists the new entry with
    // the source's group directly before Voice.
    EXPECT_NE(ReadBytes(AudioFile("New_One.profile")).find(".edited"), std::string::npos);
    EXPECT_NE(ReadBytes(ConfigPath())
                  .find("<profile name=\"New/One\" group=\"a\" file=\"New_One.profile\"/>\n"
                        "    <profile name=\"Voice\""),
              std::string::npos);
    // The tree, the category's list and the shown profile all put New/One first.
    EXPECT_EQ(TreeText(), "Audio: New/One Voice Music Speech Empty: Video: Small");
    ASSERT_TRUE(WaitForProfile("New/One"));
    EXPECT_EQ(m_panel->GetProfileName(), "New/One");
    EXPECT_EQ(RowText("G_Ext"), ".edited");
    const CProfileCategory& audio = *CPluginManager::Instance()->m_categories["Audio"];
    EXPECT_EQ(audio.m_profiles.front()->m_name, "New/One");
    EXPECT_EQ(audio.FindProfile("New/One"), ShownProfile());
}

TEST_F(ProfileCommandsTest, SaveAsFromALaterProfileGoesDirectlyAboveIt)
{
    // Starting from Music shows that the copy is placed directly above its source, not at the top,
    // and carries Music's rows.
    Choose("Music");
    m_dialogs.texts = {wxString("Louder")};
    Command(CProfilePanel::ID_SAVE_AS);
    EXPECT_EQ(TreeText(), "Audio: Voice Louder Music Speech Empty: Video: Small");
    ASSERT_TRUE(WaitForProfile("Louder"));
    EXPECT_EQ(RowText("G_Ext"), ".music");
}

// A name is unique within its category only: every command shows the profile it made, kept or
// moved to, never another category's of the same name.
TEST_F(ProfileCommandsTest, ANameAlsoUsedInAnotherCategoryShowsThisCategorysProfile)
{
    Choose("Small");
    const wxString smallExt = RowText("G_Ext");
    const CProfileCategory& video = *CPluginManager::Instance()->m_categories["Video"];

    // Saving as Voice from the Video category asks no overwrite question because names compare
    // within a category; the identity check tells Video's Voice apart from Audio's.
    m_dialogs.texts = {wxString("Voice")};
    Command(CProfilePanel::ID_SAVE_AS);
    EXPECT_EQ(TreeText(), "Audio: Voice Music Speech Empty: Video: Voice Small");
    ASSERT_TRUE(YieldUntil([&] { return ShownProfile() == video.FindProfile("Voice"); }));
    ASSERT_TRUE(WaitForProfile("Voice"));
    EXPECT_EQ(RowText("G_Ext"), smallExt);

    // Saving it again over itself, after the question.
    m_dialogs.texts = {wxString("Voice")};
    m_messages.answers = {wxYES};
    Command(CProfilePanel::ID_SAVE_AS);
    ASSERT_TRUE(YieldUntil([&] { return ShownProfile() == video.FindProfile("Voice"); }));

    // Deleting Small shows the profile above it, in its own category.
    Choose("Small");
    m_messages.answers = {wxYES};
    Command(CProfilePanel::ID_DELETE);
    EXPECT_EQ(TreeText(), "Audio: Voice Music Speech Empty: Video: Voice");
    ASSERT_TRUE(YieldUntil([&] { return ShownProfile() == video.FindProfile("Voice"); }));
    ASSERT_TRUE(WaitForProfile("Voice"));
    EXPECT_EQ(RowText("G_Ext"), smallExt);
}

TEST_F(ProfileCommandsTest, CancelledOrEmptyNameDoesNothing)
{
    const std::string config = ReadBytes(ConfigPath());
    // Two runs, one with a cancelled dialog and one with an empty name. Each asks once and leaves
    // the config, files and tree as they were.
    for (std::optional<wxString> answer : {std::optional<wxString>(), std::optional<wxString>("")})
    {
        m_dialogs.texts = {answer};
        Command(CProfilePanel::ID_SAVE_AS);
    }
    EXPECT_EQ(m_dialogs.asked.size(), 2u);
    EXPECT_TRUE(m_messages.Messages().empty());
    EXPECT_EQ(ReadBytes(ConfigPath()), config);
    EXPECT_EQ(TreeText(), "Audio: Voice Music Speech Empty: Video: Small");
}

TEST_F(ProfileCommandsTest, ExistingNameAsksAgainUntilConfirmedThenOverwritesItsFile)
{
    const std::string config = ReadBytes(ConfigPath());
    // The first No returns to the name dialog with the same proposal, and the second answer, Yes,
    // overwrites. That gives three boxes: two questions and the success note.
    m_dialogs.texts = {wxString("Music"), wxString("Music")};
    m_messages.answers = {wxNO, wxYES};
    Command(CProfilePanel::ID_SAVE_AS);

    ASSERT_EQ(m_dialogs.asked.size(), 2u);
    EXPECT_EQ(m_dialogs.asked[1].proposed, "Copy of Voice");
    ASSERT_EQ(m_messages.Messages().size(), 3u);
    EXPECT_EQ(m_messages.Messages()[0].text,
              "The profile name is exist, are you sure to overwrite?");
    EXPECT_EQ(m_messages.Messages()[0].style, wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION);
    EXPECT_EQ(m_messages.Messages()[2].text, "Encoding profile was saved successfully.");
    // The config stays the same byte for byte because Music is already listed; only Music.profile
    // changes, and it now holds Voice's values.
    EXPECT_EQ(ReadBytes(ConfigPath()), config);
    EXPECT_NE(ReadBytes(AudioFile("Music.profile")).find(".voice"), std::string::npos);
    EXPECT_EQ(TreeText(), "Audio: Voice Music Speech Empty: Video: Small");
    ASSERT_TRUE(WaitForProfile("Music"));
    EXPECT_EQ(RowText("G_Ext"), ".voice");
}

TEST_F(ProfileCommandsTest, NameDifferingInCaseIsNew)
{
    // Names compare by case, so music is a new profile. The test accepts either file name it may
    // get, and Music.profile keeps its own values.
    m_dialogs.texts = {wxString("music")};
    Command(CProfilePanel::ID_SAVE_AS);
    EXPECT_EQ(Boxes(), std::vector<std::string>{"New encoding profile was saved successfully."});
    EXPECT_TRUE(fs::exists(AudioFile("music (2).profile")) ||
                fs::exists(AudioFile("music.profile")));
    EXPECT_EQ(ReadBytes(AudioFile("Music.profile")).find(".voice"), std::string::npos);
}

TEST_F(ProfileCommandsTest, SaveThatCannotWriteTheProfileIsReportedAndChangesNothing)
{
    const std::string config = ReadBytes(ConfigPath());
    m_dialogs.texts = {wxString("Blocked")};
    // With the Audio folder read-only, the profile file cannot be written. One error box appears,
    // and nothing on disk, in the config or in the tree changes.
    RunReadOnly(m_dir / "Test" / "Audio", CProfilePanel::ID_SAVE_AS);
    ASSERT_EQ(m_messages.Messages().size(), 1u);
    EXPECT_TRUE(m_messages.Messages()[0].text.StartsWith("Saving the profile 'Blocked' failed."))
        << m_messages.Messages()[0].text;
    EXPECT_EQ(m_messages.Messages()[0].style, wxOK | wxICON_ERROR);
    EXPECT_FALSE(fs::exists(AudioFile("Blocked.profile")));
    EXPECT_EQ(ReadBytes(ConfigPath()), config);
    EXPECT_EQ(TreeText(), "Audio: Voice Music Speech Empty: Video: Small");
}

TEST_F(ProfileCommandsTest, SaveThatCannotReplacePluginConfigKeepsNoNewFile)
{
    const std::string config = ReadBytes(ConfigPath());
    m_dialogs.texts = {wxString("Unlisted")};
    // Here only the Test folder is read-only, so the profile file can be written but plugin.config
    // cannot be replaced. Afterwards the new file must be gone and no entry registered.
    RunReadOnly(m_dir / "Test", CProfilePanel::ID_SAVE_AS);
    ASSERT_EQ(m_messages.Messages().size(), 1u);
    EXPECT_EQ(m_messages.Messages()[0].style, wxOK | wxICON_ERROR);
    EXPECT_NE(m_messages.Messages()[0].text.Find("could not be written"), wxNOT_FOUND);
    EXPECT_FALSE(fs::exists(AudioFile("Unlisted.profile")));
    EXPECT_EQ(ReadBytes(ConfigPath()), config);
    EXPECT_EQ(TreeText(), "Audio: Voice Music Speech Empty: Video: Small");
    EXPECT_EQ(CPluginManager::Instance()->m_categories["Audio"]->FindProfile("Unlisted"), nullptr);
}

TEST_F(ProfileCommandsTest, OverwriteThatFailsKeepsTheOldFile)
{
    const std::string music = ReadBytes(AudioFile("Music.profile"));
    m_dialogs.texts = {wxString("Music")};
    m_messages.answers = {wxYES};
    // This overwrites after Yes in a read-only folder, so the second box is the error and
    // Music.profile keeps its bytes.
    RunReadOnly(m_dir / "Test" / "Audio", CProfilePanel::ID_SAVE_AS);
    ASSERT_EQ(m_messages.Messages().size(), 2u);
    EXPECT_EQ(m_messages.Messages()[1].style, wxOK | wxICON_ERROR);
    EXPECT_EQ(ReadBytes(AudioFile("Music.profile")), music);
}

TEST_F(ProfileCommandsTest, DeleteAsksFirstAndNoKeepsEverything)
{
    const std::string config = ReadBytes(ConfigPath());
    // With no answer queued the question is not confirmed, so nothing is deleted.
    Command(CProfilePanel::ID_DELETE);
    ASSERT_EQ(Boxes(),
              std::vector<std::string>{"Are you sure you want to delete the current profile?"});
    EXPECT_EQ(m_messages.Messages()[0].style, wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION);
    EXPECT_EQ(ReadBytes(ConfigPath()), config);
    EXPECT_TRUE(fs::exists(AudioFile("Voice.profile")));
}

TEST_F(ProfileCommandsTest, DeleteOfAMiddleProfileShowsTheOneBelow)
{
    // Deleting Music removes its config entry and its file, and the grid moves to the next
    // profile, Speech.
    Choose("Music");
    m_messages.answers = {wxYES};
    Command(CProfilePanel::ID_DELETE);
    EXPECT_EQ(Boxes(),
              (std::vector<std::string>{"Are you sure you want to delete the current profile?",
                                        "Profile was deleted successfully."}));
    EXPECT_EQ(m_messages.Messages()[1].style, wxOK);
    EXPECT_EQ(ReadBytes(ConfigPath()).find("Music"), std::string::npos);
    EXPECT_FALSE(fs::exists(AudioFile("Music.profile")));
    EXPECT_EQ(TreeText(), "Audio: Voice Speech Empty: Video: Small");
    ASSERT_TRUE(WaitForProfile("Speech"));
    EXPECT_EQ(RowText("G_Ext"), ".speech");
    EXPECT_EQ(CPluginManager::Instance()->m_categories["Audio"]->FindProfile("Music"), nullptr);
}

TEST_F(ProfileCommandsTest, DeleteOfTheLastProfileShowsTheOneAbove)
{
    // Speech has nothing below it, so the profile above it, Music, is shown.
    Choose("Speech");
    m_messages.answers = {wxYES};
    Command(CProfilePanel::ID_DELETE);
    EXPECT_EQ(TreeText(), "Audio: Voice Music Empty: Video: Small");
    ASSERT_TRUE(WaitForProfile("Music"));
}

TEST_F(ProfileCommandsTest, DeleteOfTheOnlyProfileOfACategoryKeepsTheGrid)
{
    // Once Video is empty there is nothing to show, so the panel keeps Small's name and rows; the
    // nested width row is named with its parent.
    Choose("Small");
    m_messages.answers = {wxYES};
    Command(CProfilePanel::ID_DELETE);
    EXPECT_EQ(TreeText(), "Audio: Voice Music Speech Empty: Video:");
    ProcessPending();
    EXPECT_EQ(m_panel->GetProfileName(), "Small");
    EXPECT_EQ(RowText("FrameSize.V_FrameSize_Width"), "320");
    EXPECT_FALSE(fs::exists(m_dir / "Test" / "Video" / "Small.profile"));
    // A selection still naming the deleted profile loads nothing.
    wxCommandEvent stale(EVT_PROFILE_SELECTED, m_panel->GetChooser()->GetId());
    // ShownProfile's entry goes in as the event's client data, cast to non-const because
    // SetClientData takes a plain pointer.
    stale.SetClientData(const_cast<CProfileEntry*>(ShownProfile()));
    m_panel->GetChooser()->GetEventHandler()->ProcessEvent(stale);
    EXPECT_EQ(RowText("FrameSize.V_FrameSize_Width"), "320");
}

TEST_F(ProfileCommandsTest, DeleteThatCannotWritePluginConfigIsReportedAndKeepsTheProfile)
{
    const std::string config = ReadBytes(ConfigPath());
    m_messages.answers = {wxYES};
    // With the Test folder read-only the config cannot be replaced, so the delete is reported and
    // both the file and the entry stay.
    RunReadOnly(m_dir / "Test", CProfilePanel::ID_DELETE);
    ASSERT_EQ(m_messages.Messages().size(), 2u);
    EXPECT_TRUE(m_messages.Messages()[1].text.StartsWith("Deleting the profile 'Voice' failed."));
    EXPECT_EQ(m_messages.Messages()[1].style, wxOK | wxICON_ERROR);
    EXPECT_EQ(ReadBytes(ConfigPath()), config);
    EXPECT_TRUE(fs::exists(AudioFile("Voice.profile")));
    EXPECT_EQ(TreeText(), "Audio: Voice Music Speech Empty: Video: Small");
    EXPECT_NE(CPluginManager::Instance()->m_categories["Audio"]->FindProfile("Voice"), nullptr);
}
} // namespace
