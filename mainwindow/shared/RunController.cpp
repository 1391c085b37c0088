#include "mainwindow/shared/RunController.h"

#include "engine/MMConverter.h"
#include "engine/interfaces/MMTypes.h"
#include "mainwindow/shared/StartStopThread.h"
#include "platform/text/Utf8.h"

#include <cwchar>
#include <utility>

RunEdition FullRunEdition(const CommandTable& ids)
{
    RunEdition edition;
    edition.ids = ids;
    return edition;
}

RunEdition ExpressRunEdition(const CommandTable& ids)
{
    RunEdition edition;
    edition.ids = ids;
    edition.folderBeforeEveryRequest = true;
    edition.translateFolderText = false;
    edition.failedFileCaption = "Quorvex Express";
    return edition;
}

StartRows StartRowsFor(int rows, int ticked, int ready)
{
    if (ready > 0)
        return StartRows::Ready;
    if (rows <= 0)
        return StartRows::Empty;
    return ticked > 0 ? StartRows::OnlyUnreadable : StartRows::NoneTicked;
}

const char* NothingToConvertText(StartRows rows)
{
    switch (rows)
    {
    case StartRows::Ready:
        return nullptr;
    case StartRows::Empty:
        return "There are no media files to convert. Please add media files first.";
    case StartRows::NoneTicked:
        return "No media file is checked. Please check the media files to convert.";
    case StartRows::OnlyUnreadable:
        return "None of the checked media files can be read. Please check media files whose "
               "status is Ready.";
    }
    return nullptr;
}

std::optional<std::string> FailedFileText(int result, const MediaFileInfo* record)
{
    if (result != MM_CONVERT_FAILED || !record || !record->failed)
        return std::nullopt;
    return *Utf8FromWide(
        std::wstring_view(record->errorText, ::wcsnlen(record->errorText, MM_PATH_CHARS)),
        kShownTextUtf8);
}

const char* RunStateText(bool converting)
{
    return converting ? "Converting..." : "Ready";
}

std::optional<std::string> StatusTextAfterUpdate(const std::string& shown,
                                                 const std::string& lastWritten, bool converting)
{
    const std::string state = RunStateText(converting);
    if (state != lastWritten || shown.empty())
        return state;
    return std::nullopt;
}

CRunController::CRunController(const RunEdition& edition, IRunView& view, CMMConverter& converter,
                               RunStartSteps steps)
    : m_edition(edition), m_view(view), m_converter(converter), m_steps(std::move(steps))
{
}

CRunController::~CRunController()
{
    // A request's thread still calls the steps and hands calls to the GUI thread: it ends
    // before any member goes, whether or not the window shut the controller down first.
    m_control.BeginClosing();
    m_control.WaitIdle();
}

template <typename Call> void CRunController::OnGuiThread(Call call)
{
    if (std::this_thread::get_id() == m_guiThread)
        call();
    else
        m_calls.Post(call);
}

bool CRunController::IsRunActive() const
{
    return ListBusy() || (m_list && m_control.IsStarting());
}

ListCommandState CRunController::RunState() const
{
    if (!m_list)
        return RunCommandState({}, false, m_control.IsStarting());
    return RunCommandState(m_list->State(), m_list->IsHeld(), m_control.IsStarting());
}

bool CRunController::ListBusy() const
{
    return m_list && m_list->State().busy;
}

bool CRunController::OnStartStopCommand(int id)
{
    if (!m_list || m_control.IsClosing() || m_shutDown)
        return false;
    if (m_edition.folderBeforeEveryRequest && !CheckOutputFolder())
        return false;
    const bool start =
        IsStartRequest(CommandForId(m_edition.ids, id).value_or(Command::Stop), ListBusy());
    m_view.FocusList();
    return start ? RequestStart() : RequestStop();
}

bool CRunController::CheckOutputFolder()
{
    if (m_view.HasOutputFolder())
        return true;
    ShowRefusal(kNoOutputFolderText, m_edition.translateFolderText);
    m_view.PointToOutputFolder();
    return false;
}

void CRunController::ShowRefusal(const std::string& text, bool translate)
{
    RunMessage message;
    message.text = text;
    message.caption = kRunCaption;
    message.translateText = translate;
    message.translateCaption = true;
    message.owned = true;
    m_view.ShowBox(message);
}

bool CRunController::RequestStart()
{
    // Refused before anything is touched while a run, a start or a stop is under way: the
    // converter may still hold the last run's set.
    if (!CanRequestStart(RunState()) || m_control.RequestsUnderWay() > 0)
        return false;
    const std::string unreadable = m_view.UnreadableProfile();
    if (!unreadable.empty())
    {
        ShowRefusal(UnreadableProfileText(unreadable), false);
        return false;
    }
    if (!m_edition.folderBeforeEveryRequest && !CheckOutputFolder())
        return false;
    if (const char* nothing = NothingToConvertText(m_list->RowsForStart()))
    {
        ShowRefusal(nothing, true);
        return false;
    }
    if (!m_control.TryBeginStart())
        return false;

    // What the start needs from the windows is read here, on the GUI thread. The player lets
    // go of the parameter set first: the set is refilled and marked as driving a conversion.
    m_view.StopPreview();
    std::string unreadableNow;
    IMMAVParameter* params = nullptr;
    try
    {
        params = m_view.ReadStartParameters(unreadableNow);
        if (params && m_steps.wrapParameters)
            params = m_steps.wrapParameters(*params);
    }
    catch (...)
    {
        params = nullptr;
    }
    if (!params)
    {
        m_control.EndStart();
        if (!unreadableNow.empty())
            ShowRefusal(UnreadableProfileText(unreadableNow), false);
        return false;
    }

    const uint64_t start = ++m_starts;
    m_list->HoldForStart(true);
    m_view.EnableRunControls(false);
    m_view.EnableStartStop(false);
    const bool launched =
        StartStopThread::Launch(*this, m_control, true, params,
                                [this, start](int result)
                                {
                                    // Nothing reached the list, or the list ended the run before it
                                    // began (its end is then handed over first): whatever the start
                                    // held is given back.
                                    if (result == -1)
                                        m_calls.Post([this, start] { GiveUpStart(start); });
                                });
    if (!launched)
    {
        m_control.EndStart();
        GiveUpStart(start);
        return false;
    }
    return true;
}

bool CRunController::RequestStop()
{
    // Stopping an idle list changes nothing.
    if (!ListBusy())
        return false;
    m_view.EnableStartStop(false);
    if (StartStopThread::Launch(*this, m_control, false))
        return true;
    m_view.EnableStartStop(true);
    return false;
}

void CRunController::GiveUpStart(uint64_t start)
{
    if (start != m_starts || m_shutDown || !m_list || ListBusy())
        return;
    ShowIdle();
}

void CRunController::ShowIdle()
{
    m_control.EndStart();
    if (m_list)
        m_list->HoldForStart(false);
    m_view.ShowStartStopLook(false);
    m_view.ShowRunState(false);
    m_view.EnableRunControls(true);
}

int CRunController::RunStart(IMMAVParameter* params)
{
    m_converter.ResetRun();
    m_converter.SetParameter(params);
    if (m_steps.beforeListStart)
        m_steps.beforeListStart();
    return m_list ? m_list->StartConvert(params) : -1;
}

int CRunController::RunStop()
{
    // The list's stop: it marks the run as stopping, stops the converter (which waits for a
    // conversion call under way) and ends the file as cancelled.
    if (m_list)
        m_list->StopConvert();
    return 0;
}

void CRunController::OnRequestFailed(bool)
{
    // A start may have failed after the list began its run: that run is stopped and reported
    // as cancelled, or the list would stay busy with nothing converting.
    RunStop();
}

void CRunController::OnConvertStarting()
{
    OnGuiThread([this] { m_view.EnableStartStop(false); });
}

void CRunController::OnConvertStopping()
{
    OnConvertStarting();
}

void CRunController::OnConvertStarted()
{
    OnGuiThread(
        [this]
        {
            m_control.EndStart();
            m_view.ShowStartStopLook(true);
            m_view.ShowRunState(true);
            m_view.EnableRunControls(false);
        });
}

void CRunController::OnConvertStopped(int result, const MediaFileInfo* record)
{
    // The text is taken now: the record may be freed before a handed-over call runs.
    std::optional<std::string> failure;
    if (!m_edition.failedFileCaption.empty())
        failure = FailedFileText(result, record);
    OnGuiThread(
        [this, failure]
        {
            ShowIdle();
            if (!failure)
                return;
            RunMessage message;
            message.text = *failure;
            message.caption = m_edition.failedFileCaption;
            m_view.ShowBox(message);
        });
}

bool CRunController::BeginClose(bool canVeto)
{
    m_control.BeginClosing();
    m_control.WaitIdle();
    if (!canVeto || !ListBusy())
        return true;
    RunMessage question;
    question.text = kExitQuestionText;
    question.caption = kRunCaption;
    question.icon = RunMessage::Icon::Question;
    question.question = true;
    if (m_view.ShowBox(question))
        return true;
    m_control.CancelClosing();
    return false;
}

void CRunController::ShutDown(bool terminating)
{
    if (m_shutDown)
        return;
    m_shutDown = true;
    m_control.BeginClosing();
    m_control.WaitIdle();
    m_view.StopPreview();
    if (terminating)
        m_converter.DiscardOnStop();
    // A run in progress ends as cancelled, as a user's stop would end it.
    if (ListBusy())
        m_list->StopConvert();
    m_converter.Stop();
}
