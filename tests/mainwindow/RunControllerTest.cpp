// The run both main windows share, without a window, once for each edition: a recording view,
// a list that behaves as the conversion list does (its notices handed to a manually pumped GUI
// thread) and an idle converter. What is checked: the start's checks and the boxes that say
// why a start is refused, a start that counts as busy from its acceptance, starts refused
// while one is under way, starts that throw, run notices from other threads, the failed-file
// box, closing (the exit question, a close that waits for the start in flight) and a shut-down
// that runs once.

#include "mainwindow/shared/RunController.h"
#include "engine/GuiDispatcher.h"
#include "engine/MMConverter.h"
#include "engine/ManualGuiDispatcher.h"
#include "engine/ParameterManager.h"
#include "tests/support/MessageRecorder.h"
#include "tests/support/StartGate.h"
#include "tests/support/TestSupport.h"
#include "tests/support/ThrowingParameters.h"

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace
{
using qvtest::StartGate;
using qvtest::ThrowingParameters;

struct EditionCase
{
    const char* name;
    bool express;
};

const EditionCase kEditions[] = {{"Full", false}, {"Express", true}};

std::string EditionName(const testing::TestParamInfo<EditionCase>& info)
{
    return info.param.name;
}

// Each edition's identifiers of the three start/stop commands.
CommandTable StartStopIds(bool express)
{
    return {{Command::StartStop, express ? 17 : 26},
            {Command::Start, express ? 18 : 27},
            {Command::Stop, express ? 19 : 28}};
}

// Records how the run shows; every call must come on the GUI thread.
class RecordingView final : public IRunView
{
public:
    void ShowStartStopLook(bool running) override
    {
        Called();
        look = running;
        startStopEnabled = true;
    }
    void EnableStartStop(bool enable) override
    {
        Called();
        startStopEnabled = enable;
    }
    void ShowRunState(bool converting) override
    {
        Called();
        state = RunStateText(converting);
    }
    void EnableRunControls(bool enable) override
    {
        Called();
        runControlsEnabled = enable;
    }
    void StopPreview() override
    {
        Called();
        ++previewStops;
    }
    void FocusList() override
    {
        Called();
        ++focused;
    }
    bool HasOutputFolder() override
    {
        Called();
        return hasFolder;
    }
    void PointToOutputFolder() override
    {
        Called();
        ++pointedToFolder;
    }
    std::string UnreadableProfile() override
    {
        Called();
        return unreadable;
    }
    IMMAVParameter* ReadStartParameters(std::string& unreadableNow) override
    {
        Called();
        ++reads;
        if (!giveParameters)
        {
            unreadableNow = unreadableAtRead;
            return nullptr;
        }
        params.m_converting = 1;
        return &params;
    }
    bool ShowBox(const RunMessage& message) override
    {
        Called();
        boxes.push_back(message);
        if (answers.empty())
            return false;
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }

    std::vector<std::string> BoxTexts() const
    {
        std::vector<std::string> texts;
        for (const RunMessage& box : boxes)
            texts.push_back(box.text);
        return texts;
    }

    const std::thread::id gui = std::this_thread::get_id();
    std::atomic<bool> offTheGuiThread{false};
    std::optional<bool> look;
    bool startStopEnabled = true;
    bool runControlsEnabled = true;
    std::string state = RunStateText(false);
    int previewStops = 0;
    int focused = 0;
    int pointedToFolder = 0;
    int reads = 0;
    bool hasFolder = true;
    std::string unreadable;
    bool giveParameters = true;
    std::string unreadableAtRead;
    CParameterManager params;
    std::vector<RunMessage> boxes;
    std::deque<bool> answers;

private:
    void Called()
    {
        if (std::this_thread::get_id() != gui)
            offTheGuiThread = true;
    }
};

// The conversion list as the run meets it: its start on the start/stop thread tells the run
// it is starting and asks the set for merge mode as the list's queue does; its notices of a
// chain running and of the run's end come on the GUI thread.
class FakeList final : public IRunList
{
public:
    ConvertRunState State() const override
    {
        ConvertRunState state;
        state.busy = busy;
        state.starting = starting;
        state.stopping = stopping;
        return state;
    }
    bool IsHeld() const override { return held; }
    StartRows RowsForStart() const override { return rows; }
    void HoldForStart(bool hold) override { held = hold; }
    int StartConvert(IMMAVParameter* params) override
    {
        ++starts;
        startedWith = params;
        if (findsNothing)
            return -1;
        starting = true;
        stopping = false;
        run->OnConvertStarting();
        busy = true;
        params->GetMerge();
        if (refuses)
        {
            // A chain that cannot be built ends the run before the start returns.
            Finish(MM_CONVERT_FAILED);
            return -1;
        }
        return 0;
    }
    int StopConvert() override
    {
        ++stops;
        if (!busy)
            return 0;
        starting = false;
        stopping = true;
        run->OnConvertStopping();
        Finish(MM_CONVERT_CANCELLED);
        return 0;
    }

    // The first file's chain runs.
    void ReportStarted()
    {
        PostToGui(
            [this]
            {
                starting = false;
                run->OnConvertStarted();
            });
    }
    // The run ends with this result and record.
    void Finish(int result, const MediaFileInfo* record = nullptr)
    {
        PostToGui(
            [this, result, record]
            {
                busy = false;
                starting = false;
                stopping = false;
                run->OnConvertStopped(result, record);
            });
    }

    CRunController* run = nullptr;
    std::atomic<bool> busy{false};
    std::atomic<bool> starting{false};
    std::atomic<bool> stopping{false};
    std::atomic<bool> held{false};
    StartRows rows = StartRows::Ready;
    bool findsNothing = false;
    bool refuses = false;
    std::atomic<int> starts{0};
    std::atomic<int> stops{0};
    std::atomic<IMMAVParameter*> startedWith{nullptr};
};

// A controller of either edition over the recording view and the list.
class RunFixture : public testing::Test
{
protected:
    explicit RunFixture(bool express)
        : m_express(express), m_previous(SetGuiDispatcher(&m_gui)),
          m_run(express ? ExpressRunEdition(StartStopIds(true))
                        : FullRunEdition(StartStopIds(false)),
                m_view, m_converter, ForwardedSteps())
    {
        m_list.run = &m_run;
        m_run.SetList(&m_list);
    }
    ~RunFixture() override
    {
        m_gate.Release();
        m_run.ShutDown();
        m_gui.Pump();
        SetGuiDispatcher(m_previous);
    }

    // The controller's start steps call whatever the test put here when it calls them.
    RunStartSteps ForwardedSteps()
    {
        return RunStartSteps{[this](IMMAVParameter& filled)
                             { return m_wrapParameters ? m_wrapParameters(filled) : &filled; },
                             [this]
                             {
                                 if (m_beforeListStart)
                                     m_beforeListStart();
                             }};
    }

    bool Express() const { return m_express; }
    int Id(::Command command) const { return IdForCommand(StartStopIds(Express()), command); }
    bool Command(::Command command) { return m_run.OnStartStopCommand(Id(command)); }

    // Waits for the request's thread (which never waits for the GUI thread), then runs what
    // it handed over.
    void FinishRequests()
    {
        m_run.GetStartStopControl().WaitIdle();
        m_gui.Pump();
    }
    // A start accepted, its list running a file.
    void StartRunning()
    {
        ASSERT_TRUE(Command(Command::Start));
        FinishRequests();
        ASSERT_TRUE(m_list.busy);
        m_list.ReportStarted();
        m_gui.Pump();
        ASSERT_EQ(m_view.look, std::optional<bool>(true));
    }
    bool StartEnabled() const
    {
        ListCommandState state = m_run.RunState();
        state.rows = 1;
        return IsListCommandEnabled(Command::Start, state);
    }

    const bool m_express;
    CManualGuiDispatcher m_gui;
    IGuiDispatcher* m_previous;
    qvtest::MessageRecorder m_messages;
    RecordingView m_view;
    FakeList m_list;
    CMMConverter m_converter;
    StartGate m_gate;
    // Set by a test before the start it is meant for, while no start is under way.
    std::function<IMMAVParameter*(IMMAVParameter& filled)> m_wrapParameters;
    std::function<void()> m_beforeListStart;
    CRunController m_run;
};

class RunControllerTest : public RunFixture, public testing::WithParamInterface<EditionCase>
{
protected:
    RunControllerTest() : RunFixture(GetParam().express) {}
};

INSTANTIATE_TEST_SUITE_P(Editions, RunControllerTest, testing::ValuesIn(kEditions), EditionName);

// From the moment a start is accepted the list's rows are held, the controls a run locks are
// disabled and the player has let go of the set, not only once the first file's chain runs;
// all of it ends with the run.
TEST_P(RunControllerTest, AnAcceptedStartCountsAsBusyUntilTheRunEnds)
{
    m_beforeListStart = m_gate.Hold();
    ASSERT_TRUE(Command(Command::Start));
    EXPECT_TRUE(m_list.held);
    EXPECT_FALSE(m_view.runControlsEnabled);
    EXPECT_FALSE(m_view.startStopEnabled);
    EXPECT_EQ(m_view.previewStops, 1);
    EXPECT_TRUE(m_run.IsRunActive());
    EXPECT_FALSE(StartEnabled());

    m_gate.WaitUntilEntered();
    // The converter holds the set, the list has not been asked yet.
    EXPECT_EQ(m_list.starts, 0);
    EXPECT_TRUE(m_list.held);
    EXPECT_FALSE(m_view.runControlsEnabled);
    EXPECT_EQ(m_view.params.m_converting, 1);

    m_gate.Release();
    FinishRequests();
    ASSERT_TRUE(m_list.busy);
    m_list.ReportStarted();
    m_gui.Pump();
    EXPECT_EQ(m_view.look, std::optional<bool>(true));
    EXPECT_EQ(m_view.state, "Converting...");
    EXPECT_TRUE(m_view.startStopEnabled);
    EXPECT_FALSE(m_view.runControlsEnabled);
    EXPECT_TRUE(m_list.held);

    ASSERT_TRUE(Command(Command::Stop));
    EXPECT_FALSE(m_view.startStopEnabled);
    FinishRequests();
    EXPECT_FALSE(m_list.held);
    EXPECT_EQ(m_list.stops, 1);
    EXPECT_EQ(m_view.look, std::optional<bool>(false));
    EXPECT_EQ(m_view.state, "Ready");
    EXPECT_TRUE(m_view.runControlsEnabled);
    EXPECT_TRUE(m_view.startStopEnabled);
    EXPECT_FALSE(m_run.IsRunActive());
    EXPECT_TRUE(StartEnabled());
    EXPECT_FALSE(m_view.offTheGuiThread);
}

// A start the list does not take (it found nothing, or its file's chain could not be built)
// gives back all it held.
TEST_P(RunControllerTest, AStartTheListDoesNotTakeGivesEverythingBack)
{
    for (const bool refuses : {false, true})
    {
        SCOPED_TRACE(refuses ? "the chain could not be built" : "the list found nothing");
        m_list.findsNothing = !refuses;
        m_list.refuses = refuses;
        ASSERT_TRUE(Command(Command::Start));
        FinishRequests();
        EXPECT_FALSE(m_list.held);
        EXPECT_FALSE(m_list.busy);
        EXPECT_FALSE(m_run.GetStartStopControl().IsStarting());
        EXPECT_TRUE(m_view.runControlsEnabled);
        EXPECT_TRUE(m_view.startStopEnabled);
        EXPECT_EQ(m_view.look, std::optional<bool>(false));
        EXPECT_TRUE(StartEnabled());
    }
    EXPECT_EQ(m_list.starts, 2);
}

// While a start is under way or a run goes on, another start is refused before the parameter
// set is asked for (and so refilled).
TEST_P(RunControllerTest, StartRefusedWhileOneIsUnderWayOrRunning)
{
    m_beforeListStart = m_gate.Hold();
    ASSERT_TRUE(Command(Command::Start));
    EXPECT_FALSE(Command(Command::Start));
    EXPECT_FALSE(Command(Command::StartStop));
    EXPECT_EQ(m_view.reads, 1);
    m_gate.Release();
    FinishRequests();
    ASSERT_TRUE(m_list.busy);
    m_list.ReportStarted();
    m_gui.Pump();

    EXPECT_FALSE(Command(Command::Start));
    EXPECT_EQ(m_view.reads, 1);
    EXPECT_EQ(m_run.GetStartStopControl().RequestsUnderWay(), 0);
    EXPECT_EQ(m_list.starts, 1);
    EXPECT_TRUE(m_list.busy);
    // The button stops a busy list.
    ASSERT_TRUE(Command(Command::StartStop));
    FinishRequests();
    EXPECT_EQ(m_list.stops, 1);
    EXPECT_FALSE(m_list.busy);
}

class ThrowingStartTest
    : public RunFixture,
      public testing::WithParamInterface<std::tuple<EditionCase, ThrowingParameters::Throw>>
{
protected:
    ThrowingStartTest() : RunFixture(std::get<0>(GetParam()).express) {}
};

// Whether the start routine throws before or after the list began its run, the run is not
// left half-started and the window can start again.
TEST_P(ThrowingStartTest, StartThatThrowsLeavesTheWindowAbleToStart)
{
    const ThrowingParameters::Throw where = std::get<1>(GetParam());
    std::unique_ptr<ThrowingParameters> throwing;
    m_wrapParameters = [&](IMMAVParameter& filled)
    {
        throwing = std::make_unique<ThrowingParameters>(filled, where);
        return throwing.get();
    };
    ASSERT_TRUE(Command(Command::Start));
    FinishRequests();
    EXPECT_FALSE(m_list.held) << "the list stayed held";
    EXPECT_FALSE(m_list.busy) << "the list stayed busy";
    EXPECT_EQ(m_list.starts, where == ThrowingParameters::Throw::InsideTheList ? 1 : 0);
    EXPECT_FALSE(m_list.starting);
    EXPECT_FALSE(m_list.stopping);
    EXPECT_FALSE(m_run.GetStartStopControl().IsStarting());
    EXPECT_EQ(m_view.look, std::optional<bool>(false));
    EXPECT_TRUE(m_view.runControlsEnabled);
    EXPECT_TRUE(StartEnabled());

    m_wrapParameters = {};
    StartRunning();
    EXPECT_EQ(m_list.startedWith.load(), &m_view.params);
}

INSTANTIATE_TEST_SUITE_P(
    Places, ThrowingStartTest, testing::Combine(testing::ValuesIn(kEditions), qvtest::kThrowPlaces),
    [](const testing::TestParamInfo<std::tuple<EditionCase, ThrowingParameters::Throw>>& instance)
    {
        return std::string(std::get<0>(instance.param).name) +
               (std::get<1>(instance.param) == ThrowingParameters::Throw::BeforeTheList
                    ? "BeforeTheList"
                    : "InsideTheList");
    });

// The list reports a run's start and end from the threads that learn of them; the view
// changes on the GUI thread only, when the handed-over change runs.
TEST_P(RunControllerTest, RunNoticesFromAnotherThreadChangeTheViewOnTheGuiThread)
{
    const struct
    {
        std::function<void()> notice;
        bool running;
        bool controlsEnabled;
    } notices[] = {
        {[&] { m_run.OnConvertStarted(); }, true, false},
        {[&] { m_run.OnConvertStopped(MM_CONVERT_DONE, nullptr); }, false, true},
    };
    for (const auto& notice : notices)
    {
        const std::optional<bool> before = m_view.look;
        std::thread(notice.notice).join();
        EXPECT_EQ(m_view.look, before) << "changed on the reporting thread";
        m_gui.Pump();
        EXPECT_EQ(m_view.look, std::optional<bool>(notice.running));
        EXPECT_EQ(m_view.runControlsEnabled, notice.controlsEnabled);
    }
    std::thread([&] { m_run.OnConvertStarting(); }).join();
    EXPECT_TRUE(m_view.startStopEnabled);
    m_gui.Pump();
    EXPECT_FALSE(m_view.startStopEnabled);
    EXPECT_FALSE(m_view.offTheGuiThread);
}

// Only the Express edition shows a failed file's text in a box when the run ends; a stop by
// the user or a finished list shows none.
TEST_P(RunControllerTest, OnlyAFailedFileShowsABoxWithItsText)
{
    MediaFileInfo failed{};
    failed.failed = 1;
    failed.SetErrorText(L"Can't open the output file");
    const struct
    {
        int result;
        const MediaFileInfo* record;
        bool box;
    } table[] = {{-1, &failed, true}, {1, &failed, false}, {0, nullptr, false}};
    for (const auto& row : table)
    {
        SCOPED_TRACE(row.result);
        m_view.boxes.clear();
        m_run.OnConvertStopped(row.result, row.record);
        ASSERT_EQ(m_view.boxes.size(), row.box && Express() ? 1u : 0u);
        if (!m_view.boxes.empty())
        {
            const RunMessage& box = m_view.boxes[0];
            EXPECT_EQ(box.text, "Can't open the output file");
            EXPECT_EQ(box.caption, "Quorvex Express");
            EXPECT_EQ(box.icon, RunMessage::Icon::Error);
            EXPECT_FALSE(box.question);
            EXPECT_FALSE(box.owned);
        }
        EXPECT_EQ(m_view.look, std::optional<bool>(false));
    }
}

// A start that would find nothing to convert says why, and starts nothing.
TEST_P(RunControllerTest, NothingToConvertSaysWhy)
{
    const struct
    {
        StartRows rows;
        const char* text;
    } table[] = {
        {StartRows::Empty, "There are no media files to convert. Please add media files first."},
        {StartRows::NoneTicked,
         "No media file is checked. Please check the media files to convert."},
        {StartRows::OnlyUnreadable, "None of the checked media files can be read. Please check "
                                    "media files whose status is Ready."},
    };
    for (const auto& row : table)
    {
        SCOPED_TRACE(row.text);
        m_view.boxes.clear();
        m_list.rows = row.rows;
        for (const auto command : {Command::Start, Command::StartStop})
            EXPECT_FALSE(Command(command));
        ASSERT_EQ(m_view.BoxTexts(), std::vector<std::string>(2, row.text));
        EXPECT_EQ(m_view.boxes[0].caption, "Quorvex");
        EXPECT_EQ(m_view.boxes[0].icon, RunMessage::Icon::Error);
        EXPECT_TRUE(m_view.boxes[0].owned);
    }
    EXPECT_EQ(m_view.reads, 0);
    EXPECT_EQ(m_list.starts, 0);
    EXPECT_FALSE(m_list.held);
    EXPECT_FALSE(m_run.GetStartStopControl().IsStarting());
    EXPECT_EQ(m_run.GetStartStopControl().RequestsUnderWay(), 0);
}

// Without an output folder a start is refused with one box that shows where the folder goes;
// the Express window asks for it before a stop too.
TEST_P(RunControllerTest, WithoutAnOutputFolderTheBoxPointsToIt)
{
    m_view.hasFolder = false;
    EXPECT_FALSE(Command(Command::Start));
    ASSERT_EQ(m_view.BoxTexts(), std::vector<std::string>{"Please enter an output folder."});
    EXPECT_EQ(m_view.boxes[0].caption, "Quorvex");
    EXPECT_EQ(m_view.boxes[0].translateText, !Express());
    EXPECT_TRUE(m_view.boxes[0].owned);
    EXPECT_EQ(m_view.pointedToFolder, 1);
    EXPECT_EQ(m_view.reads, 0);

    m_view.hasFolder = true;
    StartRunning();
    m_view.hasFolder = false;
    m_view.boxes.clear();
    const bool stopped = Command(Command::Stop);
    FinishRequests();
    EXPECT_EQ(stopped, !Express());
    EXPECT_EQ(m_view.boxes.size(), Express() ? 1u : 0u);
    EXPECT_EQ(m_list.busy, Express());
}

// A profile whose file cannot be read refuses the start naming it, whether the window knows
// before the start or finds out while filling the set.
TEST_P(RunControllerTest, AnUnreadableProfileRefusesTheStartNamingIt)
{
    const std::string text =
        "The profile 'Broken' could not be read. Please choose another profile.";
    m_view.unreadable = "Broken";
    EXPECT_FALSE(Command(Command::Start));
    EXPECT_EQ(m_view.BoxTexts(), std::vector<std::string>{text});
    EXPECT_EQ(m_view.reads, 0);

    m_view.unreadable.clear();
    m_view.giveParameters = false;
    m_view.unreadableAtRead = "Broken";
    EXPECT_FALSE(Command(Command::Start));
    EXPECT_EQ(m_view.BoxTexts(), (std::vector<std::string>{text, text}));
    // A set that cannot be filled for no reason the window can name is dropped silently.
    m_view.unreadableAtRead.clear();
    EXPECT_FALSE(Command(Command::Start));
    EXPECT_EQ(m_view.boxes.size(), 2u);
    EXPECT_FALSE(m_run.GetStartStopControl().IsStarting());
    EXPECT_FALSE(m_list.held);
    EXPECT_TRUE(m_view.runControlsEnabled);
    EXPECT_EQ(m_run.GetStartStopControl().RequestsUnderWay(), 0);
}

// Closing while a start is still on its thread: the close waits for it, then asks (the run has
// begun), and Yes lets the window stop the run and go.
TEST_P(RunControllerTest, ClosingWhileAStartIsUnderWayWaitsForIt)
{
    m_beforeListStart = m_gate.Hold();
    m_view.answers = {true};
    ASSERT_TRUE(Command(Command::Start));
    // Let the start go on only once the close waits for it.
    std::thread releaser(
        [&]
        {
            while (m_run.GetStartStopControl().ThreadsWaitingForIdle() == 0)
                std::this_thread::yield();
            m_gate.Release();
        });
    EXPECT_TRUE(m_run.BeginClose(true));
    releaser.join();
    EXPECT_EQ(m_list.starts, 1);
    EXPECT_EQ(m_view.BoxTexts(), std::vector<std::string>{kExitQuestionText});
    EXPECT_FALSE(Command(Command::Stop)) << "a closing window takes no request";

    m_run.ShutDown();
    EXPECT_EQ(m_list.stops, 1);
    EXPECT_TRUE(m_run.IsShutDown());
}

// Closing during a run asks; No keeps the run and lets requests in again.
TEST_P(RunControllerTest, ExitWhileConvertingAsksFirst)
{
    StartRunning();
    m_view.answers = {false};
    EXPECT_FALSE(m_run.BeginClose(true));
    ASSERT_EQ(m_view.boxes.size(), 1u);
    const RunMessage& question = m_view.boxes[0];
    EXPECT_EQ(question.text, "Would you like to stop converting and exit this program?");
    EXPECT_EQ(question.caption, "Quorvex");
    EXPECT_TRUE(question.question);
    EXPECT_EQ(question.icon, RunMessage::Icon::Question);
    EXPECT_FALSE(question.owned);
    EXPECT_FALSE(question.translateText);
    EXPECT_FALSE(m_run.GetStartStopControl().IsClosing());
    EXPECT_TRUE(m_list.busy);

    // The window still takes requests: a stop goes through.
    ASSERT_TRUE(Command(Command::Stop));
    FinishRequests();
    EXPECT_FALSE(m_list.busy);
    // An idle window closes without a question.
    EXPECT_TRUE(m_run.BeginClose(true));
    EXPECT_EQ(m_view.boxes.size(), 1u);
}

// A close that cannot be refused (the desktop logging out) asks nothing; the shut-down stops
// the run, and runs once: the window's destructor may come after the close did it, when a
// floating pane may already be gone.
TEST_P(RunControllerTest, ACloseThatCannotBeRefusedStopsTheRunOnce)
{
    StartRunning();
    EXPECT_TRUE(m_run.BeginClose(false));
    EXPECT_TRUE(m_view.boxes.empty());
    m_run.ShutDown();
    EXPECT_EQ(m_list.stops, 1);
    EXPECT_EQ(m_view.previewStops, 2);
    m_run.ShutDown();
    EXPECT_EQ(m_list.stops, 1);
    EXPECT_EQ(m_view.previewStops, 2);
    EXPECT_FALSE(Command(Command::Start));
    EXPECT_EQ(m_view.reads, 1);
}

// ---- the rules behind the boxes and the status bar

TEST(RunRules, FailedFileBoxOnlyForAFailedRecord)
{
    MediaFileInfo failed{};
    failed.failed = 1;
    failed.SetErrorText(L"Can't open the decoder \u00e9");
    MediaFileInfo notMarked{};
    notMarked.SetErrorText(L"stale text");

    const struct
    {
        int result;
        const MediaFileInfo* record;
        bool box;
    } table[] = {
        {-1, &failed, true}, {-1, &notMarked, false}, {-1, nullptr, false},
        {0, &failed, false}, {1, &failed, false},
    };
    for (const auto& row : table)
    {
        const std::optional<std::string> text = FailedFileText(row.result, row.record);
        EXPECT_EQ(text.has_value(), row.box) << row.result;
        if (text)
        {
            EXPECT_EQ(*text, "Can't open the decoder \xc3\xa9");
        }
    }
}

// The box always has its text: a code point with no UTF-8 form shows as U+FFFD.
TEST(RunRules, FailedFileTextReplacesWhatHasNoUtf8Form)
{
    MediaFileInfo failed{};
    failed.failed = 1;
    const wchar_t text[] = {L'a', wchar_t(0xD800), L'b', wchar_t(0x110000), 0};
    failed.SetErrorText(text);
    EXPECT_EQ(FailedFileText(-1, &failed), "a\xEF\xBF\xBD"
                                           "b\xEF\xBF\xBD");
}

TEST(RunRules, WhatAStartFinds)
{
    const struct
    {
        int rows;
        int ticked;
        int ready;
        StartRows expected;
    } table[] = {
        {0, 0, 0, StartRows::Empty},          {3, 0, 0, StartRows::NoneTicked},
        {3, 2, 0, StartRows::OnlyUnreadable}, {3, 2, 1, StartRows::Ready},
        {1, 1, 1, StartRows::Ready},
    };
    for (const auto& row : table)
    {
        EXPECT_EQ(StartRowsFor(row.rows, row.ticked, row.ready), row.expected)
            << row.rows << " " << row.ticked << " " << row.ready;
    }
    EXPECT_EQ(NothingToConvertText(StartRows::Ready), nullptr);
}

// The state's text comes back once a help text is taken away, and whenever the state changes;
// a help text that stands is left alone.
TEST(RunRules, StatusBarShowsTheStateOnceTheHelpIsGone)
{
    const struct
    {
        const char* shown;
        const char* lastWritten;
        bool converting;
        const char* expected; // null: the bar is left as it is
    } table[] = {
        {"Ready", "Ready", false, nullptr},
        {"Add media files for converting", "Ready", false, nullptr},
        {"", "Ready", false, "Ready"},
        {"", "Converting...", true, "Converting..."},
        {"Add media files for converting", "Ready", true, "Converting..."},
        {"Converting...", "Converting...", false, "Ready"},
        {"Converting...", "Converting...", true, nullptr},
    };
    for (const auto& row : table)
    {
        const std::optional<std::string> text =
            StatusTextAfterUpdate(row.shown, row.lastWritten, row.converting);
        EXPECT_EQ(text.has_value(), row.expected != nullptr) << row.shown;
        if (text && row.expected)
        {
            EXPECT_EQ(*text, row.expected) << row.shown;
        }
    }
}
} // namespace

namespace
{
// A controller that goes while a start is still under way waits for that start's thread before
// any part of it goes: the thread still calls its steps and hands calls to the GUI thread.
TEST_P(RunControllerTest, ADestroyedControllerWaitsForTheRequestUnderWay)
{
    StartGate gate;
    FakeList list;
    auto run = std::make_unique<CRunController>(Express() ? ExpressRunEdition(StartStopIds(true))
                                                          : FullRunEdition(StartStopIds(false)),
                                                m_view, m_converter, gate.Steps());
    list.run = run.get();
    run->SetList(&list);
    ASSERT_TRUE(run->OnStartStopCommand(Id(Command::Start)));
    gate.WaitUntilEntered();

    std::atomic<bool> destroying{false};
    std::thread releaser(
        [&]
        {
            while (!destroying)
                std::this_thread::yield();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            gate.Release();
        });
    destroying = true;
    run.reset();
    releaser.join();
    // The start ran to its end before the controller went.
    EXPECT_EQ(list.starts, 1);
    m_gui.Pump();
}
} // namespace
