/*
 * Builds a resizable window with a two-column grid of labels and read-only values from a FileFacts
 * record, and a Close button below a rule. Size and date rows appear only when the item exists.
 * Each value control is named after its label, which is how GetValue finds it again. Closing by
 * button, Escape or the title bar destroys the window. Placement looks at the other live
 * properties windows among the top-level windows.
 */
#include "mainwindow/shared/FilePropertiesDlg.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/toplevel.h>

CFilePropertiesDlg::CFilePropertiesDlg(wxWindow* parent, const FileFacts& facts)
    : wxDialog(parent, wxID_ANY, wxString::Format(_("%s Properties"), facts.name),
               wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER,
               "properties")
{
    auto* outer = new wxBoxSizer(wxVERTICAL);
    // Two columns with gaps of 6 pixels between rows and 10 between columns; only the value column
    // grows when the window is widened.
    auto* grid = new wxFlexGridSizer(2, 6, 10);
    grid->AddGrowableCol(1, 1);
    AddRow(grid, _("Name:"), facts.name);
    AddRow(grid, _("Folder:"), facts.folder);
    AddRow(grid, _("Type:"), facts.type);
    if (facts.exists)
    {
        AddRow(grid, _("Size:"), facts.size);
        AddRow(grid, _("Modified:"), facts.modified);
        AddRow(grid, _("Accessed:"), facts.accessed);
        AddRow(grid, _("Changed:"), facts.changed);
    }
    outer->Add(grid, 1, wxEXPAND | wxALL, 12);
    outer->Add(new wxStaticLine(this), 0, wxEXPAND | wxLEFT | wxRIGHT, 12);
    auto* close = new wxButton(this, wxID_CLOSE);
    outer->Add(close, 0, wxALIGN_RIGHT | wxALL, 12);
    SetSizerAndFit(outer);
    // After fitting to the content, the width is raised to at least 380 pixels, and the fitted
    // height is kept.
    SetSize(wxSize(std::max(GetSize().x, 380), GetSize().y));
    SetEscapeId(wxID_CLOSE);
    // Placed after the final size is set, so centring uses the real size.
    PlaceBesideOthers();

    // The Close button and Escape (which presses the escape button) both close for good.
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { Close(); }, wxID_CLOSE);
    Bind(wxEVT_CLOSE_WINDOW, &CFilePropertiesDlg::OnClose, this);
}

void CFilePropertiesDlg::AddRow(wxFlexGridSizer* grid, const wxString& label, const wxString& value)
{
    grid->Add(new wxStaticText(this, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
    // Read-only text, so a path can be selected and copied.
    auto* text = new wxTextCtrl(this, wxID_ANY, value, wxDefaultPosition, wxDefaultSize,
                                wxTE_READONLY | wxBORDER_NONE, wxDefaultValidator, label);
    // The borderless text takes the dialog's background, so it reads like a label yet stays
    // selectable.
    text->SetBackgroundColour(GetBackgroundColour());
    grid->Add(text, 1, wxEXPAND | wxALIGN_CENTER_VERTICAL);
}

void CFilePropertiesDlg::PlaceBesideOthers()
{
    const CFilePropertiesDlg* last = nullptr;
    // The last live properties window in wxTopLevelWindows order is the anchor; one already being
    // deleted is skipped, so a window just closed does not set the position.
    for (wxWindow* window : wxTopLevelWindows)
    {
        auto* other = dynamic_cast<const CFilePropertiesDlg*>(window);
        if (other && other != this && !other->IsBeingDeleted())
            last = other;
    }
    if (last)
        Move(last->GetPosition() + wxPoint(kCascadeStep, kCascadeStep));
    else
        CentreOnParent();
}

wxString CFilePropertiesDlg::GetValue(const wxString& label) const
{
    // The first child whose name is this label; a missing row or a control of another type gives
    // the empty text.
    const auto* text = dynamic_cast<wxTextCtrl*>(FindWindow(label));
    return text ? text->GetValue() : wxString();
}

void CFilePropertiesDlg::OnClose(wxCloseEvent&)
{
    // Destroyed rather than handled by default, so closing always frees the window and no veto is
    // honoured.
    Destroy();
}
