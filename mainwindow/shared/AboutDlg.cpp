/*
 * Builds the about box: the edition's icon and link beside an OK button, then an indented,
 * scrolled list of installed plug-ins between two horizontal rules. Each edition record is built
 * once as a function static and passed by reference to the constructor. The list is filled only
 * when the dialog receives its init-dialog event. GrowToShowPlugins then enlarges the box by
 * however much the list exceeds its pane, capped at the work area. OK and Escape both end the
 * modal loop with wxID_OK, and the link is handed to the desktop shell port.
 */
#include "mainwindow/shared/AboutDlg.h"

#include "engine/PluginManager.h"
#include "mainwindow/shared/DesktopShell.h"
#include "mainwindow/shared/ProgramIcon.h"
#include "platform/gui/DisplayArea.h"

#include <algorithm>
#include <wx/button.h>
#include <wx/hyperlink.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/statline.h>
#include <wx/stattext.h>

namespace
{
const wxString kVersion = "1.0";
// A reserved domain: the product has no public site of its own.
const wxString kAddress = "https://quorvex.example/";
} // namespace

const AboutEdition& FullAboutEdition()
{
    // Built on the first call and kept for the program's lifetime, so the returned reference never
    // dangles, even as a default argument.
    static const AboutEdition edition{kFullIconName, "Quorvex " + kVersion, kAddress,
                                      "About Quorvex"};
    return edition;
}

const AboutEdition& ExpressAboutEdition()
{
    static const AboutEdition edition{kExpressIconName, "Quorvex Express " + kVersion, kAddress,
                                      "About Quorvex Express"};
    return edition;
}

wxString InstalledPluginsText(const CPluginManager* plugins)
{
    wxString text;
    if (!plugins)
        return text;
    for (const auto& plugin : plugins->m_plugins)
        text << plugin->m_desc << '\n';
    return text;
}

CAboutDlg::CAboutDlg(wxWindow* parent, const wxString& title, const wxSize& size,
                     const AboutEdition& edition)
    : wxDialog(parent, wxID_ANY, title, wxDefaultPosition, size, wxDEFAULT_DIALOG_STYLE, "dialog")
{
    // The outer sizer gives a 10-pixel margin around the content column: header row, rule, plug-in
    // block, rule.
    auto* outer = new wxBoxSizer(wxVERTICAL);
    auto* content = new wxBoxSizer(wxVERTICAL);
    outer->Add(content, 1, wxEXPAND | wxALL, 10);

    auto* top = new wxBoxSizer(wxHORIZONTAL);
    m_icon = new wxStaticBitmap(this, wxID_ANY, LoadProgramIcon(edition.iconName, 32),
                                wxDefaultPosition, wxDefaultSize, 0, "staticBitmap");
    top->Add(m_icon, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    m_link = new wxHyperlinkCtrl(this, wxID_ANY, edition.productText, edition.address,
                                 wxDefaultPosition, wxDefaultSize, wxHL_DEFAULT_STYLE, "hyperlink");
    top->Add(m_link, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    // Two rows, one column, with only the first cell used; given proportion 1 in the row, it takes
    // the width left after the icon and link, so the right alignment puts OK at the dialog's right
    // edge.
    auto* buttonGrid = new wxGridSizer(2, 1, 0, 0);
    m_okButton = new wxButton(this, wxID_ANY, "OK", wxDefaultPosition, wxDefaultSize, 0,
                              wxDefaultValidator, "button");
    buttonGrid->Add(m_okButton, 0, wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL | wxALL, 5);
    top->Add(buttonGrid, 1, wxEXPAND | wxALL, 5);
    content->Add(top, 0, wxEXPAND | wxALL, 5);

    m_topLine = new wxStaticLine(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_HORIZONTAL,
                                 "staticLine");
    content->Add(m_topLine, 0, wxEXPAND | wxALL, 5);

    auto* plugins = new wxBoxSizer(wxVERTICAL);
    auto* heading = new wxBoxSizer(wxHORIZONTAL);
    // A 30-pixel spacer indents the heading; the list below is indented by a 40-pixel spacer, so
    // it sits further in than its heading.
    heading->Add(30, 0, 0, wxEXPAND | wxALL, 5);
    heading->Add(new wxStaticText(this, wxID_ANY, "Installed Plugins", wxDefaultPosition,
                                  wxDefaultSize, 0, "staticText"),
                 0, wxALL, 5);
    plugins->Add(heading, 0, wxEXPAND | wxALL, 5);
    auto* list = new wxBoxSizer(wxHORIZONTAL);
    list->Add(40, 0, 0, wxEXPAND | wxALL, 5);
    // The list scrolls when the box, grown to the screen's size, still cannot show it whole.
    m_pluginPane = new wxScrolledWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                        wxVSCROLL | wxHSCROLL | wxBORDER_NONE, "pluginPane");
    m_pluginPane->SetScrollRate(8, 8);
    // A 1×1 minimum stops the pane from demanding its content's full size, so the dialog keeps the
    // size it was given and the pane scrolls instead.
    m_pluginPane->SetMinSize(wxSize(1, 1));
    auto* paneSizer = new wxBoxSizer(wxVERTICAL);
    m_pluginList = new wxStaticText(m_pluginPane, wxID_ANY, wxEmptyString, wxDefaultPosition,
                                    wxDefaultSize, 0, "staticText");
    // Added at proportion 0 without wxEXPAND, so the text's own size becomes the sizer's minimum,
    // which GrowToShowPlugins reads as the list's full extent.
    paneSizer->Add(m_pluginList, 0, 0, 0);
    m_pluginPane->SetSizer(paneSizer);
    list->Add(m_pluginPane, 1, wxEXPAND | wxALL, 5);
    plugins->Add(list, 1, wxEXPAND | wxALL, 5);
    content->Add(plugins, 1, wxEXPAND | wxALL, 5);

    m_bottomLine = new wxStaticLine(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                    wxLI_HORIZONTAL, "staticLine");
    content->Add(m_bottomLine, 0, wxEXPAND | wxALL, 5);

    SetSizer(outer);
    // Escape presses OK, so it also reaches OnOK and ends with wxID_OK.
    SetEscapeId(m_okButton->GetId());
    Layout();

    m_okButton->Bind(wxEVT_BUTTON, &CAboutDlg::OnOK, this);
    Bind(wxEVT_INIT_DIALOG, &CAboutDlg::OnInitDialog, this);
    m_link->Bind(wxEVT_HYPERLINK, &CAboutDlg::OnLink, this);
}

void CAboutDlg::OnOK(wxCommandEvent&)
{
    // Ended here rather than through Close(): closing presses the escape button, which is
    // this one, and would come back here.
    EndDialog(wxID_OK);
}

void CAboutDlg::OnInitDialog(wxInitDialogEvent& event)
{
    m_pluginList->SetLabel(InstalledPluginsText(CPluginManager::Instance()));
    GrowToShowPlugins();
    // Skipped so the dialog's default init handling still runs after the list is filled.
    event.Skip();
}

void CAboutDlg::GrowToShowPlugins()
{
    // Layout first, so the pane's client size matches the dialog's current size before it is
    // compared with the list.
    Layout();
    m_pluginPane->FitInside();
    const wxSize list = m_pluginPane->GetSizer()->GetMinSize();
    const wxSize shown = m_pluginPane->GetClientSize();
    wxSize wanted = GetSize();
    // Only growth is added: a list 300×200 in a pane showing 250×120 turns a 380×279 box into
    // 430×359, while a dimension that already fits adds nothing.
    wanted.IncBy(std::max(0, list.x - shown.x), std::max(0, list.y - shown.y));
    const wxRect screen = WorkAreaOf(this);
    // Capped at the work area: on a screen 400 wide, the 430×359 above becomes 400×359, and the
    // pane scrolls for the rest.
    wanted.DecTo(screen.GetSize());
    // When nothing changes, the box is neither resized nor moved.
    if (wanted == GetSize())
        return;
    SetSize(wanted);
    Layout();
    // Laid out and refitted again, so the pane's scroll bars match its new size.
    m_pluginPane->FitInside();
    // Centred again, because the box has grown down and right from its old corner.
    CentreOnParent();
}

void CAboutDlg::OnLink(wxHyperlinkEvent& event)
{
    DesktopShell().OpenAddress(event.GetURL());
}
