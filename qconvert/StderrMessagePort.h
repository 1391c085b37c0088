#pragma once
// The message port of the command-line tools: every box the engine raises becomes a line on
// the standard error stream, questions get their default answer, and the last text is kept
// so that a failed file can be reported with what the box said.

#include "engine/UserMessages.h"

#include <cstdio>
#include <mutex>
#include <wx/defs.h>

class CStderrMessagePort final : public IUserMessagePort
{
public:
    CStderrMessagePort() : m_previous(SetUserMessagePort(this)) {}
    ~CStderrMessagePort() override { SetUserMessagePort(m_previous); }
    CStderrMessagePort(const CStderrMessagePort&) = delete;
    CStderrMessagePort& operator=(const CStderrMessagePort&) = delete;

    // Boxes come from any thread: the converter's caller and the graph's thread alike.
    int ShowMessage(const UserMessage& message) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::fprintf(stderr, "[%s] %s\n", message.caption.utf8_str().data(),
                     message.text.utf8_str().data());
        std::fflush(stderr);
        m_lastText = message.text;
        return (message.style & wxYES_NO) ? wxNO : wxOK;
    }

    wxString LastText() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lastText;
    }
    void ClearLastText()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lastText.clear();
    }

private:
    IUserMessagePort* m_previous;
    mutable std::mutex m_mutex;
    wxString m_lastText;
};
