#pragma once
// The application object both editions share: the start-up in its fixed order (termination
// requests caught, single-instance lock, fault translation, logging off, image and archive
// handlers, splash, settings, resource prefix, plug-ins, then the edition's window) and the
// shut-down (plug-ins unloaded, then the settings file written: the only time it is written).
// Each edition's OnInit calls StartUp with its own texts and window; OnExit is this one.
//
// Both editions also install here the ports the engine and the windows talk through: the GUI
// dispatcher and the message port (boxes shown on the GUI thread, posted from any other).

#include <functional>
#include <memory>
#include <wx/app.h>
#include <wx/string.h>

class CTerminationSignals;
class CWxGuiDispatcher;
class CWxUserMessagePort;
class wxFrame;
class wxIdleEvent;
class wxSingleInstanceChecker;
class wxSplashScreen;

// What differs between the editions' start-ups.
struct AppEdition
{
    wxString caption;      // the caption of the "already running" box
    wxString splashFile;   // the splash picture's name in the program's folder
    wxString settingsFile; // the settings file's name in the program's folder
};

const AppEdition& FullAppEdition();
const AppEdition& ExpressAppEdition();

// The box a second instance shows before it ends.
inline constexpr const char* kAlreadyRunningText =
    "Quorvex is already running, please close it first.";

// Takes the single-instance lock both editions share into checker. When another copy holds
// it, shows the "already running" box with the edition's caption and answers true: this copy
// must end.
bool AnotherCopyRuns(const AppEdition& edition, wxSingleInstanceChecker& checker);

class CQuorvexAppBase : public wxApp
{
public:
    CQuorvexAppBase();
    ~CQuorvexAppBase() override;

    int OnExit() override;

protected:
    // The start-up; createWindow builds the edition's main window once the settings, the
    // resource prefix and the plug-ins are ready. False when the program must end at once
    // (another instance runs).
    bool StartUp(const AppEdition& edition, const std::function<wxFrame*()>& createWindow);

private:
    void InstallPorts();
    void RemovePorts();
    void CloseSplash();
    // A termination request (SIGTERM at a logout, SIGHUP when the terminal closes, SIGINT)
    // closes the main window as a close that cannot be vetoed: loading stops, open boxes close,
    // the run is stopped and the settings are written, and the program exits normally.
    void OnTerminateSignal(int signal);
    void OnIdle(wxIdleEvent& event);

    std::unique_ptr<wxSingleInstanceChecker> m_instanceChecker;
    std::unique_ptr<CWxGuiDispatcher> m_dispatcher;
    std::unique_ptr<CWxUserMessagePort> m_messages;
    wxSplashScreen* m_splash = nullptr;
    std::unique_ptr<CTerminationSignals> m_terminationSignals;
    // The main loop has had its first idle time: the window is up and has handled what its
    // construction queued. A request that came before waits for it.
    bool m_settled = false;
    bool m_terminationPending = false;
};
