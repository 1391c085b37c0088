#pragma once
// One conversion run as both main windows carry it out, without a window: the start/stop
// command with its checks, the start and stop routines on a short-lived thread of their own,
// the list's run notices (whatever thread they come on, the window changes on the GUI thread),
// and the window's close and shut-down. Each window tells it how the run shows (IRunView) and
// hands it its conversion list (IRunList); the few things the two editions do differently
// are a RunEdition.
//
// A start counts as busy from the moment it is accepted: the list holds its rows (no edits,
// drops or decoder settings), the controls a run locks are disabled and the player lets go of
// the parameter set, until the list reports the run's end or the start is given up.
//
// Threads: everything is called on the GUI thread (the thread that built the controller)
// except the run notices, which may come on any thread, and the view's and list's routines
// that run on the start/stop thread (IRunList::StartConvert and StopConvert).

#include "engine/GuiCallGroup.h"
#include "mainwindow/shared/ListCommandRules.h"
#include "mainwindow/shared/StartStopControl.h"
#include "platform/UserTexts.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>

class CMMConverter;
class IMMAVParameter;
struct MediaFileInfo;

// What a start would find in the list.
enum class StartRows
{
    Ready,          // a ticked row whose file a decoder read
    Empty,          // no rows at all
    NoneTicked,     // rows, none of them ticked
    OnlyUnreadable, // ticked rows, none of whose files a decoder read
};

StartRows StartRowsFor(int rows, int ticked, int ready);

// The conversion list as a run sees it; the GUI thread unless said.
class IRunList
{
public:
    // The run's state; any thread.
    virtual ConvertRunState State() const = 0;
    // An accepted start holds the rows (HoldForStart); any thread.
    virtual bool IsHeld() const = 0;
    virtual StartRows RowsForStart() const = 0;
    // Holds the rows for an accepted start as a run holds them, until released.
    virtual void HoldForStart(bool hold) = 0;
    // On the start/stop thread, once the converter holds the set: the list's start, -1 when
    // nothing was started.
    virtual int StartConvert(IMMAVParameter* params) = 0;
    // The user's stop; on the start/stop thread, or on the GUI thread when the window goes.
    virtual int StopConvert() = 0;

protected:
    ~IRunList() = default;
};

// A box the run shows through the user-message port.
struct RunMessage
{
    enum class Icon
    {
        None,
        Error,
        Question,
    };
    std::string text; // UTF-8
    std::string caption;
    Icon icon = Icon::Error;
    // Yes and No with No the default, instead of OK.
    bool question = false;
    bool translateText = false;
    bool translateCaption = false;
    // The window owns the box.
    bool owned = false;
};

// How a window shows the run; GUI thread.
class IRunView
{
public:
    // The Start/Stop control's look (Stop while running, else Start), enabled.
    virtual void ShowStartStopLook(bool running) = 0;
    virtual void EnableStartStop(bool enable) = 0;
    // The state's text where the window shows one (the full edition's status bar).
    virtual void ShowRunState(bool converting) = 0;
    // The controls a run locks (player and output settings, or the output controls).
    virtual void EnableRunControls(bool enable) = 0;
    // A playing preview stops and lets go of the parameter set.
    virtual void StopPreview() = 0;
    // The keyboard focus goes to the list, where the window wants it after Start or Stop.
    virtual void FocusList() = 0;
    virtual bool HasOutputFolder() = 0;
    // Shows the user where to enter the output folder.
    virtual void PointToOutputFolder() = 0;
    // The chosen profile's name when its file could not be read, else empty.
    virtual std::string UnreadableProfile() = 0;
    // The filled parameter set a start hands the converter, marked as converting; null when
    // there is none, and then unreadable names the profile that could not be read, if any.
    virtual IMMAVParameter* ReadStartParameters(std::string& unreadable) = 0;
    // True when a question was answered Yes.
    virtual bool ShowBox(const RunMessage& message) = 0;

protected:
    ~IRunView() = default;
};

// What the two editions do differently.
struct RunEdition
{
    CommandTable ids;
    // The Express window asks for an output folder before any request, a stop included, in a
    // text of its own; the full edition before a start, after the profile.
    bool folderBeforeEveryRequest = false;
    bool translateFolderText = true;
    // The caption of the box that shows a failed file's text when the run ends; empty: the
    // edition shows no such box (the information pane shows the text).
    std::string failedFileCaption;
};
RunEdition FullRunEdition(const CommandTable& ids);
RunEdition ExpressRunEdition(const CommandTable& ids);

// The texts of the run's boxes.
inline constexpr const char* kExitQuestionText =
    "Would you like to stop converting and exit this program?";
inline constexpr const char* kRunCaption = "Quorvex";
// Why a start found nothing to convert; null when it found something.
const char* NothingToConvertText(StartRows rows);
// The failed file's text when the run ended with it failed (result -1, a record with its
// failed flag set), as UTF-8; nothing otherwise.
std::optional<std::string> FailedFileText(int result, const MediaFileInfo* record);

// What a status bar shows after an update of the run's state: the state's text when the
// state changed since it was last written, or when the bar is empty because a help text was
// taken away; nothing while a help text (or the state's text) stands.
std::optional<std::string> StatusTextAfterUpdate(const std::string& shown,
                                                 const std::string& lastWritten, bool converting);
const char* RunStateText(bool converting);

// Where whoever builds the controller may step into a start; none by default.
struct RunStartSteps
{
    // Puts a set of its own in front of the one the view filled; GUI thread.
    std::function<IMMAVParameter*(IMMAVParameter& filled)> wrapParameters;
    // Once the converter holds the set, before the list is asked to start; start/stop thread.
    std::function<void()> beforeListStart;
};

class CRunController final : private IStartStopRoutines
{
public:
    CRunController(const RunEdition& edition, IRunView& view, CMMConverter& converter,
                   RunStartSteps steps = {});
    // Refuses new requests and waits for one still running before anything of it goes.
    ~CRunController();
    CRunController(const CRunController&) = delete;
    CRunController& operator=(const CRunController&) = delete;

    // The list, null while there is none.
    void SetList(IRunList* list) { m_list = list; }

    // The start/stop command with the window's identifier. True when a request went to its
    // thread.
    bool OnStartStopCommand(int id);

    // The list's run notices; any thread.
    void OnConvertStarting();
    void OnConvertStarted();
    void OnConvertStopping();
    void OnConvertStopped(int result, const MediaFileInfo* record);

    // Begins the window's close: no request from here on, and one under way ends first. While
    // the list converts and the close may be refused, the user is asked; No lets requests in
    // again and answers false.
    bool BeginClose(bool canVeto);
    // Stops the run and the engine for good, once; the window is about to go. A run in
    // progress ends as a user's stop ends it (the part converted is kept), unless the program
    // is being ended without asking (a termination request): then the file in progress ends
    // as a failed one does and leaves nothing.
    void ShutDown(bool terminating = false);
    bool IsShutDown() const { return m_shutDown; }

    // A start accepted and not over, or a run in progress: the rows belong to the run.
    bool IsRunActive() const;
    // The run's part of the list commands' state (RunCommandState): what decides whether a
    // start may be asked for.
    ListCommandState RunState() const;
    CStartStopControl& GetStartStopControl() { return m_control; }
    const std::atomic<bool>& StartingFlag() const { return m_control.StartingFlag(); }

private:
    // The list's run is in progress.
    bool ListBusy() const;
    bool RequestStart();
    bool RequestStop();
    bool CheckOutputFolder();
    void ShowRefusal(const std::string& text, bool translate);
    // A start that never reached the list: everything as before it was accepted.
    void GiveUpStart(uint64_t start);
    void ShowIdle();
    template <typename Call> void OnGuiThread(Call call);

    // IStartStopRoutines, on the start/stop thread.
    int RunStart(IMMAVParameter* params) override;
    int RunStop() override;
    void OnRequestFailed(bool start) override;

    const RunEdition m_edition;
    IRunView& m_view;
    CMMConverter& m_converter;
    IRunList* m_list = nullptr;
    const std::thread::id m_guiThread = std::this_thread::get_id();
    CStartStopControl m_control;
    // Counts accepted starts, so a late give-up of one start leaves the next alone.
    uint64_t m_starts = 0;
    bool m_shutDown = false;
    const RunStartSteps m_steps;
    // Declared last: calls handed to the GUI thread are dropped once the controller goes.
    CGuiCallGroup m_calls;
};
