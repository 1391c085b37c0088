#pragma once
// The user-message port answered by the test: every box is recorded in order (from whichever
// thread shows it) and answered from the queue the test fills, then with OK, or No for a
// question; log lines are kept apart. Installs itself for its own lifetime.

#include "engine/UserMessages.h"

#include <deque>
#include <mutex>
#include <string>
#include <vector>
#include <wx/defs.h>

namespace qvtest
{
class MessageRecorder : public IUserMessagePort
{
public:
    MessageRecorder() : m_previous(SetUserMessagePort(this)) {}
    ~MessageRecorder() override { SetUserMessagePort(m_previous); }
    MessageRecorder(const MessageRecorder&) = delete;
    MessageRecorder& operator=(const MessageRecorder&) = delete;

    int ShowMessage(const UserMessage& message) override
    {
        std::lock_guard lock(m_mutex);
        m_messages.push_back(message);
        if (!answers.empty())
        {
            const int answer = answers.front();
            answers.pop_front();
            return answer;
        }
        return (message.style & wxYES_NO) ? wxNO : wxOK;
    }
    void LogError(const wxString& text) override
    {
        std::lock_guard lock(m_mutex);
        m_logged.push_back(text.utf8_string());
    }

    std::vector<UserMessage> Messages() const
    {
        std::lock_guard lock(m_mutex);
        return m_messages;
    }
    std::vector<std::string> Texts() const
    {
        std::vector<std::string> texts;
        for (const UserMessage& message : Messages())
            texts.push_back(message.text.utf8_string());
        return texts;
    }
    std::vector<std::string> Logged() const
    {
        std::lock_guard lock(m_mutex);
        return m_logged;
    }
    void Clear()
    {
        std::lock_guard lock(m_mutex);
        m_messages.clear();
        m_logged.clear();
    }

    // Answers of the next boxes, in order; filled before the code under test runs.
    std::deque<int> answers;

private:
    IUserMessagePort* m_previous;
    mutable std::mutex m_mutex;
    std::vector<UserMessage> m_messages;
    std::vector<std::string> m_logged;
};
} // namespace qvtest
