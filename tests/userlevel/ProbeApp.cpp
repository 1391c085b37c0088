// userlevel_probe: a small program that the user-level harness is proven against. It has what
// the harness must reach in a real program: a main window found by its title, a menu command
// with an accelerator opening a file chooser (Ctrl+O) and one opening a folder chooser (Ctrl+D),
// a button at a fixed place, a single-instance box, and a close question whose caption is the
// main window's title. What the user did lands in files of the working folder:
//   chosen.txt  the path chosen in the file chooser     folder.txt  the folder chosen
//   clicks.txt  how often the button was pressed        closed.txt  written when the window closes
//   opens.txt   how many Open commands arrived
// Options: --exit-code N (what the program returns), --no-question (close without asking),
// --leak (keeps a block the program never frees, for the sanitizer check of the harness),
// --ignore-opens N (the first N Open commands open nothing, as in a window still busy).
#include <wx/button.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/snglinst.h>
#include <wx/wx.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace
{
const char* const kTitle = "Userlevel Probe";

// Written under a temporary name and renamed, so a reader never sees half a file.
void WriteFile(const std::string& name, const std::string& text)
{
    const std::string temporary = name + ".part";
    if (FILE* file = std::fopen(temporary.c_str(), "wb"))
    {
        std::fwrite(text.data(), 1, text.size(), file);
        std::fclose(file);
        std::rename(temporary.c_str(), name.c_str());
    }
}

enum
{
    ID_OPEN = wxID_HIGHEST + 1,
    ID_FOLDER,
    ID_PRESS
};

class ProbeFrame : public wxFrame
{
public:
    ProbeFrame(bool askOnClose, int ignoreOpens)
        : wxFrame(nullptr, wxID_ANY, kTitle, wxDefaultPosition, wxSize(600, 400)),
          m_askOnClose(askOnClose), m_ignoreOpens(ignoreOpens)
    {
        auto* file = new wxMenu;
        file->Append(ID_OPEN, "&Open...\tCtrl+O");
        file->Append(ID_FOLDER, "Choose &Folder...\tCtrl+D");
        file->AppendSeparator();
        file->Append(wxID_EXIT, "E&xit\tCtrl+Q");
        auto* bar = new wxMenuBar;
        bar->Append(file, "&File");
        SetMenuBar(bar);

        // A plain colour the screenshot test looks for, and a button at a fixed place.
        auto* panel = new wxPanel(this);
        panel->SetBackgroundColour(wxColour(200, 30, 40));
        new wxButton(panel, ID_PRESS, "Press", wxPoint(20, 20), wxSize(140, 50));

        Bind(wxEVT_MENU, &ProbeFrame::OnOpen, this, ID_OPEN);
        Bind(wxEVT_MENU, &ProbeFrame::OnFolder, this, ID_FOLDER);
        Bind(
            wxEVT_MENU, [this](wxCommandEvent&) { Close(); }, wxID_EXIT);
        Bind(wxEVT_BUTTON, &ProbeFrame::OnPress, this, ID_PRESS);
        Bind(wxEVT_CLOSE_WINDOW, &ProbeFrame::OnClose, this);
    }

private:
    void OnOpen(wxCommandEvent&)
    {
        WriteFile("opens.txt", std::to_string(++m_opens));
        if (m_opens <= m_ignoreOpens)
            return;
        wxFileDialog dialog(this, "Open a probe file", "", "", "*.*",
                            wxFD_OPEN | wxFD_FILE_MUST_EXIST);
        if (dialog.ShowModal() == wxID_OK)
            WriteFile("chosen.txt", dialog.GetPath().utf8_string());
    }

    void OnFolder(wxCommandEvent&)
    {
        wxDirDialog dialog(this, "Choose a probe folder");
        if (dialog.ShowModal() == wxID_OK)
            WriteFile("folder.txt", dialog.GetPath().utf8_string());
    }

    void OnPress(wxCommandEvent&) { WriteFile("clicks.txt", std::to_string(++m_clicks)); }

    void OnClose(wxCloseEvent& event)
    {
        if (m_askOnClose && event.CanVeto() &&
            wxMessageBox("Close the probe?", kTitle, wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION) !=
                wxYES)
        {
            event.Veto();
            return;
        }
        WriteFile("closed.txt", "closed");
        Destroy();
    }

    bool m_askOnClose;
    int m_ignoreOpens;
    int m_opens = 0;
    int m_clicks = 0;
};

class ProbeApp : public wxApp
{
public:
    bool OnInit() override
    {
        bool ask = true;
        int ignoreOpens = 0;
        for (int i = 1; i < argc; ++i)
        {
            const wxString arg = argv[i];
            if (arg == "--exit-code" && i + 1 < argc)
                m_exitCode = std::atoi(argv[++i].utf8_str());
            else if (arg == "--no-question")
                ask = false;
            else if (arg == "--ignore-opens" && i + 1 < argc)
                ignoreOpens = std::atoi(argv[++i].utf8_str());
            else if (arg == "--leak")
                m_leak = std::malloc(4096);
        }
        m_checker = std::make_unique<wxSingleInstanceChecker>();
        if (!m_checker->Create("userlevel_probe") || m_checker->IsAnotherRunning())
        {
            wxMessageBox("The probe is already running.", kTitle, wxOK | wxICON_ERROR);
            return false;
        }
        auto* frame = new ProbeFrame(ask, ignoreOpens);
        SetTopWindow(frame);
        frame->Show();
        return true;
    }

    // wx ends the program with what OnRun answers; OnExit's answer is not used.
    int OnRun() override
    {
        wxApp::OnRun();
        return m_exitCode;
    }

    int OnExit() override
    {
        m_checker.reset();
        if (m_leak)
            std::memset(m_leak, 1, 4096); // used, so the block is not optimised away
        m_leak = nullptr;
        return 0;
    }

private:
    std::unique_ptr<wxSingleInstanceChecker> m_checker;
    int m_exitCode = 0;
    void* m_leak = nullptr;
};
} // namespace

wxIMPLEMENT_APP(ProbeApp);
