// plugins_frame: the second reference of bench/startup, the floor Quorvex's start-up order
// sets. Started from Quorvex's program folder, it loads the same Plugins folder through the
// plug-in manager as Quorvex does before building its window (logging off, folder set,
// LoadPlugins on the GUI thread), then shows bare_frame's one empty frame. Closing the frame
// unloads the plug-ins and ends it.
#include "engine/AppUtils.h"
#include "engine/PluginManager.h"

#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/log.h>
#include <wx/wx.h>

namespace
{
class PluginsApp : public wxApp
{
public:
    bool OnInit() override
    {
        wxLog::EnableLogging(false);
        if (CPluginManager* plugins = CPluginManager::Instance())
        {
            plugins->m_pluginsDir = wxFileName(GetAppDir(), "Plugins").GetFullPath();
            plugins->LoadPlugins();
        }
        auto* frame =
            new wxFrame(nullptr, wxID_ANY, "Plugins Frame", wxDefaultPosition, wxSize(1000, 740));
        SetTopWindow(frame);
        frame->Show();
        return true;
    }

    int OnExit() override
    {
        if (CPluginManager* plugins = CPluginManager::Instance())
            plugins->UnloadPlugins();
        CPluginManager::DeleteInstance();
        return wxApp::OnExit();
    }
};
} // namespace

wxIMPLEMENT_APP(PluginsApp);
