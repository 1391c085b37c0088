/*
 * Drives exChoiceCtrl, a combo control whose drop-down is an exTreeCtrlPopup, through real clicks
 * and keys, and checks which EVT_PROFILE_SELECTED events reach the frame. SetUp builds a root with
 * two expanded categories of profiles. The CProfileEntry objects are kept alive in m_entries and
 * hung on their items through exTreeItemData, so an event's client data can be compared with the
 * entry of the item it should name. Tests wait with YieldUntil or WaitFor rather than assume input
 * is handled at once. TearDown closes any open drop-down before the recorder goes.
 */
#include "controls/exChoiceCtrl.h"
#include "controls/exTreeCtrlPopup.h"
#include "controls/exTreeItemData.h"
#include "engine/ProfileEntry.h"
#include "tests/controls_tree/PopupInput.h"
#include "tests/support/WxTest.h"

#include <memory>
#include <vector>

#include <wx/sizer.h>

namespace
{

using qvtest::EventRecorder;
using qvtest::YieldUntil;

// A chooser in the test frame with two categories; "Same" is a profile name in both.
class ChoiceCtrlTest : public qvtest::WxWindowTest
{
protected:
    // A fixed id, so the tests can check that a selection event carries the chooser's id and not
    // the tree's.
    static constexpr wxWindowID ChooserId = 4711;

    void SetUp() override
    {
        WxWindowTest::SetUp();
        // The tree popup is fetched from the chooser and must exist before any items are added to
        // it.
        m_chooser = new exChoiceCtrl(FrameWindow(), ChooserId, "", "comboBox");
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(m_chooser, 0, wxALL, 10);
        FrameWindow()->SetSizer(sizer);
        FrameWindow()->Layout();
        // Only the width is fixed at 160; a height of -1 keeps the height the sizer gave.
        m_chooser->SetSize(wxSize(160, -1));
        m_tree = m_chooser->GetTreePopup();
        ASSERT_NE(m_tree, nullptr);

        m_root = m_tree->AddRoot("Encoding profiles");
        m_video = AddCategory("Real Video");
        m_small = AddProfile(m_video, "Small");
        m_large = AddProfile(m_video, "Large");
        // "Same" is added here and again under "Real Audio", so tests can tell two items with one
        // label apart.
        m_firstSame = AddProfile(m_video, "Same");
        m_audio = AddCategory("Real Audio");
        m_voice = AddProfile(m_audio, "Voice");
        m_secondSame = AddProfile(m_audio, "Same");
        m_tree->Expand(m_video);
        m_tree->Expand(m_audio);
        // The recorder listens on the frame, so it counts the selection events that reach the
        // frame.
        m_recorder = std::make_unique<EventRecorder>(FrameWindow(), EVT_PROFILE_SELECTED);
    }

    void TearDown() override
    {
        // An open drop-down holds the pointer and keyboard grab; it must not outlive the test.
        if (m_chooser->IsPopupShown())
            m_chooser->HidePopup();
        // The recorder is dropped before the base class tears down the window test it listens in.
        m_recorder.reset();
        WxWindowTest::TearDown();
    }

    wxTreeItemId AddCategory(const wxString& name)
    {
        // A category carries item data with a null entry; -1 for both images means the item has no
        // picture.
        return m_tree->AppendItem(m_root, name, -1, -1,
                                  new exTreeItemData(exTreeItemData::Category, nullptr));
    }

    wxTreeItemId AddProfile(const wxTreeItemId& category, const wxString& name)
    {
        // m_entries owns each entry, so the pointer in the item data stays valid for the whole
        // test; growing the vector moves only the unique_ptrs, never the entries.
        m_entries.push_back(std::make_unique<CProfileEntry>(nullptr, nullptr, name, "", ""));
        return m_tree->AppendItem(
            category, name, -1, -1,
            new exTreeItemData(exTreeItemData::Profile, m_entries.back().get()));
    }

    CProfileEntry* EntryOf(const wxTreeItemId& item) const
    {
        // Valid only for items made by AddCategory or AddProfile; a category gives null.
        return static_cast<exTreeItemData*>(m_tree->GetItemData(item))->m_entry;
    }

    CProfileEntry* EntryOfEvent(size_t index) const
    {
        // The selection event carries the chosen CProfileEntry as client data; index follows the
        // order in which the recorder saw the events.
        return static_cast<CProfileEntry*>(
            static_cast<const wxCommandEvent&>(m_recorder->At(index)).GetClientData());
    }

    // The combo box ignores clicks on its button for a moment after its drop-down closed, so
    // the click is repeated until the drop-down shows.
    bool OpenPopupByClick()
    {
        const wxSize size = m_chooser->GetClientSize();
        for (int attempt = 0; attempt < 20; ++attempt)
        {
            // The click lands 8 pixels in from the right edge, at half height; for a client area
            // 160 by 24 that is (152, 12).
            if (!qvtest::SendClick(m_chooser, wxPoint(size.x - 8, size.y / 2)))
                return false;
            // The drop-down counts as open only when both checks hold; twenty tries of 250 each,
            // and a failed click ends it at once.
            if (YieldUntil([&] { return m_chooser->IsPopupShown() && m_tree->IsShownOnScreen(); },
                           250))
                return true;
        }
        return false;
    }

    // The middle of an item's label, in the tree's client coordinates.
    wxPoint LabelCentre(const wxTreeItemId& item) const
    {
        wxRect rect;
        // EXPECT rather than ASSERT, since a gtest ASSERT cannot return from a function with a
        // value; a missing item leaves the empty rect and gives (0, 0).
        EXPECT_TRUE(m_tree->GetBoundingRect(item, rect, true));
        // For a label rect at x 40, width 30, y 18, height 16, the centre is (55, 26).
        return wxPoint(rect.x + rect.width / 2, rect.y + rect.height / 2);
    }

    exChoiceCtrl* m_chooser = nullptr;
    exTreeCtrlPopup* m_tree = nullptr;
    std::vector<std::unique_ptr<CProfileEntry>> m_entries;
    std::unique_ptr<EventRecorder> m_recorder;
    wxTreeItemId m_root, m_video, m_small, m_large, m_firstSame, m_audio, m_voice, m_secondSame;
};

TEST_F(ChoiceCtrlTest, KeysNavigateThePopupAndEnterChoosesAProfile)
{
    m_chooser->SetValue("Small");
    // SetValue makes the matching item current, without a selection event.
    ASSERT_EQ(m_tree->GetCurrentItem(), m_small);
    ASSERT_TRUE(OpenPopupByClick());
    // The highlight starts on the current item when the drop-down opens.
    EXPECT_EQ(m_tree->GetSelection(), m_small);

    ASSERT_TRUE(qvtest::SendKey(WXK_DOWN));
    ASSERT_TRUE(YieldUntil([&] { return m_tree->GetSelection() == m_large; }));
    ASSERT_TRUE(qvtest::SendKey(WXK_DOWN));
    ASSERT_TRUE(YieldUntil([&] { return m_tree->GetSelection() == m_firstSame; }));
    ASSERT_TRUE(qvtest::SendKey(WXK_UP));
    ASSERT_TRUE(YieldUntil([&] { return m_tree->GetSelection() == m_large; }));
    // Arrow keys move only the highlight; only Return chooses.
    EXPECT_EQ(m_recorder->Count(), 0u) << "moving the highlight chooses nothing";

    ASSERT_TRUE(qvtest::SendKey(WXK_RETURN));
    ASSERT_TRUE(m_recorder->WaitFor(1));
    EXPECT_TRUE(YieldUntil([&] { return !m_chooser->IsPopupShown(); }));
    EXPECT_EQ(EntryOfEvent(0), EntryOf(m_large));
    EXPECT_EQ(m_recorder->At(0).GetId(), ChooserId);
    // The event is sent as coming from the chooser, not from its tree popup.
    EXPECT_EQ(m_recorder->At(0).GetEventObject(), m_chooser);
    EXPECT_EQ(m_chooser->GetValue(), "Large");
    EXPECT_EQ(m_tree->GetCurrentItem(), m_large);
}

// From the keyboard as well: the chooser takes the focus, F4 opens the drop-down and Escape
// closes it without choosing.
TEST_F(ChoiceCtrlTest, F4OpensTheDropDownAndEscapeClosesIt)
{
    m_chooser->SetValue("Voice");
    // Without a window manager the keys go to the window under the pointer.
    ASSERT_TRUE(qvtest::MoveMouseTo(
        m_chooser, wxPoint(m_chooser->GetClientSize().x / 3, m_chooser->GetClientSize().y / 2)));
    ASSERT_TRUE(qvtest::FocusWindow(m_chooser));
    ASSERT_TRUE(qvtest::SendKey(WXK_F4));
    ASSERT_TRUE(YieldUntil([&] { return m_chooser->IsPopupShown() && m_tree->IsShownOnScreen(); }));
    EXPECT_EQ(m_tree->GetSelection(), m_voice);

    ASSERT_TRUE(qvtest::SendKey(WXK_ESCAPE));
    EXPECT_TRUE(YieldUntil([&] { return !m_chooser->IsPopupShown(); }));
    // Escape closes without an event and leaves the text as it was.
    EXPECT_EQ(m_recorder->Count(), 0u);
    EXPECT_EQ(m_chooser->GetValue(), "Voice");
}

TEST_F(ChoiceCtrlTest, HoverHighlightsAndAClickChoosesAndCloses)
{
    ASSERT_TRUE(OpenPopupByClick());
    // LabelCentre gives tree client coordinates, so the move is made relative to m_tree.
    ASSERT_TRUE(qvtest::MoveMouseTo(m_tree, LabelCentre(m_voice)));
    EXPECT_TRUE(YieldUntil([&] { return m_tree->GetSelection() == m_voice; }));
    EXPECT_EQ(m_tree->GetHotItem(), m_voice);
    // No item has been current since SetUp, so hovering leaves it unset.
    EXPECT_FALSE(m_tree->GetCurrentItem().IsOk()) << "hovering chooses nothing";

    ASSERT_TRUE(qvtest::SendClick(m_tree, LabelCentre(m_voice)));
    ASSERT_TRUE(m_recorder->WaitFor(1));
    EXPECT_EQ(EntryOfEvent(0), EntryOf(m_voice));
    EXPECT_TRUE(YieldUntil([&] { return !m_chooser->IsPopupShown(); }));
    EXPECT_EQ(m_chooser->GetValue(), "Voice");
}

TEST_F(ChoiceCtrlTest, ClickOnTheCurrentProfileClosesWithoutAnEvent)
{
    m_chooser->SetValue("Voice");
    ASSERT_TRUE(OpenPopupByClick());
    ASSERT_TRUE(qvtest::SendClick(m_tree, LabelCentre(m_voice)));
    EXPECT_TRUE(YieldUntil([&] { return !m_chooser->IsPopupShown(); }));
    // Events still queued are handled first, so a late selection event would be counted.
    qvtest::ProcessPending();
    EXPECT_EQ(m_recorder->Count(), 0u);
}

TEST_F(ChoiceCtrlTest, ClickOnACategoryTogglesItAndKeepsThePopupOpen)
{
    ASSERT_TRUE(OpenPopupByClick());
    ASSERT_TRUE(m_tree->IsExpanded(m_video));
    ASSERT_TRUE(qvtest::SendClick(m_tree, LabelCentre(m_video)));
    EXPECT_TRUE(YieldUntil([&] { return !m_tree->IsExpanded(m_video); }));
    // A click elsewhere between keeps the next click on "Real Video" from being a double-click.
    ASSERT_TRUE(qvtest::SendClick(m_tree, LabelCentre(m_audio)));
    EXPECT_TRUE(YieldUntil([&] { return !m_tree->IsExpanded(m_audio); }));
    ASSERT_TRUE(qvtest::SendClick(m_tree, LabelCentre(m_video)));
    EXPECT_TRUE(YieldUntil([&] { return m_tree->IsExpanded(m_video); }));
    qvtest::ProcessPending();
    // A category click never closes the drop-down.
    EXPECT_TRUE(m_chooser->IsPopupShown());
    EXPECT_EQ(m_recorder->Count(), 0u);
}

TEST_F(ChoiceCtrlTest, ClosingKeepsTheChosenOfTwoProfilesWithOneName)
{
    ASSERT_TRUE(OpenPopupByClick());
    ASSERT_TRUE(qvtest::SendClick(m_tree, LabelCentre(m_secondSame)));
    ASSERT_TRUE(m_recorder->WaitFor(1));
    ASSERT_TRUE(YieldUntil([&] { return !m_chooser->IsPopupShown(); }));
    EXPECT_EQ(EntryOfEvent(0), EntryOf(m_secondSame));
    // The text alone cannot tell the two "Same" items apart, so the current item is checked as
    // well.
    EXPECT_EQ(m_chooser->GetValue(), "Same");
    EXPECT_EQ(m_tree->GetCurrentItem(), m_secondSame);

    // Opening again shows the chosen one highlighted.
    ASSERT_TRUE(OpenPopupByClick());
    EXPECT_EQ(m_tree->GetSelection(), m_secondSame);
}

TEST_F(ChoiceCtrlTest, PopupSizeBounds)
{
    // From these cases, the width is minWidth or 248, whichever is larger, and the height is
    // maxHeight but no more than 350, whatever the preferred height: (100, 500, 600) gives (248,
    // 350), and (300, 100, 200) gives (300, 200).
    EXPECT_EQ(m_tree->GetAdjustedSize(100, 500, 600), wxSize(248, 350));
    EXPECT_EQ(m_tree->GetAdjustedSize(300, 100, 200), wxSize(300, 200));
    EXPECT_EQ(m_tree->GetAdjustedSize(248, 0, 350), wxSize(248, 350));

    ASSERT_TRUE(OpenPopupByClick());
    const wxSize shown = m_tree->GetSize();
    EXPECT_GE(shown.x, 248);
    // The drop-down as shown keeps to the same bounds.
    EXPECT_LE(shown.y, 350);
}

// A long profile name shows whole in the drop-down: it is made wide enough for the name at its
// depth, beside the expand button.
TEST_F(ChoiceCtrlTest, ALongNameShowsWholeInTheDropDown)
{
    const wxString name = "RealVideo 10 with a name far longer than the chooser is wide, 2 Mbps";
    // Added after SetUp, so it lies under "Real Video" at the same depth as the other profiles.
    const wxTreeItemId item = AddProfile(m_video, name);
    ASSERT_TRUE(OpenPopupByClick());
    wxRect text;
    ASSERT_TRUE(m_tree->GetBoundingRect(item, text, true));
    // GetRight is x + width - 1, so adding 1 gives the first pixel past the label, which must
    // still fall inside the drop-down.
    EXPECT_GE(m_tree->GetSize().x, text.GetRight() + 1);
    // Even when asked for width 100, the adjusted width covers the whole name.
    EXPECT_GE(m_tree->GetAdjustedSize(100, 500, 600).x, m_tree->GetTextExtent(name).x);
}

TEST_F(ChoiceCtrlTest, SelectByTextQueuesTheEventLater)
{
    // A text that matches nothing gives -1 while no item has ever been current.
    EXPECT_EQ(m_tree->SelectByText("Nothing"), -1) << "no item has been current yet";
    EXPECT_EQ(m_tree->SelectByText("Large"), 0);
    EXPECT_EQ(m_recorder->Count(), 0u) << "queued, not sent";
    EXPECT_EQ(m_chooser->GetValue(), "") << "the text is the caller's business";

    ASSERT_TRUE(m_recorder->WaitFor(1));
    EXPECT_EQ(EntryOfEvent(0), EntryOf(m_large));

    // Once an item is current, a text that matches nothing gives 0 and queues that item again.
    EXPECT_EQ(m_tree->SelectByText("Nothing"), 0) << "the current profile is chosen again";
    ASSERT_TRUE(m_recorder->WaitFor(2));
    EXPECT_EQ(EntryOfEvent(1), EntryOf(m_large));

    // A category can be matched too; its event carries a null entry.
    EXPECT_EQ(m_tree->SelectByText("Real Audio"), 0);
    ASSERT_TRUE(m_recorder->WaitFor(3));
    EXPECT_EQ(EntryOfEvent(2), nullptr) << "a category carries no profile";
    EXPECT_EQ(m_tree->GetCurrentItem(), m_audio);
}

TEST_F(ChoiceCtrlTest, SelectByTextPicksTheFirstOfTwoInTreeOrder)
{
    // "Same" under "Real Video" comes first in tree order; the match is exact and case-sensitive,
    // and the root is never compared.
    EXPECT_EQ(m_tree->FindItemByText(m_root, "Same"), m_firstSame);
    EXPECT_FALSE(m_tree->FindItemByText(m_root, "Encoding profiles").IsOk())
        << "the root itself is never compared";
    EXPECT_FALSE(m_tree->FindItemByText(m_root, "same").IsOk()) << "case counts";
    EXPECT_EQ(m_tree->SelectByText("Same"), 0);
    EXPECT_EQ(m_tree->GetCurrentItem(), m_firstSame);
}

TEST_F(ChoiceCtrlTest, DeletedItemsAreNoLongerCurrentOrHot)
{
    // Choosing by text also makes the item hot.
    ASSERT_EQ(m_tree->SelectByText("Voice"), 0);
    ASSERT_EQ(m_tree->GetHotItem(), m_voice);
    // Deleting the category deletes "Voice" with it, which clears the current and hot items and
    // the text; a text that matches nothing is back to -1.
    m_tree->Delete(m_audio);
    EXPECT_FALSE(m_tree->GetCurrentItem().IsOk());
    EXPECT_FALSE(m_tree->GetHotItem().IsOk());
    EXPECT_EQ(m_tree->GetStringValue(), "");
    EXPECT_EQ(m_tree->SelectByText("Nothing"), -1);

    ASSERT_EQ(m_tree->SelectByText("Small"), 0);
    // Deleting every child of the root clears the current item as well.
    m_tree->DeleteChildren(m_root);
    EXPECT_FALSE(m_tree->GetCurrentItem().IsOk());
}

TEST_F(ChoiceCtrlTest, ClassIsRegisteredWithItsBase)
{
    const wxClassInfo* info = wxClassInfo::FindClass("exChoiceCtrl");
    ASSERT_NE(info, nullptr);
    EXPECT_TRUE(info->IsKindOf(wxCLASSINFO(wxComboCtrl)));
    // CreateObject gives null for a class without dynamic creation, so a non-null result shows the
    // control can be made by its class name.
    wxObject* bare = info->CreateObject();
    ASSERT_NE(bare, nullptr);
    delete bare;
}

} // namespace
