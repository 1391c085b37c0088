#pragma once
// The full edition's "Information" pane: a read-only rich text showing the quick-start guide
// or the facts of one media file of the conversion list (MediaInfoText.h decides the text).

#include "engine/interfaces/MMContract.h"
#include "mainwindow/MediaInfoText.h"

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

private:
    void ShowPieces(const std::vector<InfoPiece>& pieces);

    wxTextCtrl* m_text = nullptr;
};
