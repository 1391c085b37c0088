#pragma once
// Ports of the conversion list answered by the test: message boxes, file choosers and the
// loading progress dialog record what they were asked and answer as the test says. Each
// installs itself for its own lifetime.

#include "convertlist/ProgressDialogPort.h"
#include "tests/convertlist/FileDialogRecorder.h"
#include "engine/UserMessages.h"
#include "tests/support/MessageRecorder.h"

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>
#include <wx/defs.h>

namespace qvtest
{
struct ProgressRecord
{
    wxString title;
    wxString message;
    int maximum = 0;
    wxWindow* parent = nullptr;
    int style = 0;
    // "focus", "update <value> <message>", "resume", "gone", in order.
    std::vector<std::string> calls;
};

class ProgressRecorder : public IProgressDialogPort
{
public:
    ProgressRecorder() : m_previous(SetProgressDialogPort(this)) {}
    ~ProgressRecorder() override { SetProgressDialogPort(m_previous); }
    ProgressRecorder(const ProgressRecorder&) = delete;
    ProgressRecorder& operator=(const ProgressRecorder&) = delete;

    std::unique_ptr<IProgressDialog> Create(const wxString& title, const wxString& message,
                                            int maximum, wxWindow* parent, int style) override
    {
        dialogs.push_back(std::make_unique<ProgressRecord>());
        ProgressRecord& record = *dialogs.back();
        record.title = title;
        record.message = message;
        record.maximum = maximum;
        record.parent = parent;
        record.style = style;
        return std::make_unique<Dialog>(*this, record);
    }

    // Updates (counted from 0 over all dialogs) at which the user has pressed Cancel.
    std::set<int> cancelAt;
    std::vector<std::unique_ptr<ProgressRecord>> dialogs;
    // What the dialogs give as their window.
    wxWindow* window = nullptr;
    // Called at every update, before it answers (a test may look at the list then).
    std::function<void(int value)> onUpdate;

private:
    class Dialog : public IProgressDialog
    {
    public:
        Dialog(ProgressRecorder& owner, ProgressRecord& record) : m_owner(owner), m_record(record)
        {
        }
        ~Dialog() override { m_record.calls.push_back("gone"); }
        bool Update(int value, const wxString& message) override
        {
            m_record.calls.push_back("update " + std::to_string(value) + " " +
                                     message.utf8_string());
            if (m_owner.onUpdate)
                m_owner.onUpdate(value);
            return m_owner.cancelAt.count(m_owner.m_updates++) == 0;
        }
        void Resume() override { m_record.calls.push_back("resume"); }
        void Focus() override { m_record.calls.push_back("focus"); }
        wxWindow* Window() override { return m_owner.window; }

    private:
        ProgressRecorder& m_owner;
        ProgressRecord& m_record;
    };

    IProgressDialogPort* m_previous;
    int m_updates = 0;
};
} // namespace qvtest
