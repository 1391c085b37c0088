#pragma once
// The port through which any thread hands a call to the GUI thread. Calls run there one at a
// time, in the order the posts happened (across threads too), and never on the posting
// thread. The programs install a wxWidgets dispatcher at start-up and remove it before their
// windows go; tests and the command-line tools install a dispatcher they pump themselves.
// Without an installed dispatcher a post is dropped: there is no GUI thread to run it.

#include <functional>

class IGuiDispatcher
{
public:
    virtual ~IGuiDispatcher() = default;
    // Queues the call and returns at once; false when the dispatcher no longer takes calls
    // (it is shutting down), in which case the call is dropped unrun.
    virtual bool Post(std::function<void()> call) = 0;
};

// Hands the call to the installed dispatcher; false when it was dropped. Safe on any thread,
// also while another thread installs or removes a dispatcher.
bool PostToGui(std::function<void()> call);
// Installs a dispatcher (null removes it) and returns the previous one. Once this returns, no
// post reaches the previous dispatcher any more, so it may be destroyed.
IGuiDispatcher* SetGuiDispatcher(IGuiDispatcher* dispatcher);
