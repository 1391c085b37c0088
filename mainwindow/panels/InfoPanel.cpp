#include "mainwindow/panels/InfoPanel.h"

#include <algorithm>
#include <wx/dcscreen.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/wupdlock.h>

#ifdef __WXGTK__
#include <glib-object.h>
#endif

namespace
{
// Four pixels of margin as tenths of a millimetre at the screen's usual 96 dots per inch.
constexpr int kMarginTenthsMm = 11;
constexpr int kMarginPixels = 4;
// Lines stand at least 14 points apart.
constexpr int kMinLinePoints = 14;

wxColour ColourOf(InfoColour colour)
{
    switch (colour)
    {
    case InfoColour::Navy:
        return wxColour(10, 20, 100);
    case InfoColour::DarkBlue:
        return wxColour(10, 20, 80);
    case InfoColour::Blue:
        return *wxBLUE;
    case InfoColour::Red:
        return *wxRED;
    case InfoColour::Black:
        break;
    }
    return *wxBLACK;
}

wxFont FontOf(InfoFont font)
{
    switch (font)
    {
    case InfoFont::Title:
        return wxFont(11, wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD);
    case InfoFont::Strong:
        return wxFont(9, wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD);
    case InfoFont::Body:
        break;
    }
    return wxFont(9, wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL);
}
} // namespace

CInfoPanel::CInfoPanel(wxWindow* parent, const wxSize& size)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, size, wxTAB_TRAVERSAL, "panel")
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    m_text = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                            wxTE_MULTILINE | wxTE_READONLY | wxTE_RICH | wxBORDER_NONE,
                            wxDefaultValidator, "text");
    sizer->Add(m_text, 1, wxEXPAND, 0);
    SetSizer(sizer);
    Layout();
    SpaceLines();
}

int CInfoPanel::MinLinePitch() const
{
    return (kMinLinePoints * wxScreenDC().GetPPI().y + 71) / 72;
}

void CInfoPanel::SpaceLines()
{
#ifdef __WXGTK__
    // wx's text styles on GTK carry neither a line spacing nor a right margin: the text view's
    // own pixel spacing gives them. Every line gets what a line of the body font lacks of the
    // least pitch, so the title's taller line stands a little further off than it needs.
    const wxFont body = FontOf(InfoFont::Body);
    int width = 0;
    int height = 0;
    m_text->GetTextExtent("Xg", &width, &height, nullptr, nullptr, &body);
    const int extra = std::max(0, MinLinePitch() - height);
    g_object_set(G_OBJECT(m_text->GetConnectWidget()), "pixels-below-lines", extra,
                 "pixels-inside-wrap", extra, "left-margin", kMarginPixels, "right-margin",
                 kMarginPixels, nullptr);
#endif
}

void CInfoPanel::ShowPieces(const std::vector<InfoPiece>& pieces)
{
    {
        // A frozen control fills its text apart from the view, which then lays the text out
        // once instead of at every piece; the view is back before it is scrolled.
        wxWindowUpdateLocker filling(m_text);
        m_text->Clear();
        for (const InfoPiece& piece : pieces)
        {
            wxTextAttr style(ColourOf(piece.colour), wxNullColour, FontOf(piece.font));
#ifndef __WXGTK__
            // The margins of the pane's paragraphs (GTK takes them from the view itself).
            style.SetLeftIndent(kMarginTenthsMm);
            style.SetRightIndent(kMarginTenthsMm);
#endif
            m_text->SetDefaultStyle(style);
            m_text->AppendText(piece.text);
        }
    }
    m_text->SetInsertionPoint(0);
    m_text->ShowPosition(0);
}

void CInfoPanel::ShowMediaInfo(MediaFileInfo* item)
{
    if (item)
        ShowPieces(MediaInfoPieces(*item));
}

void CInfoPanel::ShowQuickStart()
{
    ShowPieces(QuickStartPieces());
}
