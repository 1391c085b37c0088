#pragma once
// A horizontal slider drawn from four bitmaps (track, filled track, thumb, thumb under the
// mouse), ranging over 0..100. The user drags the thumb or clicks the track; each change of
// value reaches the parent as EVT_SLIDER_CHANGED. The program moves it with SetValue, which
// sends nothing.

#include <wx/bitmap.h>
#include <wx/event.h>
#include <wx/panel.h>

// Queued to the slider's parent after a user change: the slider's identifier, the parent as
// event object, the new value truncated toward zero as the integer.
wxDECLARE_EVENT(EVT_SLIDER_CHANGED, wxCommandEvent);
// Queued to the slider itself after each user change has been painted.
wxDECLARE_EVENT(EVT_SLIDER_REFRESHED, wxCommandEvent);

class exSlider : public wxPanel
{
public:
    exSlider(wxWindow* parent, wxWindowID id, double value, const wxString& name = "exSlider");

    void SetBitmaps(const wxBitmap& background, const wxBitmap& fill, const wxBitmap& thumb,
                    const wxBitmap& thumbHover);
    // Moves the thumb without an event; ignored while the user drags it.
    void SetValue(double value);
    wxRect GetThumbRect(double value) const;
    // The user's change to the value at mouse position x.
    void SetValueFromPos(int x);

    bool IsDragging() const { return m_dragging; }
    bool IsHover() const { return m_hover; }

    // The current value, which may hold a fraction after a user change.
    double m_curValue;

private:
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnEnterWindow(wxMouseEvent& event);
    void OnLeaveWindow(wxMouseEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    void OnCaptureChanged(wxMouseCaptureChangedEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnPaint(wxPaintEvent& event);
    void OnEraseBackground(wxEraseEvent& event);
    void OnFocus(wxFocusEvent& event);
    void OnRefreshed(wxCommandEvent& event);

    void UpdateHover(const wxPoint& mouse);
    void EndDrag();
    bool HasThumb() const { return m_thumbBitmap.IsOk(); }
    // No thumb picture (one missing from the archive) is a thumb of no width.
    int ThumbWidth() const { return HasThumb() ? m_thumbBitmap.GetWidth() : 0; }

    bool m_hover = false;
    bool m_dragging = false;
    int m_clientWidth = 0;
    int m_clientHeight = 0;
    wxRect m_thumbRect;
    int m_dragOffset = 0;
    wxBitmap m_bgBitmap;
    wxBitmap m_bgScaled;
    wxBitmap m_fillBitmap;
    wxBitmap m_fillScaled;
    wxBitmap m_thumbBitmap;
    wxBitmap m_thumbHoverBitmap;

    wxDECLARE_EVENT_TABLE();
};
