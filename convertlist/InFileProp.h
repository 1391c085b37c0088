#pragma once
// The decoder settings of one conversion list row: the decoder plug-in to read the file with
// and the range to convert (From and To, whole seconds; "99:99:99" is the end of the file).
// OK writes the choice into the row's record (the decoder by its plug-in entry, an untouched
// time exactly as it was) and ends with 0; Cancel, Escape and the close box end with 1 and
// change nothing. What the choice does to the row is the list panel's (OnDecoderSettings).

#include "engine/interfaces/MMContract.h"

#include <vector>
#include <wx/dialog.h>

class CPluginEntry;
class wxButton;
class wxChoice;
class wxStaticLine;
class wxStaticText;
class wxTextCtrl;

class CInFileProp : public wxDialog
{
public:
    // The Cancel button's identifier and the dialog's escape identifier.
    static const wxWindowID ID_DECODER_CANCEL;

    CInFileProp(wxWindow* parent, const wxString& title, const wxSize& size);
    ~CInFileProp() override;

    // Fills the controls from the record and keeps it; returns 0.
    int SetMediaFile(MediaFileInfo* item);

    MediaFileInfo* m_item = nullptr;
    wxStaticText* m_decoderLabel = nullptr;
    wxChoice* m_decoderChoice = nullptr;
    wxStaticLine* m_line1 = nullptr;
    wxStaticText* m_durationLabel = nullptr;
    wxStaticText* m_fromLabel = nullptr;
    wxTextCtrl* m_fromText = nullptr;
    wxStaticText* m_toLabel = nullptr;
    wxTextCtrl* m_toText = nullptr;
    wxStaticLine* m_line2 = nullptr;
    wxButton* m_okButton = nullptr;
    wxButton* m_cancelButton = nullptr;

private:
    void OnOK(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);
    void Finish(int code);

    // The plug-ins behind the choice's items, in the same order.
    std::vector<CPluginEntry*> m_decoders;
};
