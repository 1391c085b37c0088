/*
 * Builds the decoder settings dialog and moves one record's settings in and out of it. The
 * constructor lays out a decoder choice, filled from the plug-ins that have a source filter, and
 * two time fields. SetMediaFile fills the controls from a record and keeps it in m_item. OnOK
 * writes the chosen entry and the range read through ReadRangeTexts into that record. Both buttons
 * end the modal loop through Finish, with 0 or 1.
 */
#include "convertlist/InFileProp.h"

#include "convertlist/DecoderSettings.h"
#include "engine/PluginManager.h"

#include <algorithm>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/filename.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

// A fresh identifier from the toolkit, shared by the Cancel button and SetEscapeId below.
const wxWindowID CInFileProp::ID_DECODER_CANCEL = wxNewId();

namespace
{
const wxColour kLabelColour(86, 3, 0);

// At least 60 pixels, and wide enough for a whole time with GTK's padding around the text.
wxSize TimeFieldSize(wxTextCtrl* field)
{
    // Measured on the widest text the field holds, the open-end marker, then grown by the
    // control's own borders through GetSizeFromTextSize.
    const int text = field->GetTextExtent("99:99:99").x;
    return wxSize(std::max(60, field->GetSizeFromTextSize(text).x), -1);
}
} // namespace

CInFileProp::CInFileProp(wxWindow* parent, const wxString& title, const wxSize& size)
    : wxDialog(parent, wxID_ANY, title, wxDefaultPosition, size, wxDEFAULT_DIALOG_STYLE, "dialog")
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    auto* group =
        new wxStaticBoxSizer(new wxStaticBox(this, wxID_ANY, "Decoder Settings", wxDefaultPosition,
                                             wxDefaultSize, 0, "groupBox"),
                             wxVERTICAL);
    // Controls in the group are created as children of its static box, as a wxStaticBoxSizer
    // expects.
    wxWindow* box = group->GetStaticBox();

    m_decoderLabel = new wxStaticText(box, wxID_ANY, "Decoder", wxDefaultPosition, wxDefaultSize, 0,
                                      "staticText");
    m_decoderLabel->SetForegroundColour(kLabelColour);
    group->Add(m_decoderLabel, 0, wxALL, 5);
    auto* decoderRow = new wxBoxSizer(wxHORIZONTAL);
    decoderRow->AddSpacer(50);
    m_decoderChoice = new wxChoice(box, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, nullptr, 0,
                                   wxDefaultValidator, "choice");
    m_decoderChoice->SetMinSize(wxSize(160, -1));
    decoderRow->Add(m_decoderChoice, 0, wxALL, 5);
    group->Add(decoderRow, 0, wxEXPAND);
    m_line1 = new wxStaticLine(box, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_HORIZONTAL,
                               "staticLine");
    group->Add(m_line1, 0, wxEXPAND | wxALL, 5);

    m_durationLabel = new wxStaticText(box, wxID_ANY, "Duration", wxDefaultPosition, wxDefaultSize,
                                       0, "staticText");
    m_durationLabel->SetForegroundColour(kLabelColour);
    group->Add(m_durationLabel, 0, wxALL, 5);
    auto* rangeRow = new wxBoxSizer(wxHORIZONTAL);
    rangeRow->AddSpacer(20);
    m_fromLabel =
        new wxStaticText(box, wxID_ANY, "From", wxDefaultPosition, wxDefaultSize, 0, "staticText");
    rangeRow->Add(m_fromLabel, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    m_fromText = new wxTextCtrl(box, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                wxTE_RIGHT, wxDefaultValidator, "text");
    m_fromText->SetMinSize(TimeFieldSize(m_fromText));
    rangeRow->Add(m_fromText, 0, wxALL, 5);
    rangeRow->AddSpacer(20);
    m_toLabel =
        new wxStaticText(box, wxID_ANY, "To", wxDefaultPosition, wxDefaultSize, 0, "staticText");
    rangeRow->Add(m_toLabel, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    m_toText = new wxTextCtrl(box, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                              wxTE_RIGHT, wxDefaultValidator, "text");
    m_toText->SetMinSize(TimeFieldSize(m_toText));
    rangeRow->Add(m_toText, 0, wxALL, 5);
    group->Add(rangeRow, 0, wxEXPAND);
    sizer->Add(group, 0, wxEXPAND | wxALL, 5);

    m_line2 = new wxStaticLine(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_HORIZONTAL,
                               "staticLine");
    sizer->Add(m_line2, 0, wxEXPAND | wxLEFT | wxRIGHT, 5);

    // Two columns with the first growable, so OK is pushed to the right edge of the first column
    // and Cancel sits beside it.
    auto* buttons = new wxFlexGridSizer(2);
    buttons->AddGrowableCol(0);
    m_okButton = new wxButton(this, wxID_ANY, "OK", wxDefaultPosition, wxDefaultSize, 0,
                              wxDefaultValidator, "button");
    m_cancelButton = new wxButton(this, ID_DECODER_CANCEL, "Cancel", wxDefaultPosition,
                                  wxDefaultSize, 0, wxDefaultValidator, "button");
    buttons->Add(m_okButton, 0, wxALIGN_RIGHT | wxTOP | wxLEFT, 20);
    buttons->Add(m_cancelButton, 0, wxTOP | wxLEFT, 20);
    sizer->Add(buttons, 0, wxEXPAND | wxBOTTOM, 10);

    SetSizer(sizer);
    // Escape then acts like the Cancel button, ending through OnCancel with 1.
    SetEscapeId(ID_DECODER_CANCEL);
    // Whatever ends the dialog without OK must not read as OK.
    SetReturnCode(1);
    Layout();

    m_okButton->Bind(wxEVT_BUTTON, &CInFileProp::OnOK, this);
    m_cancelButton->Bind(wxEVT_BUTTON, &CInFileProp::OnCancel, this);

    // With no plug-in manager the choice stays empty, and OK keeps the record's decoder.
    if (const CPluginManager* plugins = CPluginManager::Instance())
        m_decoders = DecoderChoices(*plugins);
    // Appended in the order of m_decoders, so an item's index is also its position in that vector.
    for (const CPluginEntry* decoder : m_decoders)
        m_decoderChoice->Append(decoder->m_name);
}

CInFileProp::~CInFileProp()
{
    m_okButton->Unbind(wxEVT_BUTTON, &CInFileProp::OnOK, this);
    m_cancelButton->Unbind(wxEVT_BUTTON, &CInFileProp::OnCancel, this);
}

int CInFileProp::SetMediaFile(MediaFileInfo* item)
{
    // A decoder that is not among the choices gives -1, which clears the selection instead of
    // showing a wrong decoder.
    m_decoderChoice->SetSelection(ChoiceIndex(m_decoders, item->decoder));
    const wxFileName name(item->srcPath);
    // Uses the file name without its folder; a path with no name part falls back to the program
    // name.
    SetTitle(name.IsOk() && !name.GetFullName().empty() ? name.GetFullName() : wxString("Quorvex"));
    const RangeTexts texts = RangeFieldTexts(item->rangeStart, item->rangeEnd);
    // ChangeValue fills the field without sending a text-change event.
    m_fromText->ChangeValue(texts.from);
    m_toText->ChangeValue(texts.to);
    m_fromText->Enable();
    m_toText->Enable();
    // Only the pointer is kept, so the record must outlive the dialog because OnOK writes into it.
    m_item = item;
    return 0;
}

void CInFileProp::OnOK(wxCommandEvent&)
{
    // Without a record from SetMediaFile, OK changes nothing but still ends with 0.
    if (m_item)
    {
        const int chosen = m_decoderChoice->GetSelection();
        // No selection, or an index past the list, leaves the record's decoder as it was.
        if (chosen != wxNOT_FOUND && chosen < static_cast<int>(m_decoders.size()))
            m_item->decoder = m_decoders[chosen];
        // Read before the record's range is overwritten, since the stored times are what untouched
        // fields are compared against.
        const MediaRange range = ReadRangeTexts(m_fromText->GetValue(), m_toText->GetValue(),
                                                m_item->rangeStart, m_item->rangeEnd);
        m_item->rangeStart = range.start;
        m_item->rangeEnd = range.end;
    }
    Finish(0);
}

void CInFileProp::OnCancel(wxCommandEvent&)
{
    Finish(1);
}

void CInFileProp::Finish(int code)
{
    SetReturnCode(code);
    // ShowModal returns the code given to EndDialog, so callers see 0 for OK and 1 for every other
    // way out.
    EndDialog(code);
}
