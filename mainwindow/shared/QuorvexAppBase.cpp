#include "mainwindow/shared/QuorvexAppBase.h"

#include "engine/AppUtils.h"
#include "engine/Config.h"
#include "engine/GuiDispatcher.h"
#include "engine/PluginManager.h"
#include "engine/Resources.h"
#include "engine/TerminationRequest.h"
#include "engine/UserMessages.h"
#include "engine/WxGuiDispatcher.h"
#include "engine/gui/ResourceBitmap.h"
#include "mainwindow/shared/HelpBook.h"
#include "mainwindow/shared/InstanceLock.h"
#include "mainwindow/shared/TerminationSignals.h"
#include "mainwindow/shared/WxUserMessagePort.h"

#include <csignal>
#include <cstdio>
#include <wx/evtloop.h>
#include <wx/filename.h>
#include <wx/filesys.h>
#include <wx/frame.h>
#include <wx/fs_arc.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/snglinst.h>
#include <wx/splash.h>

namespace
{
// The toolkit is built with its checks on; a failed check must not open a dialog in front of
// the user, so it is written to the standard error stream instead.
void LogFailedAssert(const wxString& file, int line, const wxString& function,
                     const wxString& condition, const wxString& message)
{
    std::fprintf(stderr, "wx assertion failed: %s:%d %s: %s %s\n", file.utf8_str().data(), line,
                 function.utf8_str().data(), condition.utf8_str().data(),
                 message.utf8_str().data());
}

// Lets the toolkit handle what is pending once, also before its event loop runs.
void YieldOnce()
{
    if (wxEventLoopBase* active = wxEventLoopBase::GetActive())
    {
        active->YieldFor(wxEVT_CATEGORY_ALL);
        return;
    }
    wxGUIEventLoop loop;
    wxEventLoopActivator activate(&loop);
    loop.YieldFor(wxEVT_CATEGORY_ALL);
}
} // namespace

const AppEdition& FullAppEdition()
{
    static const AppEdition edition{"Quorvex", "Splash.png", "Quorvex.cfg"};
    return edition;
}

const AppEdition& ExpressAppEdition()
{
    static const AppEdition edition{"Quorvex Express", "Splashx.png", "QuorvexX.cfg"};
    return edition;
}

bool AnotherCopyRuns(const AppEdition& edition, wxSingleInstanceChecker& checker)
{
    const InstanceLockPlace lock = InstanceLockPlaceHere();
    // A lock that cannot be taken at all does not keep the program from running.
    if (!checker.Create(wxString::FromUTF8(lock.name), wxString::FromUTF8(lock.folder)) ||
        !checker.IsAnotherRunning())
        return false;
    ShowUserMessage(kAlreadyRunningText, edition.caption, wxOK | wxICON_ERROR);
    return true;
}

CQuorvexAppBase::CQuorvexAppBase() = default;

CQuorvexAppBase::~CQuorvexAppBase()
{
    // A start-up that ended early never reaches OnExit.
    RemovePorts();
}

void CQuorvexAppBase::InstallPorts()
{
    m_dispatcher = std::make_unique<CWxGuiDispatcher>();
    SetGuiDispatcher(m_dispatcher.get());
    m_messages = std::make_unique<CWxUserMessagePort>();
    // A stay-on-top splash must never cover a box (a plug-in that failed to load, say).
    m_messages->SetBeforeBox([this] { CloseSplash(); });
    SetUserMessagePort(m_messages.get());
}

void CQuorvexAppBase::RemovePorts()
{
    if (m_dispatcher)
    {
        SetGuiDispatcher(nullptr);
        m_dispatcher.reset();
    }
    if (m_messages)
    {
        SetUserMessagePort(nullptr);
        m_messages.reset();
    }
}

void CQuorvexAppBase::CloseSplash()
{
    if (!m_splash)
        return;
    m_splash->Hide();
    m_splash->Destroy();
    m_splash = nullptr;
}

void CQuorvexAppBase::OnTerminateSignal(int signal)
{
    RequestTermination();
    // A message box runs the toolkit's own loop: it is ended as if closed, and the window
    // closes once the code that showed the box has had its answer.
    if (CWxUserMessagePort::EndOpenBoxes())
    {
        CallAfter([this, signal] { OnTerminateSignal(signal); });
        return;
    }
    // During the start-up there is neither a window to close nor a loop to leave yet, and the
    // new window has yet to handle what its construction queued (the chosen profile, whose
    // output folder is stored at the close): the request waits for the main loop's first idle
    // time, so the settings are still written, and written whole.
    if (!m_settled)
    {
        m_terminationPending = true;
        return;
    }
    wxEventLoopBase* main = GetMainLoop();
    // A modal dialog (a file chooser, the about box) runs an event loop of its own inside the
    // main one, which would keep the program in it after the window closed: it is left first,
    // as if cancelled. The window closes only once that loop has returned: a dialog it owns
    // may live on the stack of the code that showed it, and must not go with the window first.
    wxEventLoopBase* active = wxEventLoopBase::GetActive();
    if (active && active != main)
    {
        active->Exit(wxID_CANCEL);
        CallAfter([this, signal] { OnTerminateSignal(signal); });
        return;
    }
    if (wxWindow* top = GetTopWindow())
        top->Close(true);
    else
        ExitMainLoop();
}

void CQuorvexAppBase::OnIdle(wxIdleEvent& event)
{
    event.Skip();
    // Idle time comes also while the start-up yields; only the main loop's counts.
    if (m_settled || !GetMainLoop())
        return;
    m_settled = true;
    // Nothing is left for idle time to do here.
    Unbind(wxEVT_IDLE, &CQuorvexAppBase::OnIdle, this);
    if (m_terminationPending)
    {
        m_terminationPending = false;
        OnTerminateSignal(SIGTERM);
    }
}

bool CQuorvexAppBase::StartUp(const AppEdition& edition,
                              const std::function<wxFrame*()>& createWindow)
{
    wxSetAssertHandler(LogFailedAssert);
    InstallPorts();
    // Caught before anything slow (a large settings file) is read, so that a request during the
    // start-up waits for the loop instead of ending the program with nothing written.
    m_terminationSignals =
        std::make_unique<CTerminationSignals>(std::initializer_list<int>{SIGTERM, SIGINT, SIGHUP},
                                              [this](int signal) { OnTerminateSignal(signal); });
    Bind(wxEVT_IDLE, &CQuorvexAppBase::OnIdle, this);

    m_instanceChecker = std::make_unique<wxSingleInstanceChecker>();
    if (AnotherCopyRuns(edition, *m_instanceChecker))
    {
        m_instanceChecker.reset();
        RemovePorts();
        return false;
    }

    InstallSETranslator();
    wxLog::EnableLogging(false);
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxImage::AddHandler(new wxPNGHandler);
    wxFileSystem::AddHandler(new wxArchiveFSHandler);
    CHelpBook::UseBuiltInMimeTypes();

    const wxString dir = GetAppDir();
    // Read within the bounds of the archive's pictures, so a damaged splash costs no time.
    const wxImage picture = LoadPictureFile(wxFileName(dir, edition.splashFile).GetFullPath());
    if (picture.IsOk())
        m_splash = new wxSplashScreen(
            wxBitmap(picture), wxSPLASH_CENTRE_ON_SCREEN | wxSPLASH_NO_TIMEOUT, 0, nullptr,
            wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSIMPLE_BORDER | wxSTAY_ON_TOP);
    YieldOnce();

    CConfig* config = CConfig::Instance();
    if (config)
        config->Load(wxFileName(dir, edition.settingsFile).GetFullPath());
    GetResPrefix() = MakeResPrefix(wxFileName(dir, "Res.dat").GetFullPath());
    if (CPluginManager* plugins = CPluginManager::Instance())
    {
        plugins->m_pluginsDir = wxFileName(dir, "Plugins").GetFullPath();
        plugins->LoadPlugins();
    }

    wxFrame* window = createWindow();
    SetTopWindow(window);
    window->Show();
    window->Refresh();
    window->Update();
    CloseSplash();
    return true;
}

int CQuorvexAppBase::OnExit()
{
    // The windows are gone: nothing is left to run queued calls for.
    RemovePorts();
    if (CPluginManager* plugins = CPluginManager::Instance())
        plugins->UnloadPlugins();
    CPluginManager::DeleteInstance();
    GetResPrefix().clear();
    if (CConfig* config = CConfig::Instance())
    {
        config->Save();
        delete config;
    }
    m_instanceChecker.reset();
    // Caught until the settings are written, so a second request cannot cut the write short.
    m_terminationSignals.reset();
    wxApp::OnExit();
    return 0;
}
