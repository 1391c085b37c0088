// The menus' keys pressed into the focused conversion list of either edition, as a user
// presses them: each runs its menu command on the selected rows (the list's own navigation
// never takes them), the space bar ticks, and a plain click afterwards selects one row only,
// so Del removes what the user sees selected.

#include "controls/exListCtrl.h"
#include "convertlist/InFileProp.h"
#include "tests/mainwindow/EditionFixture.h"

#include <functional>
#include <string>
#include <vector>
#include <wx/uiaction.h>
#include <wx/utils.h>

namespace
{
using namespace qvtest;

template <typename Edition> class ListKeysTest : public EditionTest<Edition>
{
protected:
    // The window with the rows named by RowNames() added and none selected.
    void Open()
    {
        this->OpenWindow();
        FillRows();
    }

    void FillRows()
    {
        m_list->RemoveAll();
        for (const std::string& name : RowNames())
            ASSERT_EQ(m_list->AddFile(Wx(RowPath(name))), 0) << name;
    }

    // Five rows, so that each move ends at a different order.
    std::vector<std::string> RowNames() const
    {
        return {"a.mp4", "b.mkv", "c.avi", "long.mkv", "notes.txt"};
    }

    fs::path RowPath(const std::string& name) const
    {
        // A file no decoder reads makes a row too (a "Failed" one).
        if (name == "notes.txt")
            return m_notes;
        return FrameEnvironment::Clip(name);
    }

    // The rows' files in list order, by name.
    std::vector<std::string> Order() const
    {
        std::vector<std::string> names;
        for (int row = 0; row < m_list->m_list->GetItemCount(); ++row)
            names.push_back(fs::path(m_list->GetPath(row).utf8_string()).filename().string());
        return names;
    }

    std::vector<int> Selected() const
    {
        std::vector<int> rows;
        for (long row = m_list->m_list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
             row >= 0;
             row = m_list->m_list->GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
            rows.push_back(int(row));
        return rows;
    }

    // A plain click on the row, away from its tick; the list keeps the keyboard focus. Two
    // clicks in a row land apart, so they never make a double-click (which opens the decoder
    // settings).
    void ClickRow(int row)
    {
        wxRect rect;
        ASSERT_TRUE(m_list->m_list->GetItemRect(row, rect));
        const int x = rect.x + 40 + 40 * (m_clicks++ % 3);
        ASSERT_TRUE(Click(m_list->m_list, wxPoint(x, rect.y + rect.height / 2)));
        ASSERT_TRUE(FocusWindow(m_list->m_list));
    }

    // A click with Ctrl held, which adds the row to the selection.
    void CtrlClickRow(int row)
    {
        wxRect rect;
        ASSERT_TRUE(m_list->m_list->GetItemRect(row, rect));
        wxUIActionSimulator keys;
        ASSERT_TRUE(keys.KeyDown(WXK_CONTROL));
        const bool clicked = Click(m_list->m_list, wxPoint(rect.x + 60, rect.y + rect.height / 2));
        ASSERT_TRUE(keys.KeyUp(WXK_CONTROL));
        ASSERT_TRUE(clicked);
        ASSERT_TRUE(YieldUntil([] { return !wxGetKeyState(WXK_CONTROL); }));
    }

    long FocusedRow() const
    {
        return m_list->m_list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
    }

    using EditionTest<Edition>::m_list;

    void SetUp() override
    {
        EditionTest<Edition>::SetUp();
        WriteBytes(m_notes, "not a media file\n");
    }

private:
    int m_clicks = 0;
    TempDir m_notesDir{"qv-list-keys"};
    fs::path m_notes = m_notesDir.Path() / "notes.txt";
};

TYPED_TEST_SUITE(ListKeysTest, Editions, EditionNames);

// The user's report: click the first row, Ctrl+Down, click the third row, Del. The key moves
// the first file down; the click selects the third row alone, and only its file goes.
TYPED_TEST(ListKeysTest, MoveThenClickThenDeleteRemovesOnlyTheClickedRow)
{
    this->Open();
    this->ClickRow(0);
    ASSERT_TRUE(PressKey(WXK_DOWN, wxMOD_CONTROL));
    EXPECT_EQ(this->Order(),
              (std::vector<std::string>{"b.mkv", "a.mp4", "c.avi", "long.mkv", "notes.txt"}));
    EXPECT_EQ(this->Selected(), std::vector<int>{1});

    this->ClickRow(2);
    EXPECT_EQ(this->Selected(), std::vector<int>{2});
    ASSERT_TRUE(PressKey(WXK_DELETE));
    EXPECT_EQ(this->Order(), (std::vector<std::string>{"b.mkv", "a.mp4", "long.mkv", "notes.txt"}));
}

struct KeyCase
{
    const char* name;
    int key;
    int modifiers;
    // The rows in list order afterwards; empty when the case checks something else.
    std::vector<std::string> order;
    // The rows selected afterwards (checked with order).
    std::vector<int> selected;
};

// Every accelerator of the menus that acts on the list, pressed into the focused list with the
// middle row selected (and the fourth unticked).
TYPED_TEST(ListKeysTest, EachMenuKeyRunsItsCommandOnTheSelection)
{
    const KeyCase cases[] = {
        {"Move Up",
         WXK_UP,
         wxMOD_CONTROL,
         {"a.mp4", "c.avi", "b.mkv", "long.mkv", "notes.txt"},
         {1}},
        {"Move Top",
         WXK_HOME,
         wxMOD_CONTROL,
         {"c.avi", "a.mp4", "b.mkv", "long.mkv", "notes.txt"},
         {0}},
        {"Move Down",
         WXK_DOWN,
         wxMOD_CONTROL,
         {"a.mp4", "b.mkv", "long.mkv", "c.avi", "notes.txt"},
         {3}},
        {"Move Bottom",
         WXK_END,
         wxMOD_CONTROL,
         {"a.mp4", "b.mkv", "long.mkv", "notes.txt", "c.avi"},
         {4}},
        // The row that takes the removed one's place is selected.
        {"Remove Files", WXK_DELETE, wxMOD_NONE, {"a.mp4", "b.mkv", "long.mkv", "notes.txt"}, {2}},
        {"Remove All Files", WXK_DELETE, wxMOD_SHIFT, {}, {}},
        // The failed row is unticked as it is added, the fourth row by the test.
        {"Remove UnChecked Files", WXK_DELETE, wxMOD_CONTROL, {"a.mp4", "b.mkv", "c.avi"}, {2}},
    };
    this->Open();
    for (const KeyCase& keys : cases)
    {
        SCOPED_TRACE(keys.name);
        this->FillRows();
        this->m_list->m_list->SetChecked(3, false);
        this->ClickRow(2);
        ASSERT_EQ(this->Selected(), std::vector<int>{2});
        ASSERT_TRUE(PressKey(keys.key, keys.modifiers));
        EXPECT_EQ(this->Order(), keys.order);
        EXPECT_EQ(this->Selected(), keys.selected);
    }
}

// The keys that open a dialog of the list open it once, for the selected row where it has one;
// the space bar ticks through the list's own handler.
TYPED_TEST(ListKeysTest, MenuKeysThatOpenDialogsAndTheSpaceBar)
{
    this->Open();
    this->m_files.cancel = true;
    struct DialogCase
    {
        const char* name;
        int key;
        const char* message;
    };
    const DialogCase dialogs[] = {
        {"Add Media Files", 'F', "Select media files for converting"},
        {"Open List File", 'O', "Open list file"},
        {"Save List File", 'S', "Save list file"},
    };
    for (const DialogCase& dialog : dialogs)
    {
        SCOPED_TRACE(dialog.name);
        this->m_files.requests.clear();
        this->ClickRow(1);
        ASSERT_TRUE(PressKey(dialog.key, wxMOD_CONTROL));
        ASSERT_EQ(this->m_files.requests.size(), 1u);
        EXPECT_EQ(this->m_files.requests[0].message, dialog.message);
        EXPECT_EQ(this->Order().size(), this->RowNames().size());
    }

    // Decoder Settings: the dialog of the selected row.
    const MediaFileInfo* shownFor = nullptr;
    this->m_modal.drive = [&](wxDialog& shown)
    {
        shownFor = dynamic_cast<CInFileProp&>(shown).m_item;
        shown.Close();
    };
    this->ClickRow(1);
    ASSERT_TRUE(PressKey('E', wxMOD_CONTROL));
    EXPECT_EQ(this->m_modal.shown, 1);
    EXPECT_EQ(shownFor, this->m_list->GetRecord(1));
    this->m_modal.drive = nullptr;

    // The space bar unticks and ticks the selected row; no menu command comes of it.
    EventRecorder menus(this->m_window, wxEVT_MENU);
    ASSERT_TRUE(this->m_list->m_list->IsChecked(1));
    ASSERT_TRUE(PressKey(WXK_SPACE));
    EXPECT_FALSE(this->m_list->m_list->IsChecked(1));
    ASSERT_TRUE(PressKey(WXK_SPACE));
    EXPECT_TRUE(this->m_list->m_list->IsChecked(1));
    EXPECT_EQ(menus.Count(), 0u);
}

// A move whose menu entry is disabled takes its key and changes nothing: with the top row among
// the selection Move Up is disabled, and Ctrl+Up must not move the list's focus outline either.
TYPED_TEST(ListKeysTest, ADisabledMoveTakesItsKeyAndChangesNothing)
{
    this->Open();
    this->ClickRow(0);
    this->CtrlClickRow(3);
    ASSERT_EQ(this->Selected(), (std::vector<int>{0, 3}));
    ASSERT_EQ(this->FocusedRow(), 3);
    ASSERT_TRUE(PressKey(WXK_UP, wxMOD_CONTROL));
    EXPECT_EQ(this->Order(), this->RowNames());
    EXPECT_EQ(this->Selected(), (std::vector<int>{0, 3}));
    EXPECT_EQ(this->FocusedRow(), 3);
}
} // namespace
