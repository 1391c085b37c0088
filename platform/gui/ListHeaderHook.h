#pragma once
// The list header's hook: an event handler pushed on the header window of wx's generic list
// control, so the list sees the header's mouse events before the header does and decides
// which of them the header gets. One hook per list control; it takes itself off the header
// when it is destroyed (a window must not be destroyed with a handler still pushed on it).

#include <functional>

#include <wx/event.h>
#include <wx/weakref.h>
#include <wx/window.h>

class ListHeaderHook : public wxEvtHandler
{
public:
    // Sees each mouse event of the header first; answers true when it has dealt with the event
    // and the header must not see it, false to pass it on to the header.
    using Procedure = std::function<bool(wxMouseEvent&)>;

    ListHeaderHook(wxWindow* header, Procedure procedure);
    ~ListHeaderHook() override;
    ListHeaderHook(const ListHeaderHook&) = delete;
    ListHeaderHook& operator=(const ListHeaderHook&) = delete;

    wxWindow* Header() const { return m_header; }

private:
    void OnMouse(wxMouseEvent& event);

    wxWeakRef<wxWindow> m_header;
    Procedure m_procedure;
};
