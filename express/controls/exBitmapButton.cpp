/*
 * Draws a picture-and-label push button into the memory context that SelfDrawnButton hands to
 * DrawItem. PictureFor picks the picture for the item's state, and DrawItem places it with the
 * label beside it. With wxBU_AUTODRAW it also paints the bevelled face, the stipple over a
 * disabled button and the dotted focus outline. Each picture setter drops the cached best size and
 * repaints. The disabled pattern is built lazily, cached in m_brushDisabled, and dropped whenever
 * the background or system colours change.
 */
#include "express/controls/exBitmapButton.h"

#include <algorithm>
#include <cstdlib>

#include <wx/button.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/settings.h>

wxIMPLEMENT_DYNAMIC_CLASS(exBitmapButton, wxControl);

namespace
{

// One font serves for both measuring and drawing the label, so the measured extent matches the
// drawn text.
constexpr int LabelPointSize = 8;
// The picture's inset from an edge it is aligned to.
constexpr int EdgeInset = 4;
constexpr int FocusInset = 3;
const wxColour EmbossLight(255, 255, 255);
const wxColour EmbossGrey(160, 160, 160);

// A horizontal or vertical line from (x1, y1) up to but not including (x2, y2), in either
// direction, set pixel by pixel so that no smoothing blurs it.
void Line(wxDC& dc, int x1, int y1, int x2, int y2)
{
    // Only the end point is excluded: Line(dc, 0, 5, 3, 5) fills x 0 to 2, and Line(dc, 3, 5, 0,
    // 5) fills x 1 to 3. A zero-length or diagonal line draws nothing.
    if (y1 == y2 && x1 != x2)
    {
        const int from = x1 < x2 ? x1 : x2 + 1;
        dc.DrawRectangle(from, y1, std::abs(x2 - x1), 1);
    }
    else if (x1 == x2 && y1 != y2)
    {
        const int from = y1 < y2 ? y1 : y2 + 1;
        dc.DrawRectangle(x1, from, 1, std::abs(y2 - y1));
    }
}

} // namespace

exBitmapButton::exBitmapButton() = default;

exBitmapButton::exBitmapButton(wxWindow* parent, wxWindowID id, const wxSize& size,
                               const wxString& name)
{
    // wxBU_AUTODRAW is what makes DrawItem paint the face, stipple and focus dots and shift the
    // pressed picture.
    Create(parent, id, wxDefaultPosition, size, wxBU_AUTODRAW, wxDefaultValidator, name);
    SetInitialSize(size);
    m_labelColour = *wxBLACK;
    m_bold = false;
}

void exBitmapButton::SetBitmapLabel(const wxBitmap& bitmap)
{
    m_normal = bitmap;
    OnSetBitmap();
}

void exBitmapButton::SetBitmapPressed(const wxBitmap& bitmap)
{
    m_pressed = bitmap;
    OnSetBitmap();
}

void exBitmapButton::SetBitmapFocus(const wxBitmap& bitmap)
{
    m_focus = bitmap;
    OnSetBitmap();
}

void exBitmapButton::SetBitmapDisabled(const wxBitmap& bitmap)
{
    m_disabled = bitmap;
    OnSetBitmap();
}

void exBitmapButton::SetBitmapCurrent(const wxBitmap& bitmap)
{
    m_hover = bitmap;
    OnSetBitmap();
}

void exBitmapButton::SetMargins(int x, int y)
{
    m_marginX = x;
    m_marginY = y;
}

bool exBitmapButton::SetBackgroundColour(const wxColour& colour)
{
    if (!SelfDrawnButton::SetBackgroundColour(colour))
    {
        return false;
    }
    // The cached pattern holds the old background colour in two of its cells, so it must be
    // rebuilt on the next disabled draw.
    m_brushDisabled = wxNullBrush;
    return true;
}

void exBitmapButton::OnSetBitmap()
{
    // A focus picture stands in for a missing hover picture only under visual themes, which
    // this platform does not have.
    InvalidateBestSize();
    Refresh();
}

void exBitmapButton::OnSysColourChanged(wxSysColourChangedEvent& event)
{
    // Only a disabled button shows the pattern, so only then does the new colour need a repaint.
    m_brushDisabled = wxNullBrush;
    if (!IsEnabled())
    {
        Refresh();
    }
    event.Skip();
}

void exBitmapButton::OnMouseEnterOrLeave(wxMouseEvent& event)
{
    // Only a hover picture makes the look depend on the mouse; without one, entering or leaving
    // changes nothing.
    if (IsEnabled() && m_hover.IsOk())
    {
        Refresh();
    }
    event.Skip();
}

void exBitmapButton::OnEraseBackground(wxEraseEvent&)
{
    // The drawing covers the whole button, so erasing first would only flash.
}

wxSize exBitmapButton::DoGetBestSize() const
{
    if (!m_normal.IsOk())
    {
        return SelfDrawnButton::DoGetBestSize();
    }
    // The best size is exactly the normal picture's size, with no room counted for the label.
    const wxSize best = m_normal.GetSize();
    CacheBestSize(best);
    return best;
}

// Order of precedence: pressed, then hover, then focus, then disabled, then normal. A state whose
// picture is null falls through to the next one.
const wxBitmap& exBitmapButton::PictureFor(const SelfDrawnItem& item) const
{
    if (item.selected && m_pressed.IsOk())
    {
        return m_pressed;
    }
    if (m_hover.IsOk() && IsMouseInside())
    {
        return m_hover;
    }
    if (item.focus && m_focus.IsOk())
    {
        return m_focus;
    }
    if (item.disabled && m_disabled.IsOk())
    {
        return m_disabled;
    }
    return m_normal;
}

bool exBitmapButton::DrawItem(SelfDrawnItem& item)
{
    wxMemoryDC& dc = item.dc;
    const bool selected = item.selected;
    const bool autoDraw = HasFlag(wxBU_AUTODRAW);
    const wxBitmap& picture = PictureFor(item);
    // With no usable picture nothing is drawn here and false goes back to the base.
    if (!picture.IsOk())
    {
        return false;
    }

    const int x = item.rect.x;
    const int y = item.rect.y;
    const int w = item.rect.width;
    const int h = item.rect.height;
    const int bw = picture.GetWidth();
    const int bh = picture.GetHeight();

    // Without visual themes every label is drawn bold, and the flag stays set.
    m_bold = true;
    const wxFont font(wxFontInfo(LabelPointSize).Bold(m_bold));
    const wxString label = GetLabel();
    wxCoord tw = 0;
    wxCoord th = 0;
    dc.GetTextExtent(label, &tw, &th, nullptr, nullptr, &font);
    // A 15-pixel label gets a gap of 7 and a 60-pixel label a gap of 3.
    const int gap = LabelGap(tw);
    const int cw = bw + tw + gap;

    // The picture, gap and label are centred as one block. For example, w 120, bw 32, tw 50 and
    // gap 3 give cw 85 and px = x + 17. Vertical placement uses only the picture's height.
    int px = x + (w - cw) / 2;
    if (HasFlag(wxBU_LEFT))
    {
        px = x + EdgeInset;
    }
    else if (HasFlag(wxBU_RIGHT))
    {
        px = x + w - cw - EdgeInset;
    }
    int py = y + (h - bh) / 2;
    if (HasFlag(wxBU_TOP))
    {
        py = y + EdgeInset;
    }
    else if (HasFlag(wxBU_BOTTOM))
    {
        py = y + h - bh - EdgeInset;
    }
    // A pressed button shifts its picture, and so its label, one pixel down and to the right.
    if (selected && autoDraw)
    {
        ++px;
        ++py;
    }

    if (autoDraw)
    {
        // The face goes first, then the picture, and the stipple covers both. The label comes
        // last, so it is never stippled.
        DrawFace(dc, x, y, x + w, y + h, selected);
    }
    dc.DrawBitmap(picture, px, py, true);
    if (autoDraw)
    {
        if (item.disabled)
        {
            DrawButtonDisable(dc, x, y, x + w, y + h, true);
        }
        else if (item.focus)
        {
            DrawButtonFocus(dc, x, y, x + w, y + h, selected);
        }
    }

    // The disabled pattern may have put a new bitmap into the context, which resets its font.
    dc.SetFont(font);
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    // The label follows the picture and gap, and it is always centred vertically on its own
    // height, whatever the top or bottom flags say.
    const int tx = px + bw + gap;
    const int ty = y + (h - th) / 2;
    if (item.disabled)
    {
        // The disabled label is embossed: a white copy one pixel lower, with a grey copy one pixel
        // left drawn over it.
        dc.SetTextForeground(EmbossLight);
        dc.DrawText(label, tx, ty + 1);
        dc.SetTextForeground(EmbossGrey);
        dc.DrawText(label, tx - 1, ty);
    }
    else
    {
        dc.SetTextForeground(m_labelColour);
        dc.DrawText(label, tx - 1, ty);
    }
    return true;
}

void exBitmapButton::DrawFace(wxDC& dc, int left, int top, int right, int bottom, bool pressed)
{
    // The colours are read on every draw, so a system colour change shows on the next repaint.
    const wxColour highlight = wxSystemSettings::GetColour(wxSYS_COLOUR_3DHIGHLIGHT);
    const wxColour light = wxSystemSettings::GetColour(wxSYS_COLOUR_3DLIGHT);
    const wxColour shadow = wxSystemSettings::GetColour(wxSYS_COLOUR_3DSHADOW);
    const wxColour darkShadow = wxSystemSettings::GetColour(wxSYS_COLOUR_3DDKSHADOW);
    const wxColour face = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);

    wxDCPenChanger noPen(dc, *wxTRANSPARENT_PEN);
    wxDCBrushChanger brush(dc, wxBrush(face));
    dc.DrawRectangle(left, top, right - left, bottom - top);

    // Four bevel lines are painted: outer top-left, inner top-left, inner bottom-right and outer
    // bottom-right. Pressing swaps dark for light, so the face looks sunken.
    dc.SetBrush(wxBrush(pressed ? darkShadow : highlight));
    Line(dc, left, top, right - 1, top);
    Line(dc, left, top + 1, left, bottom - 1);
    dc.SetBrush(wxBrush(pressed ? shadow : light));
    Line(dc, left + 1, top + 1, right - 2, top + 1);
    Line(dc, left + 1, top + 2, left + 1, bottom - 2);
    dc.SetBrush(wxBrush(pressed ? light : shadow));
    Line(dc, left + 1, bottom - 2, right - 1, bottom - 2);
    Line(dc, right - 2, bottom - 3, right - 2, top);
    dc.SetBrush(wxBrush(pressed ? highlight : darkShadow));
    Line(dc, left, bottom - 1, right + 2, bottom - 1);
    Line(dc, right - 1, bottom - 2, right - 1, top - 1);
}

void exBitmapButton::DrawButtonFocus(wxDC& dc, int left, int top, int right, int bottom, bool)
{
    // The renderers draw no focus rectangle into a memory bitmap on GTK, so the dotted
    // outline is set here pixel by pixel: every other pixel of the four edges, as on a
    // checkerboard starting at the top left corner.
    const wxRect rect =
        wxRect(wxPoint(left, top), wxPoint(right - 1, bottom - 1)).Deflate(FocusInset);
    // The outline rect is (right - left) - 6 pixels wide, so a button 6 pixels or narrower (or as
    // short) gets no outline.
    if (rect.width <= 0 || rect.height <= 0)
    {
        return;
    }
    wxDCPenChanger noPen(dc, *wxTRANSPARENT_PEN);
    wxDCBrushChanger dots(dc, wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNTEXT)));
    const auto dot = [&](int x, int y)
    {
        // Pixel parity is taken from the outline's top-left corner, so that corner is always
        // dotted and its neighbours are not.
        if ((x - rect.GetLeft() + y - rect.GetTop()) % 2 == 0)
        {
            dc.DrawRectangle(x, y, 1, 1);
        }
    };
    for (int x = rect.GetLeft(); x <= rect.GetRight(); ++x)
    {
        dot(x, rect.GetTop());
        dot(x, rect.GetBottom());
    }
    // The side loops skip the top and bottom rows, which the first loop has already dotted.
    for (int y = rect.GetTop() + 1; y < rect.GetBottom(); ++y)
    {
        dot(rect.GetLeft(), y);
        dot(rect.GetRight(), y);
    }
}

void exBitmapButton::DrawButtonDisable(wxMemoryDC& dc, int left, int top, int right, int bottom,
                                       bool withMargins)
{
    if (!m_brushDisabled.IsOk())
    {
        // The cells at (0,0) and (1,1) are black, and the other two take the background colour.
        wxBitmap cells(2, 2);
        {
            wxMemoryDC cellDc(cells);
            cellDc.SetPen(*wxBLACK_PEN);
            cellDc.DrawPoint(0, 0);
            cellDc.DrawPoint(1, 1);
            cellDc.SetPen(wxPen(GetBackgroundColour(), 1));
            cellDc.DrawPoint(0, 1);
            cellDc.DrawPoint(1, 0);
        }
        m_brushDisabled = wxBrush(cells);
    }

    if (withMargins)
    {
        // With margins of 4, x 0 and w 100, columns 4 to 95 are stippled, leaving 4 pixels
        // untouched at each side.
        left += m_marginX;
        top += m_marginY;
        right -= 2 * m_marginX;
        bottom -= 2 * m_marginY;
    }

    // The device context has no OR operation here, so the pattern is applied to the pixels;
    // as with a brush, the pattern's cells line up with the context's origin.
    const wxImage cells = m_brushDisabled.GetStipple()->ConvertToImage();
    // The bitmap is taken out of the context while its pixels are edited as an image, then
    // selected back in.
    wxBitmap drawn = dc.GetSelectedBitmap();
    dc.SelectObject(wxNullBitmap);
    wxImage image = drawn.ConvertToImage();
    const int xEnd = std::min(left + right, image.GetWidth());
    const int yEnd = std::min(top + bottom, image.GetHeight());
    for (int py = std::max(top, 0); py < yEnd; ++py)
    {
        for (int px = std::max(left, 0); px < xEnd; ++px)
        {
            // Cells are chosen by pixel parity, so the pattern lines up with the context's origin
            // and not with the button's rectangle.
            const int cx = px % 2;
            const int cy = py % 2;
            // ORing with a black cell leaves the pixel unchanged, while a background-colour cell
            // brightens it toward that colour.
            image.SetRGB(px, py, image.GetRed(px, py) | cells.GetRed(cx, cy),
                         image.GetGreen(px, py) | cells.GetGreen(cx, cy),
                         image.GetBlue(px, py) | cells.GetBlue(cx, cy));
        }
    }
    drawn = wxBitmap(image);
    dc.SelectObject(drawn);
}

// clang-format off
wxBEGIN_EVENT_TABLE(exBitmapButton, SelfDrawnButton)
    EVT_SYS_COLOUR_CHANGED(exBitmapButton::OnSysColourChanged)
    EVT_ENTER_WINDOW(exBitmapButton::OnMouseEnterOrLeave)
    EVT_LEAVE_WINDOW(exBitmapButton::OnMouseEnterOrLeave)
    EVT_ERASE_BACKGROUND(exBitmapButton::OnEraseBackground)
wxEND_EVENT_TABLE()
