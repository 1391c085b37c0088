// The main window when one pane's panel could not be built: it opens without that pane, the
// commands that need the pane are disabled or do nothing, a run starts and ends where the list
// and the output settings are there, and closing still stores the settings.

#include "convertlist/ConvertListPanel.h"
#include "mainwindow/FrameLayout.h"
#include "profiles/ProfilePanel.h"
#include "tests/mainwindow/FrameTestSupport.h"

#include <stdexcept>
#include <string>
#include <utility>
#include <wx/dialog.h>
#include <wx/menu.h>

namespace
{
using namespace qvtest;
using F = CQuorvexFrame;

const char* const kPanes[] = {kPlayerPane, kSettingsPane, kContentPane, kExplorerPane, kInfoPane};

// The View entry of each side pane.
int ViewEntryOf(const std::string& pane)
{
    if (pane == kPlayerPane)
        return F::ID_VIEW_PLAYER;
    if (pane == kSettingsPane)
        return F::ID_VIEW_SETTINGS;
    if (pane == kExplorerPane)
        return F::ID_VIEW_EXPLORER;
    if (pane == kInfoPane)
        return F::ID_VIEW_INFO;
    return -1;
}

class MissingPaneTest : public FrameTest, public testing::WithParamInterface<const char*>
{
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        // A dialog a command opens is cancelled at once.
        m_modal.drive = [](wxDialog& dialog)
        {
            dialog.SetReturnCode(wxID_CANCEL);
            dialog.Hide();
        };
    }
    // Throws for the missing pane, as a panel whose construction failed would.
    static TestFrame::PanelBuildCheck FailFor(std::string missing)
    {
        return [missing = std::move(missing)](const wxString& pane)
        {
            if (pane.utf8_string() == missing)
                throw std::runtime_error("the panel cannot be built");
        };
    }

    bool Has(const char* pane) const { return std::string(GetParam()) != pane; }

    bool Enabled(int id) const
    {
        const wxMenuItem* item = m_frame->GetMenuBar()->FindItem(id);
        return item && item->IsEnabled();
    }
};

TEST_P(MissingPaneTest, OpensRunsAndClosesWithoutThePane)
{
    const std::string missing = GetParam();
    m_frame = new TestFrame({}, FailFor(missing));
    m_frameRef = m_frame;
    m_frame->Show();
    ASSERT_TRUE(YieldUntil([&] { return m_frame->IsShownOnScreen(); }, 10000));
    for (const char* pane : kPanes)
        EXPECT_EQ(m_frame->GetAuiManager().GetPane(pane).IsOk(), Has(pane)) << pane;
    EXPECT_EQ(m_frame->GetPreviewPanel() != nullptr, Has(kPlayerPane));
    EXPECT_EQ(m_frame->GetProfilePanel() != nullptr, Has(kSettingsPane));
    EXPECT_EQ(m_frame->GetConvertList() != nullptr, Has(kContentPane));
    EXPECT_EQ(m_frame->GetExplorerPanel() != nullptr, Has(kExplorerPane));
    EXPECT_EQ(m_frame->GetInfoPanel() != nullptr, Has(kInfoPane));
    if (Has(kSettingsPane))
    {
        ASSERT_TRUE(YieldUntil(
            [&]
            {
                return m_frame->GetProfilePanel()->GetProfileName() == kTestProfile &&
                       m_frame->GetProfilePanel()->HasOutputFolder();
            },
            10000));
    }

    // The View entry of a pane that is not there offers nothing to show.
    UpdateUi();
    if (const int view = ViewEntryOf(missing); view >= 0)
    {
        EXPECT_FALSE(Enabled(view));
        EXPECT_FALSE(m_frame->GetMenuBar()->IsChecked(view));
    }

    // A run: with the list and the output settings it converts the first clip and stops in
    // the second; without the list nothing can be added or started; without the output
    // settings the start is refused with a box.
    if (Has(kContentPane))
    {
        ASSERT_NO_FATAL_FAILURE(Add({"b.mkv", "long.mkv"}));
        UpdateUi();
        EXPECT_TRUE(Enabled(F::ID_START));
        Command(F::ID_START_STOP);
        if (Has(kSettingsPane))
        {
            ASSERT_TRUE(YieldUntil([&] { return Status(0) == "Over"; }, 60000));
            // A stop between the two files would leave the second one untouched; stop it
            // once it has begun.
            ASSERT_TRUE(YieldUntil([&] { return List()->m_list->m_curRow == 1; }, 60000));
            ASSERT_TRUE(WaitForRunning());
            EXPECT_TRUE(fs::exists(Output("b.rm")));
            Command(F::ID_STOP);
            ASSERT_TRUE(WaitForRunEnd());
            EXPECT_EQ(Status(1), "Cancelled");
        }
        else
        {
            ASSERT_TRUE(WaitForRunEnd());
            EXPECT_EQ(m_messages.Texts(),
                      std::vector<std::string>{"Please enter an output folder."});
            EXPECT_FALSE(fs::exists(Output("b.rm")));
        }
    }
    else
    {
        EXPECT_NE(m_frame->AddMediaFile(FrameEnvironment::Clip("b.mkv").wstring().c_str()), 0);
        UpdateUi();
        for (int id : {F::ID_START, F::ID_REMOVE_ALL, F::ID_SAVE_LIST, F::ID_CHECK_ALL})
            EXPECT_FALSE(Enabled(id)) << id;
        Command(F::ID_START_STOP);
        EXPECT_TRUE(e2e::FilesIn(m_out.Path()).empty());
    }

    // Every command of the menus, the idle updates between them: none may reach the panel that
    // is not there.
    m_messages.Clear();
    for (int id : {F::ID_ADD_FILES, F::ID_ADD_TO_LIST, F::ID_PROPERTIES, F::ID_OPEN_LIST,
                   F::ID_SAVE_LIST, F::ID_MOVE_UP, F::ID_MOVE_TOP, F::ID_MOVE_DOWN,
                   F::ID_MOVE_BOTTOM, F::ID_CHECK, F::ID_UNCHECK, F::ID_CHECK_ALL,
                   F::ID_UNCHECK_ALL, F::ID_DECODER_SETTINGS, F::ID_OPEN_OUTPUT_FOLDER, F::ID_STOP,
                   F::ID_REMOVE_FILES, F::ID_REMOVE_UNCHECKED, F::ID_REMOVE_ALL})
    {
        SCOPED_TRACE(id);
        Command(id);
        UpdateUi();
        ProcessPending();
    }
    for (int id : {F::ID_VIEW_EXPLORER, F::ID_VIEW_INFO, F::ID_VIEW_PLAYER, F::ID_VIEW_SETTINGS})
    {
        Command(id, 0);
        Command(id, 1);
        UpdateUi();
    }
    for (const char* pane : kPanes)
        EXPECT_TRUE(!Has(pane) || m_frame->GetAuiManager().GetPane(pane).IsShown()) << pane;

    // Closing stores what the window has; what belongs to the missing pane stays as it was.
    CConfig* config = CConfig::Instance();
    config->SetValue("listcols", "");
    config->SetValue("layout", "");
    ASSERT_TRUE(CloseFrame());
    EXPECT_EQ(config->GetValue("width"), "1000");
    EXPECT_NE(config->GetValue("layout"), "");
    EXPECT_EQ(config->GetValue("listcols") != "", Has(kContentPane));
    EXPECT_EQ(config->GetValue("profile"), kTestProfile);
    EXPECT_EQ(config->GetValue("outfolder"), Wx(m_out.Path()));
}

INSTANTIATE_TEST_SUITE_P(EachPane, MissingPaneTest, testing::ValuesIn(kPanes),
                         [](const testing::TestParamInfo<const char*>& instance)
                         {
                             std::string name = instance.param;
                             std::erase(name, ' ');
                             return name;
                         });
} // namespace
