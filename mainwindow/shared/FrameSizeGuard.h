#pragma once
// wxGTK lays a frame out once at the size of its window manager's decorations alone when the
// frame first maps: a size event whose client area is a pixel or two high. Panes, tool bars,
// scroll bars and the property grid given that size make GTK report criticals (negative sizes)
// and come back distorted. The guard, pushed on the frame above every other handler, swallows
// the size events of a client area too small to lay anything out in, so no layout sees them;
// the next size event lays the window out as usual.

#include <wx/event.h>
#include <wx/gdicmn.h>

class wxWindow;

class CFrameSizeGuard : public wxEvtHandler
{
public:
    // Pushed on the frame's handlers; removed again by the destructor.
    explicit CFrameSizeGuard(wxWindow& frame);
    ~CFrameSizeGuard() override;
    CFrameSizeGuard(const CFrameSizeGuard&) = delete;
    CFrameSizeGuard& operator=(const CFrameSizeGuard&) = delete;

    // Whether no layout may be given a client area of this size.
    static bool IsTooSmallToLayOut(const wxSize& clientSize);

private:
    void OnSize(wxSizeEvent& event);

    wxWindow& m_frame;
};
