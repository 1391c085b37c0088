#pragma once
// What the conversion list's window tests share: a listener that records its calls (reading
// each record it is given, so a freed one shows under the address sanitizer), a modal-dialog
// port that shows the dialog without a modal loop and lets the test drive it with real input,
// and a fixture with the panel in a shown frame and the GUI dispatcher installed.

#include "controls/exListCtrl.h"
#include "convertlist/ConvertListPanel.h"
#include "convertlist/DnDSrcFile.h"
#include "convertlist/ModalDialogPort.h"
#include "engine/GuiDispatcher.h"
#include "engine/MMConverter.h"
#include "engine/ParameterManager.h"
#include "engine/Resources.h"
#include "engine/WxGuiDispatcher.h"
#include "tests/support/MessageRecorder.h"
#include "tests/support/WxTest.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include <wx/dialog.h>
#include <wx/filename.h>

namespace qvtest
{
// "<call> <file name>" per listener call, with the thread it came on.
class ListenerRecorder final : public IConvertListListner
{
public:
    int OnFileAdding(const wchar_t* path) override
    {
        Record("adding " + wxFileName(path).GetFullName().utf8_string());
        return 0;
    }
    int OnItemEditing(MediaFileInfo* item) override { return Record("editing", item); }
    int SelectItem(MediaFileInfo* item) override { return Record("select", item); }
    int ShowItemInfo(MediaFileInfo* item) override { return Record("show", item); }
    int OnConvertStarting() override { return Record("starting"); }
    int OnConvertStarted() override { return Record("started"); }
    int OnConvertStopping() override { return Record("stopping"); }
    int OnConvertStopped(int result, MediaFileInfo* item) override
    {
        stoppedRecord = item;
        return Record("stopped " + std::to_string(result), item);
    }

    std::vector<std::string> Calls() const
    {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }
    // Whether every call came on the given thread.
    bool AllOn(std::thread::id thread) const
    {
        std::lock_guard lock(m_mutex);
        for (const std::thread::id& id : m_threads)
        {
            if (id != thread)
                return false;
        }
        return true;
    }
    size_t Count(const std::string& call) const
    {
        size_t count = 0;
        for (const std::string& line : Calls())
        {
            if (line == call)
                ++count;
        }
        return count;
    }
    void Clear()
    {
        std::lock_guard lock(m_mutex);
        m_calls.clear();
        m_threads.clear();
    }

    MediaFileInfo* stoppedRecord = nullptr;

private:
    int Record(const std::string& what, MediaFileInfo* item)
    {
        // Reading the record shows a freed one under the address sanitizer.
        const std::string name =
            item ? wxFileName(item->srcPath).GetFullName().utf8_string() : std::string("null");
        return Record(what + " " + name);
    }
    int Record(const std::string& line)
    {
        std::lock_guard lock(m_mutex);
        m_calls.push_back(line);
        m_threads.push_back(std::this_thread::get_id());
        return 0;
    }

    mutable std::mutex m_mutex;
    std::vector<std::string> m_calls;
    std::vector<std::thread::id> m_threads;
};

// Shows a dialog without a modal loop, hands it to drive (which works it with real input)
// and returns its code once it has ended.
class ModalRunner : public IModalDialogPort
{
public:
    ModalRunner() : m_previous(SetModalDialogPort(this)) {}
    ~ModalRunner() override { SetModalDialogPort(m_previous); }
    ModalRunner(const ModalRunner&) = delete;
    ModalRunner& operator=(const ModalRunner&) = delete;

    int ShowModal(wxDialog& dialog) override
    {
        ++shown;
        dialog.Show();
        EXPECT_TRUE(FocusWindow(&dialog));
        if (drive)
            drive(dialog);
        const bool ended = YieldUntil([&] { return !dialog.IsShown(); });
        EXPECT_TRUE(ended) << "the dialog did not end";
        if (!ended)
            dialog.Hide();
        return dialog.GetReturnCode();
    }

    std::function<void(wxDialog&)> drive;
    int shown = 0;

private:
    IModalDialogPort* m_previous;
};

// Makes the calling thread's wx event loop the GUI thread of the dispatcher port.
class InstalledWxDispatcher
{
public:
    InstalledWxDispatcher() : m_previous(SetGuiDispatcher(&m_dispatcher)) {}
    ~InstalledWxDispatcher() { SetGuiDispatcher(m_previous); }
    InstalledWxDispatcher(const InstalledWxDispatcher&) = delete;
    InstalledWxDispatcher& operator=(const InstalledWxDispatcher&) = delete;

private:
    CWxGuiDispatcher m_dispatcher;
    IGuiDispatcher* m_previous;
};

// Starts the panel's run as the main window's start/stop thread does: the converter gets a
// fresh run and the set, and the panel starts, on a thread of its own while the GUI thread runs.
// Gives what StartConvert answered.
inline int StartFromAnotherThread(CMMConverter& converter, CConvertListPanel& panel,
                                  CParameterManager& params)
{
    std::atomic<bool> done{false};
    int result = 0;
    std::thread starter(
        [&]
        {
            converter.ResetRun();
            converter.SetParameter(&params);
            result = panel.StartConvert(&params);
            done = true;
        });
    EXPECT_TRUE(YieldUntil([&] { return done.load(); }, 30000));
    starter.join();
    return result;
}

class PanelFixture : public WxWindowTest
{
protected:
    void SetUp() override
    {
        WxWindowTest::SetUp();
        GetResPrefix() = MakeResPrefix(QV_RESDAT);
        m_dispatcher = std::make_unique<InstalledWxDispatcher>();
        m_panel = new CConvertListPanel(FrameWindow(), *wxBLACK, wxSize(500, 300));
        m_panel->m_listener = &m_listener;
        FrameWindow()->SendSizeEvent();
        ASSERT_TRUE(YieldUntil([&] { return m_panel->GetSize().x > 500; }));
    }

    void TearDown() override
    {
        WxWindowTest::TearDown();
        m_dispatcher.reset();
        GetResPrefix().clear();
    }

    wxString Text(long row, int column) const { return m_panel->m_list->GetItemText(row, column); }
    std::string Status(long row) const
    {
        return Text(row, exListCtrl::kStatusColumn).utf8_string();
    }
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (long row = 0; row < m_panel->m_list->GetItemCount(); ++row)
            names.push_back(Text(row, exListCtrl::kSourceColumn).utf8_string());
        return names;
    }
    bool IsRed(long row) const
    {
        return m_panel->m_list->GetItemTextColour(row) == wxColour(255, 0, 0);
    }
    void Select(std::initializer_list<long> rows)
    {
        for (long row = 0; row < m_panel->m_list->GetItemCount(); ++row)
            m_panel->m_list->SetItemState(row, 0, wxLIST_STATE_SELECTED);
        for (const long row : rows)
            m_panel->m_list->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    }
    // The middle of a row (x within the list), in list coordinates.
    wxPoint RowPoint(long row, int x) const
    {
        wxRect rect;
        EXPECT_TRUE(m_panel->m_list->GetItemRect(row, rect));
        return wxPoint(rect.x + x, rect.y + rect.height / 2);
    }

    // While the rows are held (a run in progress, or a start accepted), with the second of at
    // least two rows selected: nothing is added (another, a file that exists), moved, removed,
    // re-probed or dropped (dropped, another), the drop answered with its box; ticks may change.
    void ExpectRowsHeld(const wxString& another, const wxString& dropped,
                        MessageRecorder& messages)
    {
        EXPECT_TRUE(m_panel->IsHeld());
        const std::vector<std::string> before = Names();
        const int rows = m_panel->m_list->GetItemCount();
        m_listener.Clear();
        messages.Clear();
        EXPECT_EQ(m_panel->AddFile(another), -1);
        EXPECT_FALSE(m_panel->CanRemoveSelected());
        EXPECT_FALSE(m_panel->CanMoveUp());
        m_panel->MoveUp();
        m_panel->RemoveSelected();
        m_panel->RemoveUnchecked();
        m_panel->RemoveAll();
        m_panel->OnDecoderSettings();
        EXPECT_EQ(Names(), before);
        EXPECT_TRUE(m_listener.Calls().empty());
        // Ticks may change during a run.
        m_panel->UncheckSelected();
        EXPECT_FALSE(m_panel->m_list->IsChecked(1));

        auto* target = static_cast<CDnDSrcFile*>(m_panel->GetDropTarget());
        EXPECT_EQ(target->OnDragOver(5, 5, wxDragCopy), wxDragNone);
        wxArrayString names;
        names.Add(dropped);
        EXPECT_FALSE(target->OnDropFiles(5, 5, names));
        const std::vector<UserMessage> boxes = messages.Messages();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, "Please stop converting first.");
        EXPECT_EQ(boxes[0].caption, "Quorvex");
        EXPECT_EQ(boxes[0].style, wxOK | wxICON_ERROR);
        ProcessPending();
        EXPECT_EQ(m_panel->m_list->GetItemCount(), rows);
    }

    CConvertListPanel* m_panel = nullptr;
    ListenerRecorder m_listener;
    std::unique_ptr<InstalledWxDispatcher> m_dispatcher;
};
} // namespace qvtest
