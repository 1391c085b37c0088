#pragma once
// A push button that its owner paints completely, standing in for the native owner-drawn
// button. It behaves like a push button: it takes the focus with Tab or a click, looks pressed
// while the left button is held over it or the space bar is down, and sends wxEVT_BUTTON when
// the left button is released over it, the space bar is released or Enter is pressed while it
// has the focus; a disabled button ignores all of it. Every paint goes through DrawItem with
// the state the native owner-draw record carries, into a buffer the size of the button, which
// is then put on the screen in one piece.

#include <wx/control.h>
#include <wx/dcmemory.h>

struct SelfDrawnItem
{
    // The buffer to draw into; it holds the button's background colour on entry.
    wxMemoryDC& dc;
    // The whole button, starting at (0, 0).
    wxRect rect;
    // Pressed: the left button is held over the button, or the space bar is down.
    bool selected = false;
    bool focus = false;
    bool disabled = false;
};

class SelfDrawnButton : public wxControl
{
public:
    SelfDrawnButton();

    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                const wxValidator& validator, const wxString& name);

    // Makes the button the default item of its top-level window.
    virtual void SetDefault();

    // The pointer is over the button.
    bool IsMouseInside() const { return m_mouseInside; }
    // The pressed look is showing.
    bool IsPressed() const;

    bool AcceptsFocus() const override { return IsEnabled() && IsShown(); }
    bool Enable(bool enable = true) override;
    // Sets the text and repaints, as the native button does.
    void SetLabel(const wxString& label) override;

protected:
    // Paints the whole button; false when it painted nothing, so the background shows.
    virtual bool DrawItem(SelfDrawnItem& item) = 0;
    wxSize DoGetBestSize() const override;

private:
    void OnPaint(wxPaintEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnEnter(wxMouseEvent& event);
    void OnLeave(wxMouseEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnKeyUp(wxKeyEvent& event);
    void OnFocusChange(wxFocusEvent& event);
    void SetMouseInside(bool inside);
    void EndMousePress();
    void Click();

    bool m_mouseInside = false;
    // The left button went down on the button and is still held (the button has the capture).
    bool m_mousePressed = false;
    bool m_spacePressed = false;

    wxDECLARE_EVENT_TABLE();
};
