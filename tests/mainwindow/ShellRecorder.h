#pragma once
// The desktop port answered by the test: folders, addresses and properties it was asked to
// open are recorded, and nothing is launched.

#include "mainwindow/shared/DesktopShell.h"

#include <vector>
#include <wx/string.h>

namespace qvtest
{
class ShellRecorder : public IDesktopShellPort
{
public:
    ShellRecorder() : m_previous(SetDesktopShellPort(this)) {}
    ~ShellRecorder() override { SetDesktopShellPort(m_previous); }
    ShellRecorder(const ShellRecorder&) = delete;
    ShellRecorder& operator=(const ShellRecorder&) = delete;

    bool ExploreFolder(const wxString& folder) override
    {
        explored.push_back(folder);
        return launches;
    }
    bool OpenAddress(const wxString& address) override
    {
        addresses.push_back(address);
        return launches;
    }
    void ShowProperties(const wxString& path, wxWindow*) override { properties.push_back(path); }

    std::vector<wxString> explored;
    std::vector<wxString> addresses;
    std::vector<wxString> properties;
    // False: the desktop has no application to start for folders and addresses.
    bool launches = true;

private:
    IDesktopShellPort* m_previous;
};

} // namespace qvtest
