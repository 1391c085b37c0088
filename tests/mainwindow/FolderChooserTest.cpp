// The output folder's chooser in either edition (the folder row's "..." button of the output
// settings, the Express window's browse button) opens at the folder the user typed, or at its
// nearest existing parent while that folder is not made yet, and the folder picked there
// becomes the output folder.

#include "express/FolderDialogPort.h"
#include "profiles/ProfileDialogs.h"
#include "tests/mainwindow/EditionFixture.h"

#include <optional>
#include <wx/bmpbuttn.h>
#include <wx/propgrid/manager.h>

namespace
{
using namespace qvtest;

// Both editions' folder ports answered by the test: where each chooser opened, and the folder
// the user picks there.
class ChooserRecorder : public IProfileDialogPort, public IFolderDialogPort
{
public:
    ChooserRecorder()
        : m_previousProfiles(SetProfileDialogPort(this)),
          m_previousFolders(SetFolderDialogPort(this))
    {
    }
    ~ChooserRecorder() override
    {
        SetProfileDialogPort(m_previousProfiles);
        SetFolderDialogPort(m_previousFolders);
    }
    ChooserRecorder(const ChooserRecorder&) = delete;
    ChooserRecorder& operator=(const ChooserRecorder&) = delete;

    bool AskText(const wxString&, const wxString&, const wxString&, wxWindow*, wxString&) override
    {
        return false;
    }
    bool ExploreFolder(const wxString&) override { return true; }
    bool ChooseFolder(const wxString&, wxWindow*, wxString& path) override { return Answer(path); }
    bool ChooseFolder(const wxString&, wxString& path) override { return Answer(path); }

    std::vector<wxString> openedAt;
    wxString picked;

private:
    bool Answer(wxString& path)
    {
        openedAt.push_back(path);
        path = picked;
        return true;
    }

    IProfileDialogPort* m_previousProfiles;
    IFolderDialogPort* m_previousFolders;
};

template <typename Edition> class FolderChooserTest : public EditionTest<Edition>
{
protected:
    // Clicks the edition's button that opens the folder chooser.
    void ClickChooser()
    {
        if constexpr (EditionTest<Edition>::kFull)
        {
            wxPropertyGridManager* manager =
                static_cast<CQuorvexFrame*>(this->m_window)->GetProfilePanel()->GetGrid();
            wxPropertyGrid* grid = manager->GetGrid();
            grid->ClearSelection();
            ASSERT_TRUE(grid->SelectProperty("G_OutFolder", true));
            wxWindow* button = nullptr;
            ASSERT_TRUE(YieldUntil(
                [&]
                {
                    button = grid->GetEditorControlSecondary();
                    return button && button->IsShownOnScreen();
                }));
            // The button is placed beside the row's editor once the grid has drawn it.
            ASSERT_TRUE(RedrawNow(grid));
            ASSERT_TRUE(Click(button, Centre(button)));
        }
        else
        {
            wxWindow* button = static_cast<CQuorvexXFrame*>(this->m_window)->GetBrowseButton();
            ASSERT_TRUE(Click(button, Centre(button)));
        }
    }

    wxString OutputFolder() const
    {
        if constexpr (EditionTest<Edition>::kFull)
            return static_cast<CQuorvexFrame*>(this->m_window)
                ->GetProfilePanel()
                ->GetOutputFolder();
        else
            return static_cast<CQuorvexXFrame*>(this->m_window)->GetOutFolderText()->GetValue();
    }

    ChooserRecorder m_choosers;
};
TYPED_TEST_SUITE(FolderChooserTest, Editions, EditionNames);

TYPED_TEST(FolderChooserTest, OpensAtTheNearestFolderThatIsThere)
{
    this->OpenWindow();
    TempDir work("qv-chooser");
    const wxString exists = Wx(work.Path());
    const wxString picked = Wx(work.Path() / "picked");
    this->m_choosers.picked = picked;
    for (const wxString& typed : {exists + "/not/made/yet", exists})
    {
        SCOPED_TRACE(typed.utf8_string());
        this->m_choosers.openedAt.clear();
        this->SetOutputFolder(typed);
        this->ClickChooser();
        ASSERT_TRUE(YieldUntil([&] { return !this->m_choosers.openedAt.empty(); }));
        EXPECT_EQ(this->m_choosers.openedAt, std::vector<wxString>{exists});
        EXPECT_TRUE(YieldUntil([&] { return this->OutputFolder() == picked; }));
    }
}
} // namespace
