/*
 * Implements the bitmap slider declared in exSlider.h. Mouse handlers turn pointer positions into
 * values through SliderGeometry, store them in m_curValue, recompute m_thumbRect and repaint.
 * m_hover (pointer over the thumb) decides whether a press starts a drag or jumps the value, and
 * m_dragging keeps SetValue and leaving the window from disturbing a drag until release or a
 * capture change ends it. OnSize keeps the stretched track bitmaps matched to the client size.
 * OnPaint composes track, clipped fill and thumb off screen and copies the result to the window in
 * one step.
 */
#include "controls/exSlider.h"

#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/settings.h>

#include "controls/SliderGeometry.h"

wxDEFINE_EVENT(EVT_SLIDER_CHANGED, wxCommandEvent);
wxDEFINE_EVENT(EVT_SLIDER_REFRESHED, wxCommandEvent);

exSlider::exSlider(wxWindow* parent, wxWindowID id, double value, const wxString& name)
    : wxPanel(parent, id, wxDefaultPosition, wxDefaultSize, wxHORIZONTAL, name), m_curValue(value)
{
}

void exSlider::SetBitmaps(const wxBitmap& background, const wxBitmap& fill, const wxBitmap& thumb,
                          const wxBitmap& thumbHover)
{
    // The scaled copies start as the originals; OnSize replaces them with stretched ones when the
    // client size differs from theirs.
    m_bgBitmap = m_bgScaled = background;
    m_fillBitmap = m_fillScaled = fill;
    m_thumbBitmap = thumb;
    m_thumbHoverBitmap = thumbHover;
}

wxRect exSlider::GetThumbRect(double value) const
{
    // With no thumb bitmap the rectangle has no width, so UpdateHover's Contains never sees the
    // pointer over it and a press always jumps the value.
    const int x = SliderGeometry::ThumbX(value, m_clientWidth, ThumbWidth(), HasThumb());
    if (!HasThumb())
        return wxRect(x, 0, 0, 0);
    const int trackHeight = m_bgScaled.IsOk() ? m_bgScaled.GetHeight() : 0;
    const int thumbHeight = m_thumbBitmap.GetHeight();
    // The thumb is centred on the track's height: a 20-pixel track and a 14-pixel thumb give y =
    // 3; with no track bitmap (height 0) the same thumb gets y = -7.
    return wxRect(x, (trackHeight - thumbHeight) / 2, m_thumbBitmap.GetWidth(), thumbHeight);
}

void exSlider::SetValueFromPos(int x)
{
    const auto value = SliderGeometry::ValueFromPos(x, m_clientWidth, ThumbWidth(), HasThumb());
    // An empty result or an unchanged value sends nothing and repaints nothing, so repeated motion
    // at one x stays quiet.
    if (!value || *value == m_curValue)
        return;

    if (wxWindow* parent = GetParent())
    {
        // Queued rather than processed, so the parent's handler runs after this method has stored
        // the new value and painted it.
        auto* changed = new wxCommandEvent(EVT_SLIDER_CHANGED, GetId());
        changed->SetEventObject(parent);
        changed->SetInt(SliderGeometry::TruncateToInt(*value));
        parent->GetEventHandler()->QueueEvent(changed);
    }
    m_curValue = *value;
    m_thumbRect = GetThumbRect(m_curValue);
    Refresh(false);
    // Update paints at once, so the thumb keeps up with the pointer during a drag before the next
    // motion event arrives.
    Update();

    auto* refreshed = new wxCommandEvent(EVT_SLIDER_REFRESHED, wxID_ANY);
    refreshed->SetEventObject(this);
    GetEventHandler()->QueueEvent(refreshed);
}

void exSlider::SetValue(double value)
{
    // A program change during a drag would pull the thumb away from the pointer.
    if (m_dragging)
        return;
    // Only a value ProgramValue accepts is taken. Without Update, the repaint waits for the next
    // paint cycle.
    const auto shown = SliderGeometry::ProgramValue(value);
    if (!shown || *shown == m_curValue)
        return;
    m_curValue = *shown;
    m_thumbRect = GetThumbRect(m_curValue);
    Refresh(false);
}

void exSlider::OnLeftDown(wxMouseEvent& event)
{
    // The capture is a pointer grab here, so it is held only while the button is down.
    if (!HasCapture())
        CaptureMouse();
    if (m_hover)
    {
        m_dragging = true;
        // The offset from the thumb's centre keeps the thumb from jumping under the pointer: thumb
        // at x 40 and 10 wide (centre 45), press at 48 gives offset 3, so later motion at 60 sets
        // the value from 57.
        m_dragOffset = event.GetX() - (m_thumbRect.x + m_thumbRect.width / 2);
    }
    else
    {
        // A press off the thumb moves the value to the pressed point at once and reports it.
        SetValueFromPos(event.GetX());
    }
}

void exSlider::OnMotion(wxMouseEvent& event)
{
    if (m_dragging)
        SetValueFromPos(event.GetX() - m_dragOffset);
    UpdateHover(event.GetPosition());
}

void exSlider::OnLeftUp(wxMouseEvent& event)
{
    // A drag ends on release; otherwise hover is cleared here and UpdateHover below sets it again
    // if the pointer is still over the thumb.
    if (m_dragging)
        m_dragging = false;
    else if (m_hover)
        m_hover = false;
    if (HasCapture())
        ReleaseMouse();
    UpdateHover(event.GetPosition());
    Refresh(false);
}

void exSlider::OnEnterWindow(wxMouseEvent& event)
{
    UpdateHover(event.GetPosition());
}

void exSlider::OnLeaveWindow(wxMouseEvent&)
{
    // During a drag the capture is kept, so the drag goes on while the pointer is outside the
    // window.
    if (m_dragging)
        return;
    if (HasCapture())
        ReleaseMouse();
    m_hover = false;
    Refresh(false);
}

void exSlider::EndDrag()
{
    m_dragging = false;
    m_hover = false;
    Refresh(false);
}

void exSlider::OnCaptureLost(wxMouseCaptureLostEvent&)
{
    EndDrag();
}

void exSlider::OnCaptureChanged(wxMouseCaptureChangedEvent& event)
{
    // Only a capture taken by another window ends the drag; the change that gives this slider the
    // capture is ignored.
    if (event.GetCapturedWindow() != this)
        EndDrag();
}

void exSlider::UpdateHover(const wxPoint& mouse)
{
    const bool hover = GetThumbRect(m_curValue).Contains(mouse);
    if (hover != m_hover)
    {
        m_hover = hover;
        Refresh(false);
    }
}

namespace
{
wxBitmap Stretched(const wxBitmap& bitmap, const wxSize& size)
{
    if (!bitmap.IsOk())
        return bitmap;
    // Stretched in both directions to the whole client area; an invalid bitmap comes back
    // unchanged.
    return wxBitmap(bitmap.ConvertToImage().Scale(size.x, size.y, wxIMAGE_QUALITY_NORMAL));
}
} // namespace

void exSlider::OnSize(wxSizeEvent& event)
{
    const wxSize client = GetClientSize();
    m_clientWidth = client.x;
    m_clientHeight = client.y;
    m_thumbRect = GetThumbRect(m_curValue);
    event.Skip();
    // An empty client area keeps the old scaled bitmaps, but the thumb rectangle above is already
    // renewed for it.
    if (client.x <= 0 || client.y <= 0)
        return;
    // Same size as before: the costly rescale is skipped.
    if (m_bgScaled.IsOk() && m_bgScaled.GetSize() == client)
        return;
    m_bgScaled = Stretched(m_bgBitmap, client);
    m_fillScaled = Stretched(m_fillBitmap, client);
}

void exSlider::OnPaint(wxPaintEvent&)
{
    wxPaintDC target(this);
    if (m_clientWidth <= 0 || m_clientHeight <= 0)
        return;
    // Every pixel is drawn into this buffer first, so the window never shows a half-drawn slider.
    wxBitmap buffer(m_clientWidth, m_clientHeight);
    wxMemoryDC dc(buffer);
    dc.SetBackground(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)));
    dc.Clear();
    if (m_bgScaled.IsOk())
        dc.DrawBitmap(m_bgScaled, 0, 0, true);
    if (m_fillScaled.IsOk())
    {
        // The fill ends under the thumb's left edge; at 0 one column of it shows.
        wxDCClipper clip(dc, wxRect(0, 0, m_thumbRect.x + 1, m_clientHeight));
        dc.DrawBitmap(m_fillScaled, 0, 0, true);
    }
    if (HasThumb())
    {
        const wxBitmap& thumb =
            m_hover && m_thumbHoverBitmap.IsOk() ? m_thumbHoverBitmap : m_thumbBitmap;
        dc.DrawBitmap(thumb, m_thumbRect.x, m_thumbRect.y, true);
    }
    target.Blit(0, 0, m_clientWidth, m_clientHeight, &dc, 0, 0, wxCOPY, true);
}

void exSlider::OnEraseBackground(wxEraseEvent&) {}

void exSlider::OnFocus(wxFocusEvent&) {}

void exSlider::OnRefreshed(wxCommandEvent&) {}

// clang-format off
wxBEGIN_EVENT_TABLE(exSlider, wxPanel)
    EVT_LEFT_DOWN(exSlider::OnLeftDown)
    EVT_LEFT_UP(exSlider::OnLeftUp)
    EVT_MOTION(exSlider::OnMotion)
    EVT_ENTER_WINDOW(exSlider::OnEnterWindow)
    EVT_LEAVE_WINDOW(exSlider::OnLeaveWindow)
    EVT_MOUSE_CAPTURE_LOST(exSlider::OnCaptureLost)
    EVT_MOUSE_CAPTURE_CHANGED(exSlider::OnCaptureChanged)
    EVT_SIZE(exSlider::OnSize)
    EVT_PAINT(exSlider::OnPaint)
    // The whole area is painted from the buffer, so erasing would only flicker; focus
    // changes and the slider's own refresh notice go no further.
    EVT_ERASE_BACKGROUND(exSlider::OnEraseBackground)
    EVT_SET_FOCUS(exSlider::OnFocus)
    EVT_KILL_FOCUS(exSlider::OnFocus)
    wx__DECLARE_EVT1(EVT_SLIDER_REFRESHED, wxID_ANY, wxCommandEventHandler(exSlider::OnRefreshed))
wxEND_EVENT_TABLE()
