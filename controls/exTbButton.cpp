/*
 * Implements the flat tool bar button as a small state machine in m_state (normal, hover, pressed,
 * disabled), driven by OnMouse and Enable and drawn by OnPaint as a box fill, one of two bitmaps
 * and an optional label. The button starts as a 24-pixel square with its bitmap centred. SetLabel
 * widens it to fit the text right of the bitmap, and SetBitmaps returns it to the square.
 * Disabling stores the state in m_savedState so enabling can restore it. A release inside the
 * button sends a menu command synchronously to the parent.
 */
#include "controls/exTbButton.h"

#include <algorithm>

#include <wx/dcclient.h>
#include <wx/utils.h>

namespace
{
constexpr int kButtonSize = 24;
const wxColour kHoverFill(199, 212, 223);
const wxColour kPressedFill(177, 198, 218);
const wxColour kBoxFrame(96, 96, 96);
const wxColour kEngraveLight(255, 255, 255);
const wxColour kEngraveText(160, 160, 160);

// Where a bitmap of this extent sits in the 24-pixel square: centred, or at 0 when it does
// not fit.
int CentredOffset(int extent)
{
    // A 16-pixel bitmap gets offset 4; a 30-pixel one gets 0 and is drawn from the corner, its
    // excess cut off by the window edge.
    return extent > kButtonSize ? 0 : (kButtonSize - extent) / 2;
}
} // namespace

wxIMPLEMENT_DYNAMIC_CLASS(exTbButton, wxControl);

exTbButton::exTbButton() = default;

exTbButton::exTbButton(wxWindow* parent, wxWindowID id, const wxBitmap& normal,
                       const wxBitmap& disabled)
    : wxControl(parent, id, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE | wxTRANSPARENT_WINDOW,
                wxDefaultValidator, "control")
{
    // TakeBitmaps must run first: it sets m_bitmapWidth and m_bitmapHeight, which PlaceBitmap
    // centres.
    TakeBitmaps(normal, disabled);
    PlaceBitmap();
    ResizeTo(kButtonSize, kButtonSize);
}

exTbButton::~exTbButton() = default;

void exTbButton::TakeBitmaps(const wxBitmap& normal, const wxBitmap& disabled)
{
    // An invalid normal bitmap leaves the previous bitmap and its size in place.
    if (normal.IsOk())
    {
        m_bitmaps[0] = normal;
        m_bitmapWidth = normal.GetWidth();
        m_bitmapHeight = normal.GetHeight();
    }
    // Without its own disabled bitmap, the disabled state shows the normal one.
    if (disabled.IsOk())
        m_bitmaps[1] = disabled;
    else if (normal.IsOk())
        m_bitmaps[1] = normal;
}

void exTbButton::PlaceBitmap()
{
    m_bitmapX = CentredOffset(m_bitmapWidth);
    m_bitmapY = CentredOffset(m_bitmapHeight);
}

void exTbButton::ResizeTo(int width, int height)
{
    m_width = width;
    m_height = height;
    // Sizers then ask DoGetBestSize again and get the new m_width and m_height.
    InvalidateBestSize();
    SetSize(width, height);
}

bool exTbButton::Enable(bool enable)
{
    if (enable)
        DoEnable();
    else
        DoDisable();
    return true;
}

void exTbButton::DoDisable()
{
    // A second disable keeps the first saved state instead of saving kDisabled over it.
    if (!m_enabled)
        return;
    m_savedState = m_state;
    m_enabled = false;
    m_state = kDisabled;
    Refresh();
}

void exTbButton::DoEnable()
{
    if (m_enabled)
        return;
    // The pointer may have left while the button was disabled; the next enter shows hover.
    m_state = m_savedState == kHover ? kNormal : m_savedState;
    m_enabled = true;
    Refresh();
}

bool exTbButton::IsPressed()
{
    return m_state == kPressed;
}

bool exTbButton::Press()
{
    // The result tells the caller whether the look changed; Press and Release do not check
    // m_enabled.
    if (m_state == kPressed)
        return false;
    m_state = kPressed;
    Refresh();
    return true;
}

bool exTbButton::Release()
{
    if (m_state != kPressed)
        return false;
    m_state = kNormal;
    Refresh();
    return true;
}

void exTbButton::SetBitmaps(const wxBitmap& normal, const wxBitmap& disabled)
{
    // The size returns to the 24-pixel square even when a label is set.
    m_width = m_height = kButtonSize;
    TakeBitmaps(normal, disabled);
    m_savedState = kNormal;
    PlaceBitmap();
    ResizeTo(kButtonSize, kButtonSize);
    Refresh();
}

void exTbButton::SetLabel(const wxString& text, bool bold)
{
    // The first call decides the weight for the button's life.
    if (!m_labelFont)
        m_labelFont = std::make_unique<wxFont>(8, wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL,
                                               bold ? wxFONTWEIGHT_BOLD : wxFONTWEIGHT_NORMAL,
                                               false, wxString(), wxFONTENCODING_DEFAULT);
    m_label = text;
    wxControl::SetLabel(text);

    wxClientDC dc(this);
    dc.SetFont(*m_labelFont);
    wxCoord textWidth = 0;
    wxCoord textHeight = 0;
    dc.GetTextExtent(m_label, &textWidth, &textHeight);

    int height = m_height;
    // The height grows only for text taller than the button, to the text height plus 8.
    if (textHeight > m_height)
        height = textHeight + 8;
    // The label starts at m_bitmapWidth + 2 * m_bitmapX. A 16-pixel bitmap (offset 4) and 40-pixel
    // text give 40 + 16 + 8 + 8 = 72, leaving 8 pixels after the text.
    ResizeTo(textWidth + m_bitmapWidth + 2 * m_bitmapX + 8, height);
    Refresh();
}

void exTbButton::DrawBox(wxDC& dc, const wxColour& fill) const
{
    const wxPen oldPen = dc.GetPen();
    const wxBrush oldBrush = dc.GetBrush();
    dc.SetBrush(wxBrush(fill, wxBRUSHSTYLE_SOLID));
    dc.SetPen(*wxTRANSPARENT_PEN);
    // The fill uses a transparent pen, then a frame of radius 0 is drawn over its edge.
    dc.DrawRectangle(0, 0, m_width, m_height);
    dc.SetPen(wxPen(kBoxFrame, 1, wxPENSTYLE_SOLID));
    dc.DrawRoundedRectangle(0, 0, m_width, m_height, 0);
    // Restoring the pen and brush keeps the box colours out of the label drawing that follows.
    dc.SetPen(oldPen);
    dc.SetBrush(oldBrush);
}

void exTbButton::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    // The window is cleared only when a background colour has been set on it.
    if (UseBackgroundColour())
    {
        dc.SetBackground(wxBrush(GetBackgroundColour(), wxBRUSHSTYLE_SOLID));
        dc.Clear();
    }

    // Normal and disabled states draw no box; a state outside these four draws nothing at all.
    switch (m_state)
    {
    case kNormal:
        break;
    case kHover:
        DrawBox(dc, kHoverFill);
        break;
    case kPressed:
        DrawBox(dc, kPressedFill);
        break;
    case kDisabled:
        break;
    default:
        return;
    }
    const wxBitmap& bitmap = m_bitmaps[m_state == kDisabled ? 1 : 0];
    if (bitmap.IsOk())
        dc.DrawBitmap(bitmap, m_bitmapX, m_bitmapY, true);

    if (m_label.empty() || !m_labelFont)
        return;
    dc.SetFont(*m_labelFont);
    wxCoord textWidth = 0;
    wxCoord textHeight = 0;
    dc.GetTextExtent(m_label, &textWidth, &textHeight);
    // Capping the text height at the button height keeps y from going negative.
    textHeight = std::min(textHeight, wxCoord(m_height));
    const int x = m_bitmapWidth + 2 * m_bitmapX;
    // Both operands are non-negative here, so the division rounds down.
    const int y = (m_height - textHeight) / 2;
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    if (m_state == kDisabled)
    {
        dc.SetTextForeground(kEngraveLight);
        dc.DrawText(m_label, x + 1, y + 1);
        dc.SetTextForeground(kEngraveText);
        dc.DrawText(m_label, x, y);
    }
    else
    {
        dc.SetTextForeground(GetForegroundColour());
        dc.DrawText(m_label, x, y);
    }
}

void exTbButton::OnEraseBackground(wxEraseEvent& event)
{
    // No themed tool bar band to show through on this platform: the default erase runs.
    event.Skip();
}

void exTbButton::OnSize(wxSizeEvent& event)
{
    Refresh();
    event.Skip();
}

void exTbButton::OnMouse(wxMouseEvent& event)
{
    // While disabled, enter and leave are ignored too, so m_state no longer follows the pointer.
    if (!m_enabled)
        return;

    // Any mouse button presses and releases the button, not only the left one.
    if (event.ButtonDown())
    {
        m_state = kPressed;
        Refresh();
    }
    else if (event.ButtonUp())
    {
        m_state = kNormal;
        const wxSize client = GetClientSize();
        const wxPoint at = event.GetPosition();
        // Only a release inside the client area sends the command; a release outside just restores
        // the look.
        if (at.x >= 0 && at.y >= 0 && at.x < client.x && at.y < client.y)
        {
            // ProcessEvent runs the parent's handler before this method continues.
            wxCommandEvent command(wxEVT_COMMAND_MENU_SELECTED, GetId());
            command.SetEventObject(GetParent());
            if (wxWindow* parent = GetParent())
                parent->GetEventHandler()->ProcessEvent(command);
            // The command may have disabled the button; it keeps that look.
            if (!m_enabled)
                return;
        }
        // The pointer's position is read again, since the command may have moved or hidden the
        // button. Only a shown button still under the pointer returns to hover.
        const wxPoint pointer = ScreenToClient(wxGetMousePosition());
        const wxSize size = GetClientSize();
        if (IsShown() && pointer.x >= 0 && pointer.y >= 0 && pointer.x < size.x &&
            pointer.y < size.y)
            m_state = kHover;
        Refresh();
    }
    else if (event.Entering())
    {
        m_state = kHover;
        Refresh();
    }
    else if (event.Leaving())
    {
        // Leaving drops the hover or pressed look.
        if (m_state == kHover || m_state == kPressed)
        {
            m_state = kNormal;
            Refresh();
        }
    }
}

// The handlers are virtual, so a derived button can change any of them.
// clang-format off
wxBEGIN_EVENT_TABLE(exTbButton, wxControl)
    EVT_PAINT(exTbButton::OnPaint)
    EVT_ERASE_BACKGROUND(exTbButton::OnEraseBackground)
    EVT_SIZE(exTbButton::OnSize)
    EVT_MOUSE_EVENTS(exTbButton::OnMouse)
wxEND_EVENT_TABLE()
