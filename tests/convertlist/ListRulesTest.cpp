// The conversion list's window-free rules: the "listcols" value, the size and duration texts,
// the decoder settings' fields and re-probe, and the loading loop with its progress dialog and
// cancel question answered by recorders.
#include "convertlist/DecoderSettings.h"
#include "convertlist/ListColumnWidths.h"
#include "convertlist/LoadingLoop.h"
#include "convertlist/RowTexts.h"
#include "engine/AppUtils.h"
#include "tests/convertlist/Recorders.h"
#include "tests/support/FakeDecoders.h"
#include "tests/support/TestSupport.h"

#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>
#include <wx/progdlg.h>

namespace
{
using qvtest::Answer;
using qvtest::FakePlugins;

// Times count a million units per second, as the expected texts show: 75 * kSecond reads as
// 00:01:15.
constexpr int64_t kSecond = 1'000'000;

TEST(ColumnWidths, FormatJoinsEveryColumn)
{
    EXPECT_EQ(FormatColumnWidths({20, 116, 70, 80, 70, 66, 60}), "20|116|70|80|70|66|60");
    EXPECT_EQ(FormatColumnWidths({}), "");
}

// Widths are read for seven columns: an empty or non-numeric piece reads as 0, pieces past the
// seventh are dropped, a negative piece is skipped but still uses up its column index (-5|40|-1|7
// keeps column 1 at 40 and column 3 at 7), a trailing empty piece gives nothing, and a value too
// large for an int is clamped to 2147483647.
TEST(ColumnWidths, ExtraAndNegativePiecesAreIgnored)
{
    struct Case
    {
        const char* value;
        std::vector<ColumnWidth> widths;
    };
    const Case cases[] = {
        {"20|116|70|80|70|66|60", {{0, 20}, {1, 116}, {2, 70}, {3, 80}, {4, 70}, {5, 66}, {6, 60}}},
        {"30||90", {{0, 30}, {1, 0}, {2, 90}}},
        {"30|x|90", {{0, 30}, {1, 0}, {2, 90}}},
        {"1|2|3|4|5|6|7|8|9|10", {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 7}}},
        {"-5|40|-1|7", {{1, 40}, {3, 7}}},
        {"30|", {{0, 30}}},
        {"99999999999|12", {{0, 2147483647}, {1, 12}}},
        {"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseColumnWidths(c.value, 7), c.widths) << c.value;
}

// Units step by 1024 and stop at TB, so 2048 TB is still written in TB; 1536 is 1.5 times 1024.
TEST(RowTexts, SizesInStepsOf1024WithOneDecimal)
{
    EXPECT_EQ(HumanReadableSize(1), "1 B");
    EXPECT_EQ(HumanReadableSize(1023), "1023 B");
    EXPECT_EQ(HumanReadableSize(1024), "1.0 kB");
    EXPECT_EQ(HumanReadableSize(1536), "1.5 kB");
    EXPECT_EQ(HumanReadableSize(5ull << 20), "5.0 MB");
    EXPECT_EQ(HumanReadableSize(3ull << 30), "3.0 GB");
    EXPECT_EQ(HumanReadableSize(7ull << 40), "7.0 TB");
    EXPECT_EQ(HumanReadableSize(2048ull << 40), "2048.0 TB");

    const qvtest::TempDir dir;
    qvtest::WriteBytes(dir / "empty", "");
    qvtest::WriteBytes(dir / "some", std::string(3000, 'x'));
    // An empty file and a missing one give the same text; 3000 bytes is 2.93 kB, shown with one
    // decimal as 2.9 kB.
    EXPECT_EQ(FileSizeText(qvtest::Wx(dir / "empty")), "Not available");
    EXPECT_EQ(FileSizeText(qvtest::Wx(dir / "missing")), "Not available");
    EXPECT_EQ(FileSizeText(qvtest::Wx(dir / "some")), "2.9 kB");
}

TEST(RowTexts, DurationColumnShowsTheLengthOrTheRange)
{
    struct Case
    {
        int64_t start, end, duration;
        const char* text;
    };
    // A start at or below zero shows the length alone when the end matches the duration to the
    // second (75.4 s against 75.9 s both read 00:01:15); a later start, an earlier end, or an open
    // end (MM_TIME_NONE) shows the range, the open end as N/A.
    const Case cases[] = {
        {0, 75 * kSecond + 400000, 75 * kSecond + 900000, "00:01:15"},
        {-3, 75 * kSecond, 75 * kSecond, "00:01:15"},
        {5 * kSecond, 75 * kSecond, 75 * kSecond, "00:00:05<=>00:01:15"},
        {0, 60 * kSecond, 75 * kSecond, "00:00:00<=>00:01:00"},
        {0, MM_TIME_NONE, 75 * kSecond, "00:00:00<=>N/A"},
        {10 * kSecond, MM_TIME_NONE, 75 * kSecond, "00:00:10<=>N/A"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DurationColumnText(c.start, c.end, c.duration), c.text) << c.text;
}

TEST(DecoderSettingsFields, ShowWholeSecondsAndTheOpenEnd)
{
    // An open end is written as 99:99:99, and fractions of a second are dropped: 5.999999 s reads
    // 00:00:05, and 3661 s reads as one hour, one minute and one second.
    const RangeTexts open = RangeFieldTexts(0, MM_TIME_NONE);
    EXPECT_EQ(open.from, "00:00:00");
    EXPECT_EQ(open.to, "99:99:99");
    const RangeTexts range = RangeFieldTexts(5 * kSecond + 999999, 3661 * kSecond);
    EXPECT_EQ(range.from, "00:00:05");
    EXPECT_EQ(range.to, "01:01:01");
}

TEST(DecoderSettingsFields, UntouchedTimesKeepTheirExactValue)
{
    const int64_t start = 2 * kSecond + 345678;
    const int64_t end = 10 * kSecond + 980000;
    struct Case
    {
        const char* from;
        const char* to;
        int64_t storedEnd;
        int64_t start;
        int64_t end;
    };
    // Text that still reads as the stored value, in either hh:mm:ss or plain seconds, keeps the
    // exact stored time (2.345678 s rather than 2 s); changed text gives whole seconds; 99:99:99
    // reopens the end; unreadable text gives 0 for both; a start past the end is left as typed,
    // not swapped.
    const Case cases[] = {
        {"00:00:02", "00:00:10", end, start, end},
        {"2", "10", end, start, end},
        {"00:00:03", "00:00:09", end, 3 * kSecond, 9 * kSecond},
        {"00:00:02", "99:99:99", end, start, MM_TIME_NONE},
        {"00:00:02", "00:00:10", MM_TIME_NONE, start, 10 * kSecond},
        {"later", "soon", end, 0, 0},
        {"00:00:20", "00:00:04", end, 20 * kSecond, 4 * kSecond},
    };
    for (const Case& c : cases)
    {
        const MediaRange range = ReadRangeTexts(c.from, c.to, start, c.storedEnd);
        EXPECT_EQ(range.start, c.start) << c.from << " " << c.to;
        EXPECT_EQ(range.end, c.end) << c.from << " " << c.to;
    }
}

class ReprobeTest : public testing::Test
{
protected:
    // A record for one fixed source path, handed the decoder entry under test.
    MediaFileInfo Record(CPluginEntry* decoder)
    {
        MediaFileInfo record;
        record.srcPath[0] = L'\0';
        record.Reset();
        record.SetSourcePath(L"/media/clip.avi");
        record.decoder = decoder;
        return record;
    }

    FakePlugins m_plugins;
};

TEST_F(ReprobeTest, TheChosenRangeStaysWhereItLiesInsideTheNewProbe)
{
    // The probe reports a 60-second clip whose end is 60 s.
    qvtest::FakeDecoder& decoder = m_plugins.AddDecoder("B", "avi=1", Answer::Accept);
    decoder.duration = 60 * kSecond;
    decoder.end = 60 * kSecond;
    struct Case
    {
        bool keepChosen;
        MediaRange chosen;
        int64_t start, end;
    };
    // A chosen range inside the probe is kept; an open chosen end takes the probe's end; a range
    // lying past the clip (70 to 90 s) and a call that does not keep the choice both fall back to
    // the whole probe, 0 to 60 s.
    const Case cases[] = {
        {true, {5 * kSecond, 20 * kSecond}, 5 * kSecond, 20 * kSecond},
        {true, {5 * kSecond, MM_TIME_NONE}, 5 * kSecond, 60 * kSecond},
        {true, {70 * kSecond, 90 * kSecond}, 0, 60 * kSecond},
        {false, {5 * kSecond, 20 * kSecond}, 0, 60 * kSecond},
    };
    for (const Case& c : cases)
    {
        MediaFileInfo record = Record(m_plugins.Entry("B"));
        // Stale error text is planted so a Ready result can be checked against it.
        record.errorText[0] = L'x';
        ASSERT_EQ(ReprobeRecord(record, c.keepChosen, c.chosen), ReprobeResult::Ready);
        EXPECT_EQ(record.rangeStart, c.start);
        EXPECT_EQ(record.rangeEnd, c.end);
        EXPECT_EQ(record.infoValid, 1);
        EXPECT_EQ(record.decoder, m_plugins.Entry("B"));
    }
    // A probe that leaves the end open keeps it open.
    decoder.end = MM_TIME_NONE;
    MediaFileInfo record = Record(m_plugins.Entry("B"));
    ASSERT_EQ(ReprobeRecord(record, true, {3 * kSecond, 20 * kSecond}), ReprobeResult::Ready);
    EXPECT_EQ(record.rangeStart, 3 * kSecond);
    EXPECT_EQ(record.rangeEnd, MM_TIME_NONE);
}

TEST_F(ReprobeTest, ADecoderThatCannotReadTheFileLeavesAFailedRecord)
{
    m_plugins.AddDecoder("refuses", "avi=1", Answer::Refuse);
    m_plugins.AddDecoder("refuses but marks", "avi=1", Answer::RefuseMarkedValid);
    m_plugins.AddDecoder("throws", "avi=1", Answer::Throw);
    CPluginEntry* notADecoder = m_plugins.AddNotADecoder("no source", "avi=1");
    // Refusing, refusing while marking itself valid, throwing, not being a decoder, and having no
    // decoder at all each end the same way.
    for (CPluginEntry* entry :
         {m_plugins.Entry("refuses"), m_plugins.Entry("refuses but marks"),
          m_plugins.Entry("throws"), notADecoder, static_cast<CPluginEntry*>(nullptr)})
    {
        MediaFileInfo record = Record(entry);
        // Marked valid beforehand so the test shows the failed probe clears it.
        record.infoValid = 1;
        ASSERT_EQ(ReprobeRecord(record, true, {}), ReprobeResult::Failed);
        EXPECT_EQ(record.infoValid, 0);
        EXPECT_EQ(record.failed, 1);
        EXPECT_EQ(wxString(record.errorText), "Unknown Format");
        EXPECT_EQ(wxString(record.srcPath), "/media/clip.avi");
        EXPECT_EQ(record.decoder, entry);
        EXPECT_EQ(record.duration, 0);
    }
    // A decoder that says why it refused leaves that reason in place of "Unknown Format".
    m_plugins.AddDecoder("says why", "avi=1", Answer::RefuseWithReason);
    MediaFileInfo record = Record(m_plugins.Entry("says why"));
    // Stale text is planted so the decoder's own reason can be seen replacing it.
    record.SetErrorText(L"left from before");
    ASSERT_EQ(ReprobeRecord(record, true, {}), ReprobeResult::Failed);
    EXPECT_EQ(record.infoValid, 0);
    EXPECT_EQ(record.failed, 1);
    EXPECT_EQ(wxString(record.errorText), "says why cannot read it");
    EXPECT_EQ(wxString(record.srcPath), "/media/clip.avi");
    // Every decoder asked was closed and reset again, the thrower too.
    const std::vector<std::string> log = m_plugins.log.Lines();
    for (const char* name : {"refuses", "refuses but marks", "throws"})
    {
        EXPECT_NE(std::find(log.begin(), log.end(), std::string(name) + " Close"), log.end());
        EXPECT_NE(std::find(log.begin(), log.end(), std::string(name) + " Reset"), log.end());
    }
}

TEST(DecoderChoices, EveryDecoderInLoadOrderByEntry)
{
    FakePlugins plugins;
    plugins.AddDecoder("Same", "avi=1", Answer::Accept);
    plugins.AddNotADecoder("Other", "mp4=1");
    plugins.AddDecoder("Same", "mkv=1", Answer::Accept);
    auto* muxerOnly = new CPluginEntry("/plugins/m/plugin.config");
    CPluginManager::Instance()->m_plugins.emplace_back(muxerOnly);

    // Of the four entries, the three made through FakePlugins come back in load order, including
    // the one added with AddNotADecoder; the bare entry built from its config path alone is left
    // out.
    const std::vector<CPluginEntry*> choices = DecoderChoices(*CPluginManager::Instance());
    const auto& all = CPluginManager::Instance()->m_plugins;
    ASSERT_EQ(choices.size(), 3u);
    EXPECT_EQ(choices[0], all[0].get());
    EXPECT_EQ(choices[1], all[1].get());
    EXPECT_EQ(choices[2], all[2].get());
    // Two plug-ins of one name stay apart.
    EXPECT_EQ(ChoiceIndex(choices, all[2].get()), 2);
    EXPECT_EQ(ChoiceIndex(choices, muxerOnly), -1);
    EXPECT_EQ(ChoiceIndex(choices, nullptr), -1);
}

TEST(LoadingLoop, ClassifiesPathsByTheirExtensionLowerCased)
{
    // Only the last extension counts, in any case: .mlt.mp4 is media, a name without a dot is
    // media, and a trailing slash or empty path is skipped.
    EXPECT_EQ(ClassifyLoadPath("/a/list.mlt"), LoadPathKind::ListFile);
    EXPECT_EQ(ClassifyLoadPath("/a/LIST.MLT"), LoadPathKind::ListFile);
    EXPECT_EQ(ClassifyLoadPath("/a/list.mlt.mp4"), LoadPathKind::MediaFile);
    EXPECT_EQ(ClassifyLoadPath("/a/mlt"), LoadPathKind::MediaFile);
    EXPECT_EQ(ClassifyLoadPath("/a/"), LoadPathKind::Skip);
    EXPECT_EQ(ClassifyLoadPath(""), LoadPathKind::Skip);
}

// Made-up paths under /media; the loader callbacks in these tests never open them.
wxArrayString Paths(int count)
{
    wxArrayString paths;
    for (int i = 0; i < count; ++i)
        paths.Add(wxString::Format("/media/file%d.mp4", i));
    return paths;
}

// A clock that moves on by the given step each time it is read.
std::function<std::chrono::steady_clock::time_point()> SteppingClock(std::chrono::milliseconds step)
{
    // Held through a shared pointer so every copy of the returned function moves one clock; the
    // first read returns the epoch plus one step.
    auto time = std::make_shared<std::chrono::steady_clock::time_point>();
    return [time, step]
    {
        *time += step;
        return *time;
    };
}

TEST(LoadingLoop, UpdatesBeforeEachFileAndNeverReachesTheMaximum)
{
    qvtest::ProgressRecorder progress;
    qvtest::MessageRecorder messages;
    std::vector<std::string> loaded;
    LoadingLoopOptions options;
    // Each read moves on by a whole update interval, so every file is due an update.
    options.now = SteppingClock(kLoadingUpdateInterval);
    const size_t count = RunLoadingLoop(
        Paths(5), [&](const wxString& path) { loaded.push_back(path.utf8_string()); }, options);
    EXPECT_EQ(count, 5u);
    EXPECT_EQ(loaded.size(), 5u);
    ASSERT_EQ(progress.dialogs.size(), 1u);
    const qvtest::ProgressRecord& dialog = *progress.dialogs[0];
    EXPECT_EQ(dialog.title, "Quorvex");
    EXPECT_EQ(dialog.message, "Loading media files (1/5)...");
    EXPECT_EQ(dialog.maximum, 5);
    EXPECT_EQ(dialog.style, wxPD_CAN_ABORT | wxPD_APP_MODAL | wxPD_AUTO_HIDE | wxPD_ELAPSED_TIME |
                                wxPD_ESTIMATED_TIME | wxPD_SMOOTH | wxPD_REMAINING_TIME);
    // Progress runs 0 to 4 against a maximum of 5, one below the maximum, which with
    // wxPD_AUTO_HIDE would hide the dialog; each update is preceded by a focus call, and a final
    // focus comes before the dialog goes.
    EXPECT_EQ(dialog.calls,
              (std::vector<std::string>{"focus", "update 0 Loading media files (1/5)...", "focus",
                                        "update 1 Loading media files (2/5)...", "focus",
                                        "update 2 Loading media files (3/5)...", "focus",
                                        "update 3 Loading media files (4/5)...", "focus",
                                        "update 4 Loading media files (5/5)...", "focus", "gone"}));
    EXPECT_TRUE(messages.Messages().empty());
}

TEST(LoadingLoop, QuickFilesUpdateTheDialogOnlyAsOftenAsItHelps)
{
    qvtest::ProgressRecorder progress;
    LoadingLoopOptions options;
    options.focusFirst = false;
    // Ten files loaded within one update interval, then two more after it.
    auto time = std::make_shared<std::chrono::steady_clock::time_point>();
    // The clock stands still until the tenth file's load moves it on by one interval.
    options.now = [time] { return *time; };
    int loaded = 0;
    RunLoadingLoop(
        Paths(13),
        [&](const wxString&)
        {
            if (++loaded == 10)
                *time += kLoadingUpdateInterval;
        },
        options);
    EXPECT_EQ(loaded, 13);
    std::vector<std::string> updates;
    for (const std::string& call : progress.dialogs[0]->calls)
    {
        // Keeps only the calls that start with "update".
        if (call.rfind("update", 0) == 0)
            updates.push_back(call);
    }
    // The first file, the first after the interval, and the last.
    EXPECT_EQ(updates, (std::vector<std::string>{"update 0 Loading media files (1/13)...",
                                                 "update 10 Loading media files (11/13)...",
                                                 "update 12 Loading media files (13/13)..."}));
}

TEST(LoadingLoop, NoPathsNoDialog)
{
    qvtest::ProgressRecorder progress;
    // Without paths no dialog opens and the loader is never called.
    EXPECT_EQ(RunLoadingLoop(wxArrayString(), [](const wxString&) { FAIL(); }, {}), 0u);
    EXPECT_TRUE(progress.dialogs.empty());
}

// A stop (the program asked to end) comes while the dialog is updated: the file about to be
// loaded is not, and nobody is asked whether to cancel.
TEST(LoadingLoop, AStopEndsTheLoopBeforeTheNextFileWithoutAQuestion)
{
    // The stop is checked before each file, so stopAfter files are loaded; with 5 the stop comes
    // only after the last, and the dialog is still closed each time.
    for (const size_t stopAfter : {size_t{0}, size_t{3}, size_t{5}})
    {
        qvtest::ProgressRecorder progress;
        qvtest::MessageRecorder messages;
        size_t loaded = 0;
        LoadingLoopOptions options;
        options.now = SteppingClock(kLoadingUpdateInterval);
        // Reads loaded by reference, so it turns true once stopAfter files are done.
        options.stopped = [&] { return loaded == stopAfter; };
        const size_t count = RunLoadingLoop(
            Paths(5), [&](const wxString&) { ++loaded; }, options);
        EXPECT_EQ(count, stopAfter) << stopAfter;
        EXPECT_EQ(loaded, stopAfter) << stopAfter;
        EXPECT_TRUE(messages.Messages().empty()) << stopAfter;
        ASSERT_EQ(progress.dialogs.size(), 1u);
        EXPECT_EQ(progress.dialogs[0]->calls.back(), "gone");
    }
}

TEST(LoadingLoop, CancelIsConfirmedOrTakenBack)
{
    struct Case
    {
        int answer;
        size_t loaded;
    };
    // Yes ends the loop with the two files before the cancel loaded; No resumes the dialog and all
    // four load.
    for (const Case c : {Case{wxYES, 2}, Case{wxNO, 4}})
    {
        qvtest::ProgressRecorder progress;
        // The recorder reports Cancel at the update for file index 2.
        progress.cancelAt = {2};
        // Only compared, never shown: the dialog's window as its port gives it.
        wxWindow* const dialogWindow = reinterpret_cast<wxWindow*>(&progress);
        progress.window = dialogWindow;
        qvtest::MessageRecorder messages;
        messages.answers = {c.answer};
        std::vector<std::string> loaded;
        IProgressDialog* current = nullptr;
        LoadingLoopOptions options;
        options.focusFirst = false;
        // The loop publishes its open dialog here while files load and clears it afterwards, which
        // the loader checks at each file and the test checks at the end.
        options.current = &current;
        options.now = SteppingClock(kLoadingUpdateInterval);
        const size_t count = RunLoadingLoop(
            Paths(4),
            [&](const wxString& path)
            {
                EXPECT_NE(current, nullptr);
                loaded.push_back(path.utf8_string());
            },
            options);
        EXPECT_EQ(current, nullptr);
        EXPECT_EQ(count, c.loaded);
        EXPECT_EQ(loaded.size(), c.loaded);
        const std::vector<UserMessage> asked = messages.Messages();
        ASSERT_EQ(asked.size(), 1u);
        const UserMessage& question = asked[0];
        EXPECT_EQ(question.text, "Do you want to cancel?");
        EXPECT_EQ(question.caption, "Loading media files...");
        EXPECT_EQ(question.style, wxYES_NO | wxICON_QUESTION);
        // The question belongs to the progress dialog, so it opens above it.
        EXPECT_EQ(question.parent, dialogWindow);
        const auto& calls = progress.dialogs[0]->calls;
        const bool resumed = std::find(calls.begin(), calls.end(), "resume") != calls.end();
        EXPECT_EQ(resumed, c.answer == wxNO);
        // The file at which Cancel was pressed is loaded after a No.
        if (c.answer == wxNO)
        {
            EXPECT_EQ(loaded[2], "/media/file2.mp4");
        }
        // Cancelling happened later, so the first update is untouched.
        EXPECT_EQ(calls.front(), "update 0 Loading media files (1/4)...");
    }
}
} // namespace
