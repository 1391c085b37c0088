/*
 * A borderless control that paints itself through DrawItem into an off-screen bitmap and sends
 * wxEVT_BUTTON itself. Three flags give its pressed look: m_mousePressed while the left button is
 * held with the mouse captured, m_mouseInside for where the pointer is, and m_spacePressed while
 * Space is down; IsPressed combines them. A click comes on a left release inside, on Space's
 * release or on Return or keypad Enter. Disabling the button cancels a press, losing the capture
 * ends a mouse press and losing focus ends a Space press.
 */
#include "platform/gui/SelfDrawnButton.h"

#include <algorithm>

#include <wx/dcclient.h>
#include <wx/toplevel.h>

SelfDrawnButton::SelfDrawnButton() = default;

bool SelfDrawnButton::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                             const wxSize& size, long style, const wxValidator& validator,
                             const wxString& name)
{
    // The owner paints every pixel, so the toolkit never erases the background first.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    return wxControl::Create(parent, id, pos, size, style | wxBORDER_NONE, validator, name);
}

void SelfDrawnButton::SetDefault()
{
    // Makes this the top-level window's default item; does nothing when there is no top-level
    // parent.
    if (auto* top = wxDynamicCast(wxGetTopLevelParent(this), wxTopLevelWindow))
    {
        top->SetDefaultItem(this);
    }
}

bool SelfDrawnButton::IsPressed() const
{
    // A mouse press looks pressed only while the pointer is inside, so dragging out shows the
    // button raised without cancelling the press.
    return (m_mousePressed && m_mouseInside) || m_spacePressed;
}

bool SelfDrawnButton::Enable(bool enable)
{
    // Disabling ends any press and releases the capture, so a later enable does not resume a
    // half-finished click.
    if (!enable)
    {
        EndMousePress();
        m_spacePressed = false;
    }
    const bool changed = wxControl::Enable(enable);
    Refresh();
    return changed;
}

void SelfDrawnButton::SetLabel(const wxString& label)
{
    wxControl::SetLabel(label);
    InvalidateBestSize();
    Refresh();
}

wxSize SelfDrawnButton::DoGetBestSize() const
{
    const wxSize text = GetTextExtent(GetLabel());
    // Label extent plus 16 across and 10 down, at least 8 by 8: a 40 by 14 label gives 56 by 24.
    return wxSize(std::max(text.x + 16, 8), std::max(text.y + 10, 8));
}

void SelfDrawnButton::OnPaint(wxPaintEvent&)
{
    wxPaintDC screen(this);
    const wxSize size = GetClientSize();
    // A zero-sized client area draws nothing.
    if (size.x <= 0 || size.y <= 0)
    {
        return;
    }
    // The whole button is composed off screen and then copied to the window in one DrawBitmap.
    wxBitmap buffer(size);
    wxMemoryDC dc(buffer);
    dc.SetBackground(wxBrush(GetBackgroundColour()));
    dc.Clear();
    SelfDrawnItem item{dc, wxRect(size)};
    item.selected = IsPressed();
    item.focus = HasFocus();
    item.disabled = !IsEnabled();
    DrawItem(item);
    // The drawing may have swapped the buffer for a processed copy.
    const wxBitmap drawn = dc.GetSelectedBitmap();
    // The bitmap is taken out of the memory context before it is drawn to the screen.
    dc.SelectObject(wxNullBitmap);
    screen.DrawBitmap(drawn, 0, 0);
}

void SelfDrawnButton::OnLeftDown(wxMouseEvent& event)
{
    if (!IsEnabled())
    {
        return;
    }
    // Focus is taken so the focus look is drawn; the capture keeps the button seeing the release
    // even when it happens outside.
    SetFocus();
    if (!HasCapture())
    {
        CaptureMouse();
    }
    m_mousePressed = true;
    SetMouseInside(GetClientRect().Contains(event.GetPosition()));
    Refresh();
}

void SelfDrawnButton::OnLeftUp(wxMouseEvent& event)
{
    // A release that did not start with a press here is passed on.
    if (!m_mousePressed)
    {
        event.Skip();
        return;
    }
    const bool inside = GetClientRect().Contains(event.GetPosition());
    // The press ends and the capture is released before Click, so the click handler finds the
    // button already released.
    EndMousePress();
    SetMouseInside(inside);
    Refresh();
    if (inside && IsEnabled())
    {
        Click();
    }
}

void SelfDrawnButton::OnMotion(wxMouseEvent& event)
{
    const bool inside = GetClientRect().Contains(event.GetPosition());
    if (inside != m_mouseInside)
    {
        SetMouseInside(inside);
        // The pointer's position changes the look only during a press, so only then is a redraw
        // needed.
        if (m_mousePressed)
        {
            Refresh();
        }
    }
    event.Skip();
}

void SelfDrawnButton::OnEnter(wxMouseEvent& event)
{
    SetMouseInside(true);
    event.Skip();
}

void SelfDrawnButton::OnLeave(wxMouseEvent& event)
{
    // While the button holds the capture, the motion events say where the pointer is.
    if (!m_mousePressed)
    {
        SetMouseInside(false);
    }
    event.Skip();
}

// The press ends without a click; m_mouseInside is left as it was.
void SelfDrawnButton::OnCaptureLost(wxMouseCaptureLostEvent&)
{
    m_mousePressed = false;
    Refresh();
}

void SelfDrawnButton::OnKeyDown(wxKeyEvent& event)
{
    // Keys with modifiers, such as Ctrl+Space, are passed on untouched.
    if (!IsEnabled() || event.HasAnyModifiers())
    {
        event.Skip();
        return;
    }
    switch (event.GetKeyCode())
    {
    case WXK_SPACE:
        // Auto-repeated key-down events for a held Space cause no further redraws.
        if (!m_spacePressed)
        {
            m_spacePressed = true;
            Refresh();
        }
        break;
    // Return and keypad Enter click on key down at once, without a pressed look.
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER:
        Click();
        break;
    default:
        event.Skip();
        break;
    }
}

void SelfDrawnButton::OnKeyUp(wxKeyEvent& event)
{
    // Only the release of a Space press that began here clicks.
    if (event.GetKeyCode() != WXK_SPACE || !m_spacePressed)
    {
        event.Skip();
        return;
    }
    m_spacePressed = false;
    Refresh();
    if (IsEnabled())
    {
        Click();
    }
}

void SelfDrawnButton::OnFocusChange(wxFocusEvent& event)
{
    // Losing focus cancels a Space press, so its later key-up clicks nothing; both focus events
    // redraw for the focus look.
    if (event.GetEventType() == wxEVT_KILL_FOCUS)
    {
        m_spacePressed = false;
    }
    Refresh();
    event.Skip();
}

void SelfDrawnButton::SetMouseInside(bool inside)
{
    m_mouseInside = inside;
}

void SelfDrawnButton::EndMousePress()
{
    m_mousePressed = false;
    if (HasCapture())
    {
        ReleaseMouse();
    }
}

void SelfDrawnButton::Click()
{
    // A plain button command event from this control; HandleWindowEvent processes it here and, as
    // command events do, lets it rise to the parents.
    wxCommandEvent event(wxEVT_BUTTON, GetId());
    event.SetEventObject(this);
    HandleWindowEvent(event);
}

// clang-format off
wxBEGIN_EVENT_TABLE(SelfDrawnButton, wxControl)
    EVT_PAINT(SelfDrawnButton::OnPaint)
    EVT_LEFT_DOWN(SelfDrawnButton::OnLeftDown)
    EVT_LEFT_DCLICK(SelfDrawnButton::OnLeftDown)
    EVT_LEFT_UP(SelfDrawnButton::OnLeftUp)
    EVT_MOTION(SelfDrawnButton::OnMotion)
    EVT_ENTER_WINDOW(SelfDrawnButton::OnEnter)
    EVT_LEAVE_WINDOW(SelfDrawnButton::OnLeave)
    EVT_MOUSE_CAPTURE_LOST(SelfDrawnButton::OnCaptureLost)
    EVT_KEY_DOWN(SelfDrawnButton::OnKeyDown)
    EVT_KEY_UP(SelfDrawnButton::OnKeyUp)
    EVT_SET_FOCUS(SelfDrawnButton::OnFocusChange)
    EVT_KILL_FOCUS(SelfDrawnButton::OnFocusChange)
wxEND_EVENT_TABLE()
