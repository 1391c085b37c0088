// The Express window's decisions without a window: its identifiers under the shared command
// rules, the folder checks, the run's own parameter set filled from a profile and the
// controls, the option boxes a profile allows and the failed-file box.
#include "express/ExpressRules.h"
#include "engine/ParameterManager.h"
#include "engine/ProfileEntry.h"
#include "engine/interfaces/MMTypes.h"
#include "mainwindow/shared/DownloadMenu.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using qvtest::TempDir;
using qvtest::Wx;
namespace fs = std::filesystem;

// ExpressCommandIds must map each identifier in the table to exactly its command, give the
// explorer's AddToList no identifier, and keep the window commands that are no list commands at
// their own identifiers, with the Download range ending below Help.
TEST(ExpressRulesTest, EveryIdentifierNamesOneCommandAndDownloadStopsBeforeHelp)
{
    // ExpressCommandIds yields both the identifier-to-command table and downloadFirst, the first
    // identifier of the Download entries' range.
    const SharedCommandIds ids = ExpressCommandIds();
    const struct
    {
        int id;
        Command command;
    } table[] = {
        {ID_ADD_FILES, Command::AddFiles},
        {ID_REMOVE_FILES, Command::RemoveFiles},
        {ID_REMOVE_ALL, Command::RemoveAll},
        {ID_REMOVE_UNCHECKED, Command::RemoveUnchecked},
        {ID_OPEN_LIST, Command::OpenList},
        {ID_SAVE_LIST, Command::SaveList},
        {ID_MOVE_UP, Command::MoveUp},
        {ID_MOVE_TOP, Command::MoveTop},
        {ID_MOVE_DOWN, Command::MoveDown},
        {ID_MOVE_BOTTOM, Command::MoveBottom},
        {ID_CHECK, Command::Check},
        {ID_UNCHECK, Command::Uncheck},
        {ID_CHECK_ALL, Command::CheckAll},
        {ID_UNCHECK_ALL, Command::UncheckAll},
        {ID_DECODER_SETTINGS, Command::DecoderSettings},
        {ID_START_STOP, Command::StartStop},
        {ID_START, Command::Start},
        {ID_STOP, Command::Stop},
    };
    // The ASSERT inside the loop ends the test at the first unmapped identifier, so the
    // dereference on the next line never reads an empty optional.
    for (const auto& row : table)
    {
        const auto command = CommandForId(ids.commands, row.id);
        ASSERT_TRUE(command.has_value()) << row.id;
        EXPECT_EQ(*command, row.command) << row.id;
    }
    // The Express window has no explorer, and Exit, Open Output Folder, Download, Help and
    // About are no list commands.
    EXPECT_EQ(IdForCommand(ids.commands, Command::AddToList), -1);
    // An identifier here may map to no command at all or to a command outside the list set; only a
    // mapping to a list command fails.
    for (const int other : {ID_EXIT, ID_OPEN_OUTPUT_FOLDER, ID_DOWNLOAD_FIRST, ID_HELP, ID_ABOUT})
    {
        const auto command = CommandForId(ids.commands, other);
        EXPECT_FALSE(command.has_value() && IsListCommand(*command)) << other;
    }
    EXPECT_EQ(IdForCommand(ids.commands, Command::Exit), ID_EXIT);
    EXPECT_EQ(IdForCommand(ids.commands, Command::Help), ID_HELP);
    EXPECT_EQ(IdForCommand(ids.commands, Command::About), ID_ABOUT);
    // The last Download entry's identifier is still below Help's.
    EXPECT_LT(ids.downloadFirst + kMaxDownloadEntries - 1,
              IdForCommand(ids.commands, Command::Help));
}

// Text made only of blanks (spaces, tabs, newlines) counts as no folder; any other character, with
// blanks on either side, counts as a folder, so " x " passes.
TEST(ExpressRulesTest, FolderTextCountsWithoutItsTrailingBlanks)
{
    const struct
    {
        const char* text;
        bool hasFolder;
    } table[] = {
        {"", false},       {"   ", false},   {"\t \n", false}, {"/out", true},
        {"/out   ", true}, {"  /out", true}, {" x ", true},
    };
    // The text is printed in quotes so that a failing blank-only row shows its blanks.
    for (const auto& row : table)
        EXPECT_EQ(HasOutputFolderText(row.text), row.hasFolder) << "'" << row.text << "'";
}

TEST(ExpressRulesTest, DefaultFolderIsOutputInTheWorkingFolder)
{
    // The working folder is kept as given and "Output" is appended as its last path component.
    EXPECT_EQ(DefaultOutputFolder("/home/user/work"), "/home/user/work/Output");
}

TEST(ExpressRulesTest, OpenFolderAsksCreatesOrOpens)
{
    // Empty text asks for a folder whatever the second argument says; non-empty text offers to
    // create a folder flagged as missing and opens one flagged as present.
    EXPECT_EQ(OutputFolderStepFor("", false), OutputFolderStep::AskForFolder);
    EXPECT_EQ(OutputFolderStepFor("", true), OutputFolderStep::AskForFolder);
    EXPECT_EQ(OutputFolderStepFor("/missing", false), OutputFolderStep::OfferCreate);
    EXPECT_EQ(OutputFolderStepFor("/there", true), OutputFolderStep::Open);
}

// A profile of the shipped kind whose preset row may fix overwrite or merge.
class StartParametersTest : public testing::Test
{
protected:
    // Profile reads the shipped RealVideo 176x144 profile, rewrites its first "<preset type="1"/>"
    // element to carry the given attributes and writes the result to p<N>.profile. N is the number
    // of entries made so far, so each call in one test gets its own file. An empty argument leaves
    // only an extra space before "/>".
    CProfileEntry* Profile(const std::string& presetAttributes)
    {
        std::string text = qvtest::ReadBytes(fs::path(QV_SHIPPED_PLUGINS) /
                                             "RealMedia/RealVideo/RealVideo_176x144_64K.profile");
        const std::string preset = "<preset type=\"1\"/>";
        const size_t at = text.find(preset);
        EXPECT_NE(at, std::string::npos);
        text.replace(at, preset.size(), "<preset type=\"1\" " + presetAttributes + "/>");
        const fs::path path = m_dir.Path() / ("p" + std::to_string(m_entries.size()) + ".profile");
        qvtest::WriteBytes(path, text);
        // The entries are held by unique_ptr, so the raw pointers returned to the tests stay valid
        // when the vector grows and reallocates.
        m_entries.push_back(
            std::make_unique<CProfileEntry>(nullptr, nullptr, "P", wxString(), Wx(path)));
        return m_entries.back().get();
    }

    TempDir m_dir{"qv-express-rules"};
    std::vector<std::unique_ptr<CProfileEntry>> m_entries;
};

TEST_F(StartParametersTest, RunSetTakesTheProfileAndTheControlsAsTheyStand)
{
    StartSnapshot snapshot;
    snapshot.profile = Profile("");
    snapshot.outFolder = "/out/with blanks  ";
    snapshot.overwrite = false;
    snapshot.merge = true;

    CParameterManager params;
    // A custom value set before the fill must be gone afterwards, which shows that each fill
    // starts the set over.
    params.SetCustomValue(L"left", L"over");
    ASSERT_EQ(FillStartParameters(snapshot, params), 0);
    // Filled afresh: nothing of an earlier fill stays.
    EXPECT_EQ(params.m_customValues.count(L"left"), 0u);
    // The extension and the frame width come from the profile file; the out folder and the option
    // flags come from the snapshot.
    EXPECT_EQ(params.m_G_Ext, L".rm");
    EXPECT_EQ(params.m_V_FrameSize_Width, 176);
    // Unlike HasOutputFolderText, the fill keeps the folder text exactly as typed, trailing blanks
    // included.
    EXPECT_EQ(params.m_G_OutFolder, L"/out/with blanks  ");
    EXPECT_EQ(params.GetOverwrite(), 0);
    EXPECT_EQ(params.GetMerge(), 1);
    EXPECT_EQ(params.IsConverting(), 1);

    // A second fill on the same set has to pick up the changed ticks, not keep the first fill's
    // values.
    snapshot.overwrite = true;
    snapshot.merge = false;
    ASSERT_EQ(FillStartParameters(snapshot, params), 0);
    EXPECT_EQ(params.GetOverwrite(), 1);
    EXPECT_EQ(params.GetMerge(), 0);
}

TEST_F(StartParametersTest, NoProfileOrAnUnreadableOneStartsNothing)
{
    CParameterManager params;
    StartSnapshot snapshot;
    snapshot.outFolder = "/out";
    // With no profile in the snapshot, the fill returns -1.
    EXPECT_EQ(FillStartParameters(snapshot, params), -1);

    // This entry names a file that was never written in the temporary folder, so reading the
    // profile fails.
    CProfileEntry missing(nullptr, nullptr, "Gone", wxString(), Wx(m_dir.Path() / "gone.profile"));
    snapshot.profile = &missing;
    EXPECT_EQ(FillStartParameters(snapshot, params), -1);
    // Nothing of the controls reaches a set whose profile could not be read.
    EXPECT_TRUE(params.m_G_OutFolder.empty());
}

TEST_F(StartParametersTest, OptionBoxesFollowWhatTheProfileFixes)
{
    // Each preset attribute fixes one option and disables its box; with no attribute both boxes
    // stay enabled.
    const struct
    {
        const char* preset;
        bool overwrite;
        bool merge;
    } table[] = {
        {"", true, true},
        {"nooverwrite=\"1\"", false, true},
        {"nomerge=\"1\"", true, false},
        {"nooverwrite=\"1\" nomerge=\"1\"", false, false},
    };
    for (const auto& row : table)
    {
        CParameterManager params;
        StartSnapshot snapshot;
        snapshot.profile = Profile(row.preset);
        // A fixed option still takes the tick the box holds.
        snapshot.overwrite = true;
        ASSERT_EQ(FillStartParameters(snapshot, params), 0) << row.preset;
        // OptionBoxesFor decides the enabled states from the filled parameter set alone, not from
        // the snapshot.
        const OptionBoxes boxes = OptionBoxesFor(params);
        EXPECT_EQ(boxes.overwriteEnabled, row.overwrite) << row.preset;
        EXPECT_EQ(boxes.mergeEnabled, row.merge) << row.preset;
        // Overwrite stays 1 even under nooverwrite, so a fixed option shows only in the box being
        // disabled, not in the value.
        EXPECT_EQ(params.GetOverwrite(), 1) << row.preset;
    }
}
} // namespace
