/*
 * Routes user messages and error logs to the installed port, or to a fallback that prints them to
 * standard error when none is set. ShowUserMessage packs its arguments into a UserMessage for
 * whichever port is current.
 */
#include "engine/UserMessages.h"

#include <atomic>
#include <cstdio>
#include <wx/defs.h>

namespace
{
class StderrMessagePort : public IUserMessagePort
{
public:
    int ShowMessage(const UserMessage& message) override
    {
        std::fprintf(stderr, "%s: %s\n", message.caption.utf8_str().data(),
                     message.text.utf8_str().data());
        // With no one to answer, a yes/no question counts as No and anything else as OK.
        return (message.style & wxYES_NO) ? wxNO : wxOK;
    }
};

StderrMessagePort g_stderrPort;
std::atomic<IUserMessagePort*> g_port{nullptr};
} // namespace

void IUserMessagePort::LogError(const wxString& text)
{
    std::fprintf(stderr, "%s\n", text.utf8_str().data());
}

IUserMessagePort& UserMessages()
{
    IUserMessagePort* port = g_port.load();
    return port ? *port : g_stderrPort;
}

IUserMessagePort* SetUserMessagePort(IUserMessagePort* port)
{
    // Returns the previous port so the caller can put it back; setting null brings back the
    // standard-error fallback.
    return g_port.exchange(port);
}

int ShowUserMessage(const wxString& text, const wxString& caption, long style, void* parent)
{
    UserMessage message;
    message.text = text;
    message.caption = caption;
    message.style = style;
    message.parent = parent;
    return UserMessages().ShowMessage(message);
}

void LogUserError(const wxString& text)
{
    UserMessages().LogError(text);
}
