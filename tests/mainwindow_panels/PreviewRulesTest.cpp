// The player panel's decisions: enabled controls, the file play starts, the snapshot's name
// and which player reports still count.

#include "mainwindow/panels/PreviewRules.h"
#include "tests/support/TestSupport.h"

#include <cstring>

namespace
{
// Zeroes the whole record first, so every field other than the two flags is zero and the cases
// differ only in what those flags say.
MediaFileInfo Record(bool infoValid, bool hasVideo)
{
    MediaFileInfo info;
    std::memset(&info, 0, sizeof info);
    info.infoValid = infoValid;
    info.hasVideo = hasVideo;
    return info;
}

// These have static storage, so the pointers held in the kControls rows stay valid for every
// instantiated case.
MediaFileInfo g_video = Record(true, true);
MediaFileInfo g_audioOnly = Record(true, false);
// Information not valid yet video claimed: the record of a file that has not been probed.
MediaFileInfo g_unprobed = Record(false, true);

struct ControlCase
{
    const char* label;
    PreviewControlInputs in;
    PreviewControlStates out; // stop, play, snapshot, seek bar
};

// The rows expect stop, snapshot and the seek bar only while the second flag is false and there is
// a playing record. Snapshot also needs that playing record to be probed video; PlayingSound shows
// the selection does not count. Play needs an enabled panel and either a selection or a playing
// record. A false first flag turns everything off.
const ControlCase kControls[] = {
    {"NothingAtAll", {true, true, nullptr, nullptr}, {false, false, false, false}},
    {"SelectedOnly", {true, true, &g_video, nullptr}, {false, true, false, false}},
    {"UnprobedSelectionStillOffersPlay",
     {true, true, &g_unprobed, nullptr},
     {false, true, false, false}},
    {"PlayingVideo", {true, false, nullptr, &g_video}, {true, true, true, true}},
    {"PlayingSound", {true, false, &g_video, &g_audioOnly}, {true, true, false, true}},
    {"PlayingUnprobed", {true, false, nullptr, &g_unprobed}, {true, true, false, true}},
    {"PlayingEntryWhileStopped", {true, true, nullptr, &g_video}, {false, true, false, false}},
    {"DisabledPanel", {false, false, &g_video, &g_video}, {false, false, false, false}},
};

class PreviewControlsTest : public testing::TestWithParam<ControlCase>
{
};

TEST_P(PreviewControlsTest, FollowThePlayerAndTheEntries)
{
    EXPECT_EQ(DecidePreviewControls(GetParam().in), GetParam().out);
}

// The label becomes each instance's name, so labels must stay unique and made only of letters,
// digits and underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(States, PreviewControlsTest, testing::ValuesIn(kControls),
                         [](const testing::TestParamInfo<ControlCase>& instance)
                         { return instance.param.label; });

// The playing record is chosen even when there is a selection. A selection is chosen only when its
// information is valid, so an unprobed one yields null, although the control table still offers
// play for it.
TEST(ChooseEntryToPlay, ThePlayingFileWinsThenAProbedSelection)
{
    MediaFileInfo playing = Record(true, true);
    MediaFileInfo selected = Record(true, true);
    MediaFileInfo unprobed = Record(false, true);
    EXPECT_EQ(ChooseEntryToPlay(&playing, &selected), &playing) << "a paused file resumes";
    EXPECT_EQ(ChooseEntryToPlay(&playing, nullptr), &playing);
    EXPECT_EQ(ChooseEntryToPlay(nullptr, &selected), &selected);
    EXPECT_EQ(ChooseEntryToPlay(nullptr, &unprobed), nullptr);
    EXPECT_EQ(ChooseEntryToPlay(nullptr, nullptr), nullptr);
}

struct NameCase
{
    int64_t seconds;
    const char* name;
};

class SnapshotNameTest : public testing::TestWithParam<NameCase>
{
};

TEST_P(SnapshotNameTest, IsTheTimeOfThePicture)
{
    EXPECT_EQ(SnapshotFileName(GetParam().seconds).utf8_string(), GetParam().name);
}

// Hours, minutes and seconds are each padded to two digits. For example 3723 is 1 × 3600 + 2 × 60
// + 3, giving 01h02m03s. The last case shows hours run to three digits rather than being capped or
// wrapped at 99.
INSTANTIATE_TEST_SUITE_P(Times, SnapshotNameTest,
                         testing::Values(NameCase{0, "Quorvex_00h00m00s.jpg"},
                                         NameCase{59, "Quorvex_00h00m59s.jpg"},
                                         NameCase{61, "Quorvex_00h01m01s.jpg"},
                                         NameCase{3723, "Quorvex_01h02m03s.jpg"},
                                         NameCase{3599, "Quorvex_00h59m59s.jpg"},
                                         NameCase{100 * 3600 + 5, "Quorvex_100h00m05s.jpg"}));

// A report counts only when its tag equals the current playback's tag and the third argument is
// true. Tag 3 against 4 is dropped even with the flag set.
TEST(PlayerEvents, CountOnlyForTheCurrentPlaybackOnceStopped)
{
    EXPECT_TRUE(IsCurrentPlayerEvent(4, 4, true));
    EXPECT_FALSE(IsCurrentPlayerEvent(3, 4, true)) << "an earlier playback's report";
    EXPECT_FALSE(IsCurrentPlayerEvent(4, 4, false))
        << "reported after a new playback began under the same tag";
}
} // namespace
