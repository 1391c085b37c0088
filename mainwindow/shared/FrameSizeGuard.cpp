/*
 * Sits first in the frame's handler chain and stops size events whose client area is under 8
 * pixels in either direction. Larger events are passed on to the frame's own handlers.
 */
#include "mainwindow/shared/FrameSizeGuard.h"

#include <wx/window.h>

namespace
{
// Less than any control needs for its borders.
constexpr int kSmallestLayout = 8;
} // namespace

CFrameSizeGuard::CFrameSizeGuard(wxWindow& frame) : m_frame(frame)
{
    Bind(wxEVT_SIZE, &CFrameSizeGuard::OnSize, this);
    m_frame.PushEventHandler(this);
}

CFrameSizeGuard::~CFrameSizeGuard()
{
    // Removed before it is destroyed, so the frame never dispatches to a dead handler.
    m_frame.RemoveEventHandler(this);
}

bool CFrameSizeGuard::IsTooSmallToLayOut(const wxSize& clientSize)
{
    return clientSize.x < kSmallestLayout || clientSize.y < kSmallestLayout;
}

void CFrameSizeGuard::OnSize(wxSizeEvent& event)
{
    if (!IsTooSmallToLayOut(m_frame.GetClientSize()))
        event.Skip();
}
