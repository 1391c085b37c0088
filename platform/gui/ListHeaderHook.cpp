/*
 * Routes the header's mouse events to one handler and pushes the hook onto the header, so the
 * procedure runs before the header's own handling.
 */
#include "platform/gui/ListHeaderHook.h"

#include <utility>

ListHeaderHook::ListHeaderHook(wxWindow* header, Procedure procedure)
    : m_header(header), m_procedure(std::move(procedure))
{
    Bind(wxEVT_MOTION, &ListHeaderHook::OnMouse, this);
    Bind(wxEVT_LEFT_DOWN, &ListHeaderHook::OnMouse, this);
    Bind(wxEVT_LEFT_UP, &ListHeaderHook::OnMouse, this);
    Bind(wxEVT_LEFT_DCLICK, &ListHeaderHook::OnMouse, this);
    Bind(wxEVT_RIGHT_DOWN, &ListHeaderHook::OnMouse, this);
    Bind(wxEVT_RIGHT_UP, &ListHeaderHook::OnMouse, this);
    Bind(wxEVT_ENTER_WINDOW, &ListHeaderHook::OnMouse, this);
    Bind(wxEVT_LEAVE_WINDOW, &ListHeaderHook::OnMouse, this);
    // m_header is a weak reference: once the header window is destroyed it reads null and nothing
    // is pushed or removed.
    if (m_header)
        m_header->PushEventHandler(this);
}

ListHeaderHook::~ListHeaderHook()
{
    if (m_header)
        m_header->RemoveEventHandler(this);
}

void ListHeaderHook::OnMouse(wxMouseEvent& event)
{
    // Skip hands the event on to the next handler, the header itself; with no procedure every
    // event goes on.
    if (!m_procedure || !m_procedure(event))
        event.Skip();
}
