#pragma once
// What the panel tests share: recorders installed in place of the desktop, the file chooser
// and the progress dialog, and screenshots kept for a look when QV_SCREENSHOT_DIR names a
// folder.

#include "convertlist/ProgressDialogPort.h"
#include "mainwindow/shared/DesktopShell.h"
#include "tests/convertlist/FileDialogRecorder.h"
#include "tests/mainwindow/ShellRecorder.h"
#include "tests/support/WxTest.h"

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include <wx/uiaction.h>

namespace qvtest
{
// Progress dialogs that record what they were told.
class ProgressRecorder : public IProgressDialogPort
{
public:
    struct Shown
    {
        wxString title;
        wxString firstMessage;
        int maximum = 0;
        wxWindow* parent = nullptr;
        std::vector<wxString> messages;
        bool destroyed = false;
    };

    ProgressRecorder() : m_previous(SetProgressDialogPort(this)) {}
    ~ProgressRecorder() override { SetProgressDialogPort(m_previous); }
    ProgressRecorder(const ProgressRecorder&) = delete;
    ProgressRecorder& operator=(const ProgressRecorder&) = delete;

    std::unique_ptr<IProgressDialog> Create(const wxString& title, const wxString& message,
                                            int maximum, wxWindow* parent, int) override
    {
        dialogs.push_back(std::make_shared<Shown>(Shown{title, message, maximum, parent, {}}));
        return std::make_unique<Dialog>(dialogs.back());
    }

    std::vector<std::shared_ptr<Shown>> dialogs;

private:
    class Dialog : public IProgressDialog
    {
    public:
        explicit Dialog(std::shared_ptr<Shown> shown) : m_shown(std::move(shown)) {}
        ~Dialog() override { m_shown->destroyed = true; }
        bool Update(int, const wxString& message) override
        {
            m_shown->messages.push_back(message);
            return true;
        }
        void Resume() override {}
        void Focus() override {}

    private:
        std::shared_ptr<Shown> m_shown;
    };

    IProgressDialogPort* m_previous;
};

// Presses and releases a key without waiting for the release to arrive: a key that closes the
// focused window leaves its release to nobody.
inline bool SendKey(int keyCode)
{
    wxUIActionSimulator sim;
    return sim.Char(keyCode);
}

inline wxPoint Centre(wxWindow* window)
{
    const wxSize size = window->GetClientSize();
    return wxPoint(size.x / 2, size.y / 2);
}

// Saves the window as <QV_SCREENSHOT_DIR>/<name>.png when that variable is set.
inline void KeepScreenshot(wxWindow* window, const std::string& name)
{
    if (const char* folder = std::getenv("QV_SCREENSHOT_DIR"))
        SaveWindowPng(window, std::string(folder) + "/" + name + ".png");
}
} // namespace qvtest
