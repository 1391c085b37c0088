#pragma once
// The full edition's "Information" pane: a read-only rich text showing the quick-start guide
// or the facts of one media file of the conversion list (MediaInfoText.h decides the text).

#include "engine/interfaces/MMContract.h"
#include "mainwindow/panels/MediaInfoText.h"

#include <vector>
#include <wx/panel.h>

class wxTextCtrl;

class CInfoPanel : public wxPanel
{
public:
    CInfoPanel(wxWindow* parent, const wxSize& size);

    // Replaces the text by the file's facts; the item is not null.
    virtual void ShowMediaInfo(MediaFileInfo* item);
    // Replaces the text by the guide.
    virtual void ShowQuickStart();

    wxTextCtrl* GetTextCtrl() const { return m_text; }
    // The least distance between two lines of text: 14 points, in pixels of the screen.
    int MinLinePitch() const;

private:
    void ShowPieces(const std::vector<InfoPiece>& pieces);
    // The pane's line spacing and margins, given to the native text view.
    void SpaceLines();

    wxTextCtrl* m_text = nullptr;
};
