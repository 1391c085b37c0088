// The conversion list panel in a window, with decoders of the test's own: adding and probing
// files, selection, the editing commands on real rows, ticks by real input reaching the run,
// list files and the file dialog through recorders, drops and folder walks, column widths,
// and the decoder settings dialog driven with real input.
#include "controls/ListColumns.h"
#include "convertlist/DnDSrcFile.h"
#include "convertlist/InFileProp.h"
#include "convertlist/ListColumnWidths.h"
#include "convertlist/MediaListFile.h"
#include "engine/MediaProbe.h"
#include "tests/controls/ControlsTestSupport.h"
#include "tests/convertlist/PanelSupport.h"
#include "tests/convertlist/Recorders.h"
#include "tests/e2e/SystemFaults.h"
#include "tests/support/FakeDecoders.h"
#include "tests/support/TestSupport.h"

#include <sys/stat.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/filedlg.h>
#include <wx/progdlg.h>
#include <wx/textctrl.h>

namespace
{
namespace fs = std::filesystem;
using qvtest::Answer;
using qvtest::Wx;
using qvtest::YieldUntil;

// Durations and ranges are in microseconds. 75 * kSecond + 400000 is 75.4 s.
constexpr int64_t kSecond = 1'000'000;

class PanelTest : public qvtest::PanelFixture
{
protected:
    void SetUp() override
    {
        PanelFixture::SetUp();
        // Each "ext=number" pair is an extension with a priority. The test below shows a higher
        // number probed first. Every fixture row is probed by this decoder unless a test clears
        // the plug-in manager.
        m_accept = &m_plugins.AddDecoder("Accepts", "mp4=5|avi=5|mkv=5", Answer::Accept);
        m_accept->duration = 75 * kSecond + 400000;
    }

    // A file of a few bytes in the test's folder.
    wxString File(const std::string& name, size_t size = 2000)
    {
        // Makes the parent folders and writes size bytes of 'x'. The default of 2000 bytes shows
        // as "2.0 kB".
        const fs::path path = m_dir / name;
        fs::create_directories(path.parent_path());
        qvtest::WriteBytes(path, std::string(size, 'x'));
        return Wx(path);
    }

    qvtest::FakePlugins m_plugins;
    qvtest::FakeDecoder* m_accept = nullptr;
    qvtest::MessageRecorder m_messages;
    qvtest::TempDir m_dir{"qv-list"};
};

// With the manager cleared, only the decoders added here exist.
TEST_F(PanelTest, AddingProbesByExtensionPriorityThenLoadOrder)
{
    m_plugins.log.Clear();
    CPluginManager::Instance()->m_plugins.clear();
    m_plugins.AddDecoder("A", "avi=5", Answer::Refuse);
    m_plugins.AddDecoder("B", "avi=9", Answer::Refuse);
    m_plugins.AddNotADecoder("N", "avi=7");
    qvtest::FakeDecoder& d = m_plugins.AddDecoder("D", "mkv=1", Answer::Accept);
    d.duration = 3 * kSecond;

    EXPECT_EQ(m_panel->AddFile(File("in/clip.avi")), 0);
    // B (avi=9) is tried before A (avi=5). D, which lists no avi, is tried after them, and N, not
    // a decoder, is never opened. Each probe is Open, Close, Reset, in that order.
    EXPECT_EQ(m_plugins.log.Lines(),
              (std::vector<std::string>{"B Open 1 clip.avi", "B Close", "B Reset",
                                        "A Open 1 clip.avi", "A Close", "A Reset",
                                        "D Open 1 clip.avi", "D Close", "D Reset"}));
    EXPECT_EQ(m_panel->GetRecord(0)->decoder, m_plugins.Entry("D"));
    EXPECT_EQ(Status(0), "Ready");
    // 3 s shows as "00:00:03" and 2000 bytes as "2.0 kB".
    EXPECT_EQ(Text(0, exListCtrl::kDurationColumn), "00:00:03");
    EXPECT_EQ(Text(0, exListCtrl::kSizeColumn), "2.0 kB");
    EXPECT_TRUE(m_panel->m_list->IsChecked(0));
    // A good row has no colour of its own: it shows the list's.
    EXPECT_EQ(m_panel->m_list->GetItemTextColour(0), wxNullColour);

    // No decoder lists the extension: failed without a probe.
    m_plugins.log.Clear();
    // No decoder lists txt, so no probe is made at all. That differs from the avi case above,
    // where D was tried without listing it.
    EXPECT_EQ(m_panel->AddFile(File("in/notes.txt", 0)), 0);
    EXPECT_TRUE(m_plugins.log.Lines().empty());
    EXPECT_EQ(Status(1), "Failed");
    EXPECT_EQ(Text(1, exListCtrl::kSizeColumn), "Not available");
    EXPECT_TRUE(IsRed(1));
    EXPECT_FALSE(m_panel->m_list->IsChecked(1));
    EXPECT_EQ(wxString(m_panel->GetRecord(1)->errorText), "Unknown Format");
    EXPECT_EQ(m_panel->GetRecord(1)->failed, 1);
    // The listener hears only an "adding" call per file, in order. A failed probe makes no other
    // call.
    EXPECT_EQ(m_listener.Calls(),
              (std::vector<std::string>{"adding clip.avi", "adding notes.txt"}));
}

TEST_F(PanelTest, ADecoderThatThrowsOrOnlyPretendsLeavesAFailedRow)
{
    auto& plugins = CPluginManager::Instance()->m_plugins;
    plugins.clear();
    m_plugins.AddDecoder("Throws", "wmv=9", Answer::Throw);
    // The throwing decoder makes AddFile return -1, yet the loop below finds a failed row 0 for
    // it.
    EXPECT_EQ(m_panel->AddFile(File("a.wmv")), -1);
    plugins.clear();
    // Refusing while marking the info valid still leaves infoValid 0 and the generic error text.
    m_plugins.AddDecoder("Pretends", "flv=9", Answer::RefuseMarkedValid);
    EXPECT_EQ(m_panel->AddFile(File("b.flv")), 0);
    plugins.clear();
    // A refusal with a reason puts the decoder's own text in errorText.
    m_plugins.AddDecoder("Says why", "mov=9", Answer::RefuseWithReason);
    EXPECT_EQ(m_panel->AddFile(File("c.mov")), 0);
    const char* const texts[] = {"Unknown Format", "Unknown Format", "Says why cannot read it"};
    for (long row : {0, 1, 2})
    {
        EXPECT_EQ(Status(row), "Failed");
        EXPECT_TRUE(IsRed(row));
        EXPECT_FALSE(m_panel->m_list->IsChecked(row));
        EXPECT_EQ(m_panel->GetRecord(row)->infoValid, 0);
        EXPECT_EQ(wxString(m_panel->GetRecord(row)->errorText), texts[row]);
    }
    // A failed row keeps its full source path.
    EXPECT_EQ(wxString(m_panel->GetRecord(1)->srcPath), Wx(m_dir / "b.flv"));
    // Ticked by hand, a failed row is still never converted.
    m_panel->CheckAll();
    EXPECT_TRUE(m_panel->m_list->IsChecked(1));
    // NextCheckedItem skips failed rows even when they are ticked.
    EXPECT_EQ(m_panel->NextCheckedItem(), nullptr);
}

// The list shows only file names, so the two rows read alike; each record keeps its own folder.
TEST_F(PanelTest, SameNamesFromTwoFoldersKeepTheirOwnPaths)
{
    m_panel->AddFile(File("one/clip.mp4"));
    m_panel->AddFile(File("two/clip.mp4"));
    EXPECT_EQ(Names(), (std::vector<std::string>{"clip.mp4", "clip.mp4"}));
    EXPECT_EQ(wxString(m_panel->GetRecord(0)->srcPath), Wx(m_dir / "one/clip.mp4"));
    EXPECT_EQ(wxString(m_panel->GetRecord(1)->srcPath), Wx(m_dir / "two/clip.mp4"));
}

TEST_F(PanelTest, APathTooLongForTheRecordIsRefusedNotCut)
{
    // A real file whose path is longer than the record holds, and a file named by its first
    // 999 characters that a cut path would name instead.
    std::string folder = (m_dir / "").string();
    // Adds 201 characters per step, each piece 200 'd's plus a slash, until the folder is at least
    // 1100 characters long.
    while (folder.size() < 1100)
        folder += std::string(200, 'd') + "/";
    fs::create_directories(folder);
    const wxString path = wxString::FromUTF8(folder + "clip.mp4");
    qvtest::WriteBytes(path.utf8_string(), "x");

    m_plugins.log.Clear();
    // The row is added (AddFile returns 0) but no decoder is asked. It shows the file name and
    // fails with kPathTooLongText.
    EXPECT_EQ(m_panel->AddFile(path), 0);
    EXPECT_TRUE(m_plugins.log.Lines().empty());
    EXPECT_EQ(Status(0), "Failed");
    EXPECT_TRUE(IsRed(0));
    EXPECT_FALSE(m_panel->m_list->IsChecked(0));
    EXPECT_EQ(Text(0, exListCtrl::kSourceColumn), "clip.mp4");
    const MediaFileInfo* record = m_panel->GetRecord(0);
    EXPECT_EQ(wxString(record->errorText), kPathTooLongText);
    // The record's path is left empty rather than holding a cut one, while GetPath still gives the
    // whole path.
    EXPECT_EQ(record->srcPath[0], L'\0');
    EXPECT_EQ(m_panel->GetPath(0), path);
    m_panel->CheckAll();
    EXPECT_EQ(m_panel->NextCheckedItem(), nullptr);
}

// Clicks land at x = 200, on the name rather than the tick box at x = 8. The second click first
// clears the first row (select null, show null) and then shows and selects the second: show comes
// before select each time.
TEST_F(PanelTest, SelectingShowsTheFileThenSelectsItAndDeselectingUndoesBoth)
{
    m_panel->AddFile(File("first.mp4"));
    m_panel->AddFile(File("second.mp4"));
    ASSERT_TRUE(qvtest::RedrawNow(m_panel->m_list));
    m_listener.Clear();
    ASSERT_TRUE(qvtest::Click(m_panel->m_list, RowPoint(0, 200)));
    ASSERT_TRUE(qvtest::Click(m_panel->m_list, RowPoint(1, 200)));
    EXPECT_EQ(m_listener.Calls(),
              (std::vector<std::string>{"show first.mp4", "select first.mp4", "select null",
                                        "show null", "show second.mp4", "select second.mp4"}));
}

TEST_F(PanelTest, MovesCarryEveryPartOfARowAndTheRunFollowsTheNewOrder)
{
    // c.txt fails its probe and b is unticked, so the moves carry a failed row and an unticked
    // one.
    for (const char* name : {"a.mp4", "b.mp4", "c.txt", "d.mp4", "e.mp4"})
        m_panel->AddFile(File(name));
    m_panel->m_list->SetChecked(1, false);
    Select({2, 4});
    // With c and e selected, MoveTop gives c, a, e, b, d.
    m_panel->MoveTop();
    EXPECT_EQ(Names(), (std::vector<std::string>{"c.txt", "a.mp4", "e.mp4", "b.mp4", "d.mp4"}));
    for (long row = 0; row < 5; ++row)
    {
        EXPECT_EQ(wxFileName(m_panel->GetRecord(row)->srcPath).GetFullName(),
                  Text(row, exListCtrl::kSourceColumn));
        // Each row's item data points at the record with the same index, so the list rows and the
        // records moved together.
        EXPECT_EQ(reinterpret_cast<MediaFileInfo*>(m_panel->m_list->GetItemData(row)),
                  m_panel->GetRecord(row));
    }
    EXPECT_EQ(Status(0), "Failed");
    EXPECT_TRUE(IsRed(0));
    EXPECT_FALSE(m_panel->m_list->IsChecked(3));
    EXPECT_EQ(m_panel->m_list->GetSelectedItemCount(), 2);
    // The run takes the first ticked, readable row in the new order.
    EXPECT_EQ(wxFileName(m_panel->NextCheckedItem()->srcPath).GetFullName(), "a.mp4");
    EXPECT_EQ(m_panel->RunState().jobRow, 1);

    Select({1});
    // Moving a to the bottom makes MoveDown impossible; MoveDown then changes nothing, and MoveUp
    // swaps a with d.
    m_panel->MoveBottom();
    EXPECT_EQ(Names(), (std::vector<std::string>{"c.txt", "e.mp4", "b.mp4", "d.mp4", "a.mp4"}));
    EXPECT_FALSE(m_panel->CanMoveDown());
    EXPECT_TRUE(m_panel->CanMoveUp());
    m_panel->MoveDown();
    EXPECT_EQ(Names(), (std::vector<std::string>{"c.txt", "e.mp4", "b.mp4", "d.mp4", "a.mp4"}));
    m_panel->MoveUp();
    EXPECT_EQ(Names(), (std::vector<std::string>{"c.txt", "e.mp4", "b.mp4", "a.mp4", "d.mp4"}));
}

TEST_F(PanelTest, RemovalsTellTheListenerBeforeFreeingItsRecord)
{
    for (const char* name : {"a.mp4", "b.mp4", "c.mp4", "d.mp4"})
        m_panel->AddFile(File(name));
    ASSERT_TRUE(qvtest::RedrawNow(m_panel->m_list));
    // The listener shows b (selected) ...
    ASSERT_TRUE(qvtest::Click(m_panel->m_list, RowPoint(1, 200)));
    m_listener.Clear();
    // ... and c, which is unticked but not selected, is removed: the listener keeps b.
    m_panel->m_list->SetChecked(2, false);
    // c is neither selected nor shown, so removing it makes no listener call.
    m_panel->RemoveUnchecked();
    EXPECT_TRUE(m_listener.Calls().empty());
    EXPECT_EQ(Names(), (std::vector<std::string>{"a.mp4", "b.mp4", "d.mp4"}));

    // Now b goes while the listener shows it: it is told first.
    m_panel->m_list->SetChecked(1, false);
    m_listener.Clear();
    // b is the shown row, so the listener is cleared to null before its record goes.
    m_panel->RemoveUnchecked();
    const std::vector<std::string> calls = m_listener.Calls();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 2),
              (std::vector<std::string>{"select null", "show null"}));
    EXPECT_EQ(Names(), (std::vector<std::string>{"a.mp4", "d.mp4"}));
    // No row was selected any more, so one (the focused one, or the first) is.
    EXPECT_EQ(m_panel->m_list->GetSelectedItemCount(), 1);

    Select({0});
    m_listener.Clear();
    m_panel->RemoveSelected();
    EXPECT_EQ(Names(), (std::vector<std::string>{"d.mp4"}));
    // After a goes, d, the only row left, becomes shown and selected.
    EXPECT_EQ(m_listener.Calls(),
              (std::vector<std::string>{"select null", "show null", "show d.mp4", "select d.mp4"}));

    m_listener.Clear();
    m_panel->RemoveAll();
    EXPECT_EQ(m_panel->m_list->GetItemCount(), 0);
    // Removing everything clears the listener, and afterwards there is nothing to remove or run.
    EXPECT_EQ(m_listener.Calls(), (std::vector<std::string>{"select null", "show null"}));
    EXPECT_FALSE(m_panel->CanRemoveAll());
    EXPECT_EQ(m_panel->NextCheckedItem(), nullptr);
}

TEST_F(PanelTest, TicksByMouseAndKeyboardReachTheRun)
{
    m_panel->AddFile(File("a.mp4"));
    m_panel->AddFile(File("b.mp4"));
    ASSERT_TRUE(qvtest::RedrawNow(m_panel->m_list));
    // x = 8 hits the tick box, not the name. Unticking a reaches the run's choice, which then
    // picks b.
    ASSERT_TRUE(qvtest::Click(m_panel->m_list, RowPoint(0, 8)));
    ASSERT_TRUE(YieldUntil([&] { return !m_panel->m_list->IsChecked(0); }));
    ASSERT_TRUE(YieldUntil([&] { return m_panel->NextCheckedItem() == m_panel->GetRecord(1); }));

    ASSERT_TRUE(qvtest::Click(m_panel->m_list, RowPoint(1, 200)));
    ASSERT_TRUE(qvtest::FocusWindow(m_panel->m_list));
    // Space on the focused list unticks the selected row, so no ticked row is left to run.
    ASSERT_TRUE(qvtest::PressKey(WXK_SPACE));
    ASSERT_FALSE(m_panel->m_list->IsChecked(1));
    EXPECT_TRUE(YieldUntil([&] { return m_panel->NextCheckedItem() == nullptr; }));
}

// From the moment a start is accepted until its run is in progress, the rows are the run's:
// nothing is added, moved, removed, re-probed or dropped (ConvertRunTest holds them with a
// real run).
TEST_F(PanelTest, NothingIsAddedMovedOrRemovedWhileAnAcceptedStartHoldsTheRows)
{
    m_panel->AddFile(File("a.mp4"));
    m_panel->AddFile(File("b.mp4"));
    m_panel->CheckAll();
    Select({1});
    // Holds the rows as an accepted start does, without running anything. ExpectRowsHeld then
    // checks that every editing path is refused.
    m_panel->HoldForStart(true);
    ExpectRowsHeld(File("c.mp4"), File("d.mp4"), m_messages);
    EXPECT_EQ(Names(), (std::vector<std::string>{"a.mp4", "b.mp4"}));

    // Released again, a drag is accepted as a copy and rows can move.
    m_panel->HoldForStart(false);
    EXPECT_FALSE(m_panel->IsHeld());
    auto* target = static_cast<CDnDSrcFile*>(m_panel->GetDropTarget());
    EXPECT_EQ(target->OnDragOver(5, 5, wxDragCopy), wxDragCopy);
    EXPECT_TRUE(m_panel->CanMoveUp());
}

TEST_F(PanelTest, ADropIsLoadedAfterItReturnsWithEveryFileBelowItsFolders)
{
    qvtest::ProgressRecorder progress;
    File("drop/a.mp4");
    File("drop/.hidden.mp4");
    File("drop/sub/deeper/b.avi");
    File("drop/sub/readme.txt");
    // A link inside the dropped folder points back at the folder itself. The sorted names below
    // hold each file once.
    fs::create_directory_symlink(m_dir / "drop", m_dir / "drop/sub/loop");
    // A list file found in the walk is opened and its lines added. gone.mp4 does not exist and
    // gives no row, and LIST.MLT itself is not a row.
    qvtest::WriteBytes(m_dir / "drop/sub/LIST.MLT",
                       (m_dir / "listed.mkv").string() + "\r\n" + (m_dir / "gone.mp4").string());
    File("listed.mkv");
    File("single.mp4");

    wxArrayString names;
    names.Add(Wx(m_dir / "drop"));
    names.Add(Wx(m_dir / "single.mp4"));
    // A dropped path that does not exist adds nothing.
    names.Add(Wx(m_dir / "nothing here"));
    auto* target = static_cast<CDnDSrcFile*>(m_panel->GetDropTarget());
    EXPECT_TRUE(target->OnDropFiles(5, 5, names));
    // Nothing is probed while the drop's source waits for the answer.
    EXPECT_EQ(m_panel->m_list->GetItemCount(), 0);
    // The load ends when the progress dialog has been made and the drop target's pending files are
    // used up.
    ASSERT_TRUE(
        YieldUntil([&] { return progress.dialogs.size() == 1 && target->m_files.empty(); }));

    std::vector<std::string> names_ = Names();
    std::sort(names_.begin(), names_.end());
    // Hidden files and the unreadable readme.txt are rows too, six in all.
    EXPECT_EQ(names_, (std::vector<std::string>{".hidden.mp4", "a.mp4", "b.avi", "listed.mkv",
                                                "readme.txt", "single.mp4"}));
    const qvtest::ProgressRecord& dialog = *progress.dialogs[0];
    EXPECT_EQ(dialog.parent, m_panel);
    // The maximum is 6, and each update shows the 1-based count: value 0 gives "(1/6)" and value 5
    // gives "(6/6)".
    EXPECT_EQ(dialog.maximum, 6);
    EXPECT_EQ(dialog.calls.front(), "focus");
    EXPECT_EQ(dialog.calls[1], "update 0 Loading media files (1/6)...");
    // The last update is third from the end; the two calls after it are not checked here.
    EXPECT_EQ(dialog.calls[dialog.calls.size() - 3], "update 5 Loading media files (6/6)...");
    EXPECT_EQ(target->m_progress, nullptr);
}

TEST_F(PanelTest, ListFilesOpenAndSaveThroughTheirDialogs)
{
    qvtest::FileDialogRecorder files;
    const std::vector<wxString> paths = {File("My Videos/holiday clip.mp4"),
                                         File("#1 take/a%20b%d.avi"),
                                         File(wxString::FromUTF8("Gr\xC3\xBC\xC3\x9F"
                                                                 "e/\xE6\x97\xA5\xE6\x9C\xAC.mkv")
                                                  .utf8_string()),
                                         File("unknown.xyz")};
    for (const wxString& path : paths)
        m_panel->AddFile(path);

    // The recorder answers the save dialog with this path.
    files.answer.Add(Wx(m_dir / "saved.mlt"));
    m_panel->SaveListFile();
    ASSERT_EQ(files.requests.size(), 1u);
    EXPECT_EQ(files.requests[0].message, "Save list file");
    EXPECT_EQ(files.requests[0].wildcard, "Media list file (*.mlt)|*.mlt");
    EXPECT_EQ(files.requests[0].style, wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    EXPECT_EQ(files.requests[0].parent, m_panel);
    EXPECT_EQ(files.requests[0].name, "filedlg");
    // Every row is written, the failed unknown.xyz included, each followed by CR LF.
    std::string expected;
    for (const wxString& path : paths)
        expected += path.utf8_string() + "\r\n";
    EXPECT_EQ(qvtest::ReadBytes(m_dir / "saved.mlt"), expected);
    EXPECT_EQ(m_messages.Texts(),
              (std::vector<std::string>{"Media files list was successfully saved to '" +
                                        (m_dir / "saved.mlt").string() + "'."}));

    m_panel->RemoveAll();
    m_messages.Clear();
    m_panel->OpenListFileDialog();
    EXPECT_EQ(files.requests[1].message, "Open list file");
    EXPECT_EQ(files.requests[1].style, wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    std::vector<std::string> reread;
    for (long row = 0; row < m_panel->m_list->GetItemCount(); ++row)
        reread.push_back(m_panel->GetPath(row).utf8_string());
    std::vector<std::string> original;
    for (const wxString& path : paths)
        original.push_back(path.utf8_string());
    // The rows come back in the order they were saved, and unknown.xyz fails again.
    EXPECT_EQ(reread, original);
    EXPECT_EQ(Status(3), "Failed");
    ASSERT_EQ(m_messages.Messages().size(), 1u);
    // The count is 4, so a row that fails its probe still counts as added.
    EXPECT_EQ(m_messages.Texts()[0], "Adding media files from list file '" +
                                         (m_dir / "saved.mlt").string() +
                                         "' successfully, 4 files were added.");
    EXPECT_EQ(m_messages.Messages()[0].style, wxOK | wxCENTRE);
}

TEST_F(PanelTest, BadListFilesGiveAClearMessage)
{
    qvtest::FileDialogRecorder files;
    std::string binary;
    // 100,000 bytes from a multiplicative formula, used as a list file that is not text.
    for (int i = 0; i < 100000; ++i)
        binary.push_back(static_cast<char>((i * 2654435761u) >> 13));
    struct Case
    {
        const char* name;
        std::string bytes;
        const char* text;
    };
    const Case cases[] = {
        {"missing.mlt", (m_dir / "nope.mp4").string() + "\r\n", "Cannot find valid media files"},
        {"binary.mlt", binary, "Cannot find valid media files"},
        {"huge.mlt", std::string(8 << 20, 'a') + "\n", "Cannot find valid media files"},
        {"latin1.mlt", (m_dir / "caf").string() + "\xE9.mp4\n", "Cannot find valid media files"},
        {"folder.mlt", "", "Failed to open list file"},
    };
    // This is the file the latin1 case must not reach.
    File("caf\xC3\xA9.mp4");
    for (const Case& c : cases)
    {
        if (std::string(c.name) == "folder.mlt")
            fs::create_directory(m_dir / c.name);
        else
            qvtest::WriteBytes(m_dir / c.name, c.bytes);
        files.answer.clear();
        files.answer.Add(Wx(m_dir / c.name));
        m_messages.Clear();
        m_panel->OpenListFileDialog();
        const std::vector<UserMessage> boxes = m_messages.Messages();
        ASSERT_EQ(boxes.size(), 1u) << c.name;
        // rfind with position 0 checks that the box text starts with the expected words.
        EXPECT_EQ(boxes[0].text.utf8_string().rfind(c.text, 0), 0u) << boxes[0].text;
        EXPECT_EQ(boxes[0].style, wxOK | wxICON_ERROR);
        // Every case ends with one error box and no rows.
        EXPECT_EQ(m_panel->m_list->GetItemCount(), 0) << c.name;
    }
}

TEST_F(PanelTest, AFailedSaveSaysSoAndKeepsTheOldList)
{
    qvtest::FileDialogRecorder files;
    m_panel->AddFile(File("a.mp4"));
    fs::create_directory(m_dir / "lists");
    const std::string old = "/old/one.mp4\r\n";
    qvtest::WriteBytes(m_dir / "lists/list.mlt", old);
    ::chmod((m_dir / "lists").c_str(), 0555);
    files.answer.Add(Wx(m_dir / "lists/list.mlt"));
    {
        const qvtest::ScopedFilePermissions asAnyUser;
        // The folder is made read-only before the save, so the save fails. The old list stays, and
        // one error box names the path.
        m_panel->SaveListFile();
    }
    ::chmod((m_dir / "lists").c_str(), 0755);
    EXPECT_EQ(qvtest::ReadBytes(m_dir / "lists/list.mlt"), old);
    ASSERT_EQ(m_messages.Messages().size(), 1u);
    EXPECT_EQ(m_messages.Texts()[0],
              "Failed to create list file '" + (m_dir / "lists/list.mlt").string() + "'.");
    EXPECT_EQ(m_messages.Messages()[0].style, wxOK | wxICON_ERROR);
}

// A long list opened with the dialog goes in behind the loading loop's progress, and a
// confirmed Cancel keeps the files added so far, which the closing box counts.
TEST_F(PanelTest, OpeningAListShowsItsProgressAndCancelKeepsWhatWasAdded)
{
    qvtest::FileDialogRecorder files;
    qvtest::ProgressRecorder progress;
    std::string list;
    for (int i = 0; i < 6; ++i)
        list += File("clip" + std::to_string(i) + ".mp4").utf8_string() + "\r\n";
    qvtest::WriteBytes(m_dir / "six.mlt", list);
    files.answer.Add(Wx(m_dir / "six.mlt"));
    // Cancel at the second update, and Yes to "Do you want to cancel?".
    progress.cancelAt = {1};
    m_messages.answers = {wxYES};
    std::vector<int> values;
    progress.onUpdate = [&](int value) { values.push_back(value); };

    m_panel->OpenListFileDialog();
    ASSERT_EQ(progress.dialogs.size(), 1u);
    const qvtest::ProgressRecord& dialog = *progress.dialogs[0];
    EXPECT_EQ(dialog.parent, m_panel);
    EXPECT_EQ(dialog.maximum, 6);
    EXPECT_EQ(dialog.style & wxPD_CAN_ABORT, wxPD_CAN_ABORT);
    EXPECT_EQ(dialog.message, "Loading media files (1/6)...");
    // Two updates were seen; the value of the second, the cancelled one, is taken as the number of
    // files already added.
    ASSERT_EQ(values.size(), 2u);
    const int added = values[1];
    EXPECT_GT(added, 0);
    EXPECT_EQ(m_panel->m_list->GetItemCount(), added);
    EXPECT_EQ(m_messages.Texts(),
              (std::vector<std::string>{"Do you want to cancel?",
                                        "Adding media files from list file '" +
                                            (m_dir / "six.mlt").string() + "' successfully, " +
                                            std::to_string(added) + " files were added."}));
}

// What the save dialog answers, what is written where, and what the user is told: a name typed
// without an extension is saved as a list the open dialog shows, and a file left out is said.
TEST_F(PanelTest, SavedListsOpenAgainAndTheBoxSaysWhatWasLeftOut)
{
    const wxString plain = File("plain.mp4");
    // A file name holding a line break can exist on disk, but it cannot be a line in a list file.
    const wxString broken = File("two\nlines.mp4");
    const std::string dir = m_dir.Path().string();
    qvtest::WriteBytes(m_dir / "kept.mlt", "/old/one.mp4\r\n");
    struct Case
    {
        const char* typed;
        bool withBrokenName;
        std::deque<int> answers;
        const char* savedAs;            // empty: nothing written
        std::vector<std::string> boxes; // texts after the folder, in order
    };
    // "kept" without an extension becomes kept.mlt, which exists. The replace question comes
    // through the message recorder after the extension is added; No writes nothing and Yes
    // overwrites.
    const Case cases[] = {
        {"mylist", false, {}, "mylist.mlt", {"Media files list was successfully saved to '{}'."}},
        {"named.mlt", false, {}, "named.mlt", {"Media files list was successfully saved to '{}'."}},
        {"my.list", false, {}, "my.list", {"Media files list was successfully saved to '{}'."}},
        {"kept", false, {wxNO}, "", {"The file '{}' already exists. Do you want to replace it?"}},
        {"kept",
         false,
         {wxYES},
         "kept.mlt",
         {"The file '{}' already exists. Do you want to replace it?",
          "Media files list was successfully saved to '{}'."}},
        {"broken",
         true,
         {},
         "broken.mlt",
         {"Media files list was saved to '{}' without 1 of its files: a list file cannot hold a "
          "file name with a line break."}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.typed);
        m_panel->RemoveAll();
        m_panel->AddFile(plain);
        if (c.withBrokenName)
            m_panel->AddFile(broken);
        // Each case gets a fresh recorder, so the answer queue holds only this case's path.
        qvtest::FileDialogRecorder files;
        files.answer.Add(Wx(m_dir / c.typed));
        m_messages.Clear();
        m_messages.answers = c.answers;
        const std::string keptBefore = qvtest::ReadBytes(m_dir / "kept.mlt");

        m_panel->SaveListFile();
        // When nothing is saved, the boxes still name kept.mlt, the file the question was about.
        const std::string target = dir + "/" + (*c.savedAs ? c.savedAs : "kept.mlt");
        std::vector<std::string> expected;
        // Puts the full target path in place of "{}" in each expected text.
        for (std::string box : c.boxes)
            expected.push_back(box.replace(box.find("{}"), 2, target));
        EXPECT_EQ(m_messages.Texts(), expected);
        // Only plain.mp4 is written. The broken name is left out, as the last case's box says.
        if (*c.savedAs)
            EXPECT_EQ(qvtest::ReadBytes(target), plain.utf8_string() + "\r\n");
        else
            EXPECT_EQ(qvtest::ReadBytes(m_dir / "kept.mlt"), keptBefore);
        // Fails only when nothing was to be saved and yet a file exists under the name exactly as
        // typed.
        EXPECT_FALSE(fs::exists(m_dir / c.typed) && !*c.savedAs) << "written as typed";
    }
    // A list saved under a typed name without extension opens again.
    qvtest::FileDialogRecorder files;
    // The list saved as mylist.mlt from the typed "mylist" opens with the plain file.
    files.answer.Add(Wx(m_dir / "mylist.mlt"));
    m_panel->RemoveAll();
    m_messages.Clear();
    m_panel->OpenListFileDialog();
    EXPECT_EQ(Names(), (std::vector<std::string>{"plain.mp4"}));
}

TEST_F(PanelTest, TheFileDialogLoadsEveryChosenFile)
{
    qvtest::FileDialogRecorder files;
    qvtest::ProgressRecorder progress;
    // The chooser hands its selection over in an order of its own; the rows come in name order.
    files.answer.Add(File("z.avi"));
    files.answer.Add(File("x.mp4"));
    // y.MLT is added as a row of its own, not opened as a list.
    files.answer.Add(File("y.MLT"));
    m_panel->AddFilesDialog();
    ASSERT_EQ(files.requests.size(), 1u);
    EXPECT_EQ(files.requests[0].message, "Select media files for converting");
    EXPECT_EQ(files.requests[0].wildcard, "*.*");
    EXPECT_EQ(files.requests[0].style, wxFD_OPEN | wxFD_FILE_MUST_EXIST | wxFD_MULTIPLE);
    // Every chosen path is a media file here, a list file too.
    EXPECT_EQ(Names(), (std::vector<std::string>{"x.mp4", "y.MLT", "z.avi"}));
    // One progress dialog for the three files, starting at "(1/3)".
    ASSERT_EQ(progress.dialogs.size(), 1u);
    EXPECT_EQ(progress.dialogs[0]->calls.front(), "update 0 Loading media files (1/3)...");

    // A cancelled file dialog loads nothing, so no second progress dialog is made.
    files.cancel = true;
    m_panel->AddFilesDialog();
    EXPECT_EQ(progress.dialogs.size(), 1u);
}

// After Add Files the keys go to the list, wherever the focus was before the dialogs.
TEST_F(PanelTest, AddedFilesLeaveTheKeysInTheList)
{
    // Another control in the panel holds the focus before the dialog.
    auto* other = new wxTextCtrl(m_panel, wxID_ANY, "", wxPoint(0, 0), wxSize(60, 24));
    ASSERT_TRUE(qvtest::FocusWindow(other));
    qvtest::FileDialogRecorder files;
    qvtest::ProgressRecorder progress;
    files.answer.Add(File("x.mp4"));
    m_panel->AddFilesDialog();
    ASSERT_EQ(m_panel->m_list->GetItemCount(), 1);
    EXPECT_TRUE(YieldUntil(
        [&]
        {
            const wxWindow* focus = wxWindow::FindFocus();
            // The focus may sit on the list itself or on a window inside it.
            return focus && (focus == m_panel->m_list || focus->GetParent() == m_panel->m_list);
        }));
}

TEST_F(PanelTest, ColumnWidthsRoundTripAndIgnoreWhatDoesNotFit)
{
    exListCtrl* list = m_panel->m_list;
    // The columns start at the widths the list's font gives them.
    wxString defaults;
    // Builds the expected "w0|w1|..." string from each column's font-based default width.
    for (int column = 0; column < list->GetColumnCount(); ++column)
        defaults += wxString::Format(column ? "|%d" : "%d", list->DefaultWidth(column));
    EXPECT_EQ(m_panel->GetColumnWidths(), defaults);
    // Column 0 takes 30, the empty column 1 value is skipped, and -4 for column 3 is rejected, so
    // it keeps its default. The values past the last column (74, 75) are ignored: the stored
    // string ends at 73.
    m_panel->SetColumnWidths("30||90|-4|71|72|73|74|75");
    EXPECT_EQ(list->GetColumnWidth(0), 30);
    EXPECT_EQ(list->WantedWidth(2), 90);
    EXPECT_EQ(list->WantedWidth(3), list->DefaultWidth(3));
    EXPECT_EQ(list->WantedWidth(4), 71);
    EXPECT_EQ(list->WantedWidth(6), 73);
    EXPECT_TRUE(list->m_autoFit);
    // The "Source File" column takes what the others leave, and a file name's worth at least
    // while the size, duration and time columns can give way.
    int others = 0;
    for (int column = 0; column < list->GetColumnCount(); ++column)
        others += column == 1 ? 0 : list->GetColumnWidth(column);
    // The source column gets the client width minus all the other columns, but never less than
    // MinSourceWidth.
    EXPECT_EQ(list->GetColumnWidth(1), list->GetClientSize().x - others);
    EXPECT_GE(list->GetColumnWidth(1), list->MinSourceWidth());
    // What is stored is what the columns want, not what a narrow window left them.
    const wxString stored = m_panel->GetColumnWidths();
    EXPECT_TRUE(stored.StartsWith("30|")) << stored;
    // Columns 2 to 6 are stored as 90, column 3's default, 71, 72 and 73.
    EXPECT_TRUE(stored.EndsWith(wxString::Format("|90|%d|71|72|73", list->DefaultWidth(3))))
        << stored;
}

// Widths an earlier version stored by itself give way to the font's; a user's are kept, also
// when they differ from those in a single column.
TEST_F(PanelTest, FormerDefaultColumnWidthsGiveWayToTheFontsOnes)
{
    exListCtrl* list = m_panel->m_list;
    // The full former set: columns 2 onward take the font's defaults instead.
    m_panel->SetColumnWidths("20|169|70|139|70|66|66");
    for (int column = 2; column < list->GetColumnCount(); ++column)
        EXPECT_EQ(list->WantedWidth(column), list->DefaultWidth(column)) << column;
    // One value differs (67 in the last column), so the whole set is the user's and is kept.
    m_panel->SetColumnWidths("20|169|70|139|70|66|67");
    EXPECT_EQ(list->WantedWidth(3), 139);
    EXPECT_EQ(list->WantedWidth(6), 67);

    struct Case
    {
        const char* value;
        bool former;
    };
    // Column 1's value does not matter: 169, 300 or empty all match. Six values, a 71 in column 2,
    // another set of numbers, or an empty string do not match.
    for (const Case& c : {Case{"20|169|70|139|70|66|66", true},
                          Case{"20|300|70|139|70|66|66", true}, Case{"20||70|139|70|66|66", true},
                          Case{"20|169|70|139|70|66", false}, Case{"20|169|71|139|70|66|66", false},
                          Case{"20|116|70|80|70|66|60", false}, Case{"", false}})
        EXPECT_EQ(IsFormerDefaultWidths(ParseColumnWidths(c.value, 7)), c.former) << c.value;
}

// clip.mp4 is probed by Accepts (mp4=5) ahead of Refuses (mp4=1). The three decoders fill the
// dialog's choice, and the row is selected so OnDecoderSettings has a row to edit.
class DecoderDialogTest : public PanelTest
{
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        m_refuse = &m_plugins.AddDecoder("Refuses", "mp4=1", Answer::Refuse);
        m_other = &m_plugins.AddDecoder("Accepts too", "avi=1", Answer::Accept);
        m_other->duration = 40 * kSecond;
        m_other->end = 40 * kSecond;
        m_panel->AddFile(File("clip.mp4"));
        Select({0});
    }

    // The dialog shown through the port is taken as a CInFileProp, so its fields can be reached.
    CInFileProp& Dialog(wxDialog& dialog) { return static_cast<CInFileProp&>(dialog); }

    // Types into a field as a user does: click, select all, type.
    static void Type(wxTextCtrl* field, const std::string& text)
    {
        // Clicks near the field's left edge to focus it. Select all makes the typed text replace
        // what was there.
        ASSERT_TRUE(qvtest::Click(field, wxPoint(10, field->GetClientSize().y / 2)));
        field->SelectAll();
        ASSERT_TRUE(qvtest::TypeText(text));
    }
    static void Press(wxButton* button)
    {
        ASSERT_TRUE(qvtest::Click(
            button, wxPoint(button->GetClientSize().x / 2, button->GetClientSize().y / 2)));
    }

    qvtest::ModalRunner m_runner;
    qvtest::FakeDecoder* m_refuse = nullptr;
    qvtest::FakeDecoder* m_other = nullptr;
};

TEST_F(DecoderDialogTest, ShowsTheRowsDecoderAndRangeAndTypedRangeReachesTheRecord)
{
    MediaFileInfo* record = m_panel->GetRecord(0);
    // 10.98 s shows as "00:00:10" below, so the field drops the fraction rather than rounding it.
    record->rangeEnd = 10 * kSecond + 980000;
    m_runner.drive = [&](wxDialog& shown)
    {
        CInFileProp& dialog = Dialog(shown);
        EXPECT_EQ(dialog.GetTitle(), "clip.mp4");
        EXPECT_EQ(dialog.m_decoderChoice->GetCount(), 3u);
        EXPECT_EQ(dialog.m_decoderChoice->GetStringSelection(), "Accepts");
        EXPECT_EQ(dialog.m_fromText->GetValue(), "00:00:00");
        EXPECT_EQ(dialog.m_toText->GetValue(), "00:00:10");
        qvtest::SaveScreenshot(&dialog, "decoder-settings");
        // Plain seconds: the input simulator cannot type a colon on every keyboard map.
        Type(dialog.m_fromText, "2");
        Press(dialog.m_okButton);
    };
    m_listener.Clear();
    m_panel->OnDecoderSettings();
    EXPECT_EQ(m_runner.shown, 1);
    // Typing "2" sets the start to exactly 2 s.
    EXPECT_EQ(record->rangeStart, 2 * kSecond);
    // The untouched end keeps its microseconds.
    EXPECT_EQ(record->rangeEnd, 10 * kSecond + 980000);
    // A range narrower than the file shows as "start<=>end".
    EXPECT_EQ(Text(0, exListCtrl::kDurationColumn), "00:00:02<=>00:00:10");
    EXPECT_EQ(record->decoder, m_plugins.Entry("Accepts"));
    // Same decoder: no probe, no listener call.
    EXPECT_TRUE(m_listener.Calls().empty());

    // Retyping the end as the whole length shows the length alone.
    m_runner.drive = [&](wxDialog& shown)
    {
        Type(Dialog(shown).m_fromText, "0");
        // 75 is what the field shows for the 75.4 s duration. With the range from 0, the column
        // shows just the length.
        Type(Dialog(shown).m_toText, "75");
        Press(Dialog(shown).m_okButton);
    };
    m_panel->OnDecoderSettings();
    EXPECT_EQ(record->rangeEnd, 75 * kSecond);
    EXPECT_EQ(Text(0, exListCtrl::kDurationColumn), "00:01:15");
}

TEST_F(DecoderDialogTest, CancelEscapeAndTheCloseBoxChangeNothing)
{
    MediaFileInfo* record = m_panel->GetRecord(0);
    const std::string before = Text(0, exListCtrl::kDurationColumn).utf8_string();
    // Three ways to end the dialog, each after changing the decoder and the start.
    const std::vector<std::function<void(CInFileProp&)>> ends = {
        [](CInFileProp& dialog) { Press(dialog.m_cancelButton); },
        // The dialog goes on the key press, so the release reaches no window of ours.
        [](CInFileProp&) { qvtest::PressKey(WXK_ESCAPE); },
        [](CInFileProp& dialog) { dialog.Close(); },
    };
    for (const auto& end : ends)
    {
        m_runner.drive = [&](wxDialog& shown)
        {
            CInFileProp& dialog = Dialog(shown);
            dialog.m_decoderChoice->SetSelection(1);
            Type(dialog.m_fromText, "7");
            end(dialog);
        };
        m_panel->OnDecoderSettings();
        // Neither the range, the decoder nor the column text may change.
        EXPECT_EQ(record->rangeStart, 0);
        EXPECT_EQ(record->decoder, m_plugins.Entry("Accepts"));
        EXPECT_EQ(Text(0, exListCtrl::kDurationColumn), before);
    }
}

TEST_F(DecoderDialogTest, AnotherDecoderProbesAgainAndTheRowFollows)
{
    MediaFileInfo* record = m_panel->GetRecord(0);
    // Each call sets up the dialog to pick the named decoder and press OK, then opens the
    // settings.
    auto choose = [&](const std::string& name)
    {
        m_runner.drive = [&, name](wxDialog& shown)
        {
            CInFileProp& dialog = Dialog(shown);
            dialog.m_decoderChoice->SetStringSelection(name);
            Press(dialog.m_okButton);
        };
        m_listener.Clear();
        m_panel->OnDecoderSettings();
    };

    choose("Refuses");
    // Refuses fails the probe: the row goes red, is unticked and shows no duration, and the record
    // keeps Refuses as its decoder.
    EXPECT_EQ(Status(0), "Failed");
    EXPECT_TRUE(IsRed(0));
    EXPECT_FALSE(m_panel->m_list->IsChecked(0));
    EXPECT_EQ(Text(0, exListCtrl::kDurationColumn), "");
    EXPECT_EQ(record->infoValid, 0);
    EXPECT_EQ(record->decoder, m_plugins.Entry("Refuses"));
    // The listener hears the row is being edited, then shows it again.
    EXPECT_EQ(m_listener.Calls(), (std::vector<std::string>{"editing clip.mp4", "show clip.mp4"}));

    // The failed row offers the decoder it tried last; OK with it changes nothing.
    m_runner.drive = [&](wxDialog& shown)
    {
        EXPECT_EQ(Dialog(shown).m_decoderChoice->GetStringSelection(), "Refuses");
        Press(Dialog(shown).m_okButton);
    };
    m_listener.Clear();
    m_panel->OnDecoderSettings();
    EXPECT_TRUE(m_listener.Calls().empty());
    EXPECT_EQ(Status(0), "Failed");

    // Accepts too succeeds: the row is ticked again, shows 40 s and is next to run.
    choose("Accepts too");
    EXPECT_EQ(Status(0), "Ready");
    // Red no more: the list's own text colour.
    EXPECT_EQ(m_panel->m_list->GetItemTextColour(0), m_panel->m_list->GetForegroundColour());
    EXPECT_TRUE(m_panel->m_list->IsChecked(0));
    EXPECT_EQ(record->duration, 40 * kSecond);
    EXPECT_EQ(Text(0, exListCtrl::kDurationColumn), "00:00:40");
    EXPECT_EQ(m_panel->NextCheckedItem(), record);
}

// Two plug-ins may carry one name: the row keeps the one picked, not the first of that name.
TEST_F(DecoderDialogTest, OfTwoDecodersWithOneNameTheRowKeepsThePickedOne)
{
    qvtest::FakeDecoder& first = m_plugins.AddDecoder("Twin", "avi=1", Answer::Refuse);
    qvtest::FakeDecoder& second = m_plugins.AddDecoder("Twin", "avi=1", Answer::Accept);
    second.duration = 33 * kSecond;
    second.end = 33 * kSecond;
    for (qvtest::FakeDecoder* twin : {&first, &second})
    {
        const std::string tag = twin == &first ? "first " : "second ";
        // The tag lets the probe log show which of the two twins opened the file.
        twin->describe = [tag](const MediaFileInfo& file)
        { return tag + wxFileName(file.srcPath).GetFullName().utf8_string(); };
    }
    // Finds a decoder's manager entry by its filter pointer, since the two names alone cannot tell
    // them apart.
    auto entryOf = [](const qvtest::FakeDecoder& decoder) -> CPluginEntry*
    {
        for (const auto& plugin : CPluginManager::Instance()->m_plugins)
        {
            if (plugin->m_sourceFilter == &decoder)
                return plugin.get();
        }
        return nullptr;
    };
    MediaFileInfo* record = m_panel->GetRecord(0);

    int secondIndex = -1;
    m_runner.drive = [&](wxDialog& shown)
    {
        CInFileProp& dialog = Dialog(shown);
        const wxArrayString names = dialog.m_decoderChoice->GetStrings();
        ASSERT_EQ(std::count(names.begin(), names.end(), "Twin"), 2);
        // The third argument searches from the end, giving the later "Twin" in the list, the
        // second one added.
        secondIndex = names.Index("Twin", true, true);
        dialog.m_decoderChoice->SetSelection(secondIndex);
        Press(dialog.m_okButton);
    };
    m_plugins.log.Clear();
    m_panel->OnDecoderSettings();
    ASSERT_EQ(m_runner.shown, 1);
    EXPECT_EQ(record->decoder, entryOf(second));
    // Only the second twin opens the file, once.
    EXPECT_EQ(m_plugins.log.Lines(),
              (std::vector<std::string>{"Twin Open 1 second clip.mp4", "Twin Close", "Twin Reset"}))
        << "the file is probed again by the decoder picked, and by it alone";
    EXPECT_EQ(Status(0), "Ready");
    EXPECT_EQ(record->duration, 33 * kSecond);
    EXPECT_EQ(Text(0, exListCtrl::kDurationColumn), "00:00:33");

    // Opened again, the dialog shows the same entry picked, not the first of that name.
    m_runner.drive = [&](wxDialog& shown)
    {
        // The dialog preselects the entry the row keeps, found by index rather than by name.
        EXPECT_EQ(Dialog(shown).m_decoderChoice->GetSelection(), secondIndex);
        Press(Dialog(shown).m_okButton);
    };
    m_plugins.log.Clear();
    m_panel->OnDecoderSettings();
    EXPECT_EQ(record->decoder, entryOf(second));
    EXPECT_TRUE(m_plugins.log.Lines().empty()) << "the same decoder is not asked again";
}

TEST_F(DecoderDialogTest, ADoubleClickOpensTheSettingsOfTheSelectedRow)
{
    m_panel->AddFile(File("other.mp4"));
    // wx's generic list keeps a row selected in code through a plain click on another row.
    Select({});
    ASSERT_TRUE(qvtest::RedrawNow(m_panel->m_list));
    std::string title;
    m_runner.drive = [&](wxDialog& shown)
    {
        title = shown.GetTitle().utf8_string();
        Press(Dialog(shown).m_cancelButton);
    };
    // The double-click at x = 200 on row 1 opens that row's dialog, whose title is its file name.
    ASSERT_TRUE(qvtest::DoubleClick(m_panel->m_list, RowPoint(1, 200)));
    ASSERT_TRUE(YieldUntil([&] { return m_runner.shown == 1; }));
    EXPECT_EQ(title, "other.mp4");
    // With nothing selected a double-click does nothing.
    Select({});
    // Nothing is selected when this double-click lands, so no dialog may open.
    ASSERT_TRUE(qvtest::DoubleClick(m_panel->m_list, wxPoint(300, 250)));
    qvtest::ProcessPending();
    EXPECT_EQ(m_runner.shown, 1);
}

TEST_F(PanelTest, AFailedRowIsDrawnInRed)
{
    // Of the three files only notes.txt fails; the sizes are 3 MiB and 700 KiB.
    m_panel->AddFile(File("holiday.mp4", 3 << 20));
    m_panel->AddFile(File("notes.txt"));
    m_panel->AddFile(File("Interview take 2.avi", 700 << 10));
    ASSERT_TRUE(qvtest::RedrawNow(m_panel->m_list->GetTargetWindow()));
    // Counts the pixels in a row's name cell with red above 180 and green and blue below 90.
    auto reddish = [&](long row)
    {
        wxRect rect;
        EXPECT_TRUE(m_panel->m_list->GetSubItemRect(row, exListCtrl::kSourceColumn, rect));
        const wxImage cell = qvtest::CaptureClientArea(m_panel->m_list).GetSubImage(rect);
        int count = 0;
        for (int y = 0; y < cell.GetHeight(); ++y)
            for (int x = 0; x < cell.GetWidth(); ++x)
                count +=
                    cell.GetRed(x, y) > 180 && cell.GetGreen(x, y) < 90 && cell.GetBlue(x, y) < 90;
        return count;
    };
    // The rows are drawn once the list has laid them out, after its own idle time.
    ASSERT_TRUE(YieldUntil([&] { return reddish(1) > 10; }));
    // Good rows show no such pixels.
    EXPECT_EQ(reddish(0), 0);
    EXPECT_EQ(reddish(2), 0);
    qvtest::SaveScreenshot(m_panel, "convert-list-panel");
}

// Under a dark theme (light text on a dark list) a good row's name is drawn in the list's
// light text colour, not in black; a failed row stays red.
TEST_F(PanelTest, AGoodRowIsDrawnInTheListsOwnTextColour)
{
    exListCtrl* list = m_panel->m_list;
    // A dark list with light text: each channel 30 behind, 240 in front.
    list->SetBackgroundColour(wxColour(30, 30, 30));
    list->SetForegroundColour(wxColour(240, 240, 240));
    m_panel->AddFile(File("holiday.mp4", 3 << 20));
    m_panel->AddFile(File("notes.txt"));
    ASSERT_TRUE(qvtest::RedrawNow(list->GetTargetWindow()));
    // Counts the pixels in a row's name cell with all three channels above 180, that is, light
    // text.
    auto light = [&](long row)
    {
        wxRect rect;
        EXPECT_TRUE(list->GetSubItemRect(row, exListCtrl::kSourceColumn, rect));
        const wxImage cell = qvtest::CaptureClientArea(list).GetSubImage(rect);
        int count = 0;
        for (int y = 0; y < cell.GetHeight(); ++y)
            for (int x = 0; x < cell.GetWidth(); ++x)
                count += cell.GetRed(x, y) > 180 && cell.GetGreen(x, y) > 180 &&
                         cell.GetBlue(x, y) > 180;
        return count;
    };
    ASSERT_TRUE(YieldUntil([&] { return light(0) > 10; }))
        << "the good row's name is not drawn in the list's light text";
    // The failed row is red, so its name has no light pixels.
    EXPECT_EQ(light(1), 0);
}
} // namespace
