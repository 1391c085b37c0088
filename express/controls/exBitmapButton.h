#pragma once
// The Express window's Start/Stop and Exit button: a push button showing a picture and beside
// it a short label in a colour of its own, on a classic three-dimensional face that sinks when
// pressed and is stippled when disabled. It keeps the picture set of the toolkit's bitmap
// button (normal, pressed, focus, disabled and hover pictures, and two margins). There are no
// visual themes to follow here, so the classic face is the whole drawing, and on it every
// label is bold.

#include "platform/gui/SelfDrawnButton.h"

#include <wx/bitmap.h>
#include <wx/brush.h>
#include <wx/colour.h>

class exBitmapButton : public SelfDrawnButton
{
public:
    // A bare button for the class factory: no window.
    exBitmapButton();
    // The size is the initial and the minimum size; a -1 component comes from the best size.
    exBitmapButton(wxWindow* parent, wxWindowID id, const wxSize& size, const wxString& name);

    // Neither repaints by itself; the label or picture change that comes with them does.
    void SetLabelColour(const wxColour& colour) { m_labelColour = colour; }
    void SetLabelBold(bool bold) { m_bold = bold; }
    const wxColour& GetLabelColour() const { return m_labelColour; }
    bool IsLabelBold() const { return m_bold; }

    // The pictures; a null bitmap leaves that state to the next picture that applies.
    void SetBitmapLabel(const wxBitmap& bitmap);
    void SetBitmapPressed(const wxBitmap& bitmap);
    void SetBitmapFocus(const wxBitmap& bitmap);
    void SetBitmapDisabled(const wxBitmap& bitmap);
    void SetBitmapCurrent(const wxBitmap& bitmap);
    const wxBitmap& GetBitmapLabel() const { return m_normal; }
    const wxBitmap& GetBitmapPressed() const { return m_pressed; }
    const wxBitmap& GetBitmapFocus() const { return m_focus; }
    const wxBitmap& GetBitmapDisabled() const { return m_disabled; }
    const wxBitmap& GetBitmapCurrent() const { return m_hover; }
    // The margins the disabled pattern keeps from the edges.
    void SetMargins(int x, int y);

    // Drops the disabled pattern, which is built from the background colour.
    bool SetBackgroundColour(const wxColour& colour) override;

    // Gap between picture and label for a label of this width.
    static int LabelGap(int labelWidth) { return labelWidth < 20 ? 7 : 3; }

protected:
    bool DrawItem(SelfDrawnItem& item) override;
    wxSize DoGetBestSize() const override;
    virtual void OnSetBitmap();
    // The raised face, or the sunken one when pressed; right and bottom are exclusive.
    virtual void DrawFace(wxDC& dc, int left, int top, int right, int bottom, bool pressed);
    virtual void DrawButtonFocus(wxDC& dc, int left, int top, int right, int bottom, bool pressed);
    // ORs the 2 x 2 disabled pattern (black and the background colour) into the drawing, inset
    // by the margins when asked: the pattern's black cells leave the pixels as they are.
    virtual void DrawButtonDisable(wxMemoryDC& dc, int left, int top, int right, int bottom,
                                   bool withMargins);

private:
    void OnSysColourChanged(wxSysColourChangedEvent& event);
    void OnMouseEnterOrLeave(wxMouseEvent& event);
    void OnEraseBackground(wxEraseEvent& event);
    const wxBitmap& PictureFor(const SelfDrawnItem& item) const;

    wxBitmap m_normal;
    wxBitmap m_pressed;
    wxBitmap m_focus;
    wxBitmap m_disabled;
    wxBitmap m_hover;
    int m_marginX = 4;
    int m_marginY = 4;

    wxBrush m_brushDisabled;
    bool m_bold = false;
    wxColour m_labelColour{0, 0, 0};

    wxDECLARE_DYNAMIC_CLASS(exBitmapButton);
    wxDECLARE_EVENT_TABLE();
};
