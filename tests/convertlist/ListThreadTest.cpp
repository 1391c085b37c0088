// Row starts and finishes as a run makes them: the converter reports each file on its own
// threads, the conversion queue hands the reports to the GUI thread in the order they came,
// and the list panel starts and finishes the list's rows there. Over the synthetic plug-ins,
// also run under ThreadSanitizer.
#include "engine/MMConverter.h"
#include "engine/ParameterManager.h"
#include "tests/converter/SynthHarness.h"
#include "tests/convertlist/PanelSupport.h"
#include "tests/support/MessageRecorder.h"

#include <atomic>
#include <string>
#include <thread>

namespace
{
namespace fs = std::filesystem;
using qvtest::Wx;
using qvtest::YieldUntil;

// The converter stops before the panel goes, so no report of it reaches a destroyed panel.
class ListThreadTest : public qvtest::PanelFixture
{
protected:
    void SetUp() override
    {
        PanelFixture::SetUp();
        fs::create_directories(m_in);
        m_params.m_encoderPlugin = qvtest::SynthPlugins::Get().muxer;
        m_params.m_G_OutFolder = m_out.wstring();
        m_params.m_G_Ext = L".qvs";
        m_params.m_G_Overwrite = 1;
        m_panel->SetConverter(&m_converter);
    }

    void TearDown() override
    {
        if (m_panel->RunState().busy)
        {
            std::thread stopper([&] { m_panel->StopConvert(); });
            stopper.join();
            EXPECT_TRUE(YieldUntil([&] { return !m_panel->RunState().busy; }));
        }
        m_converter.Stop();
        PanelFixture::TearDown();
    }

    void Add(const std::string& name, const std::string& body)
    {
        qvtest::WriteBytes(m_in / name, body);
        ASSERT_EQ(m_panel->AddFile(Wx(m_in / name)), 0) << name;
    }

    int Start() { return qvtest::StartFromAnotherThread(m_converter, *m_panel, m_params); }

    qvtest::TempDir m_dir{"qv-list-thread"};
    fs::path m_in = m_dir.Path() / "in";
    fs::path m_out = m_dir.Path() / "out";
    qvtest::MessageRecorder m_messages;
    CParameterManager m_params;
    CMMConverter m_converter;
};

TEST_F(ListThreadTest, RowsStartedAndFinishedFromAnotherThreadAreShownInOrder)
{
    constexpr int kRows = 20;
    // Every row but the last is done; the last fails while streaming and so ends the run.
    for (int row = 0; row < kRows; ++row)
        Add("clip" + std::to_string(row) + ".syn",
            row + 1 < kRows ? "duration_ms=40\n" : "duration_ms=40\nfail=stream\n");
    ASSERT_EQ(Start(), 0);

    exListCtrl* list = m_panel->m_list;
    ASSERT_TRUE(YieldUntil(
        [&] {
            return !m_panel->RunState().busy &&
                   list->GetItemText(kRows - 1, exListCtrl::kStatusColumn) == "Failed";
        },
        60000));
    qvtest::ProcessPending();
    for (int row = 0; row + 1 < kRows; ++row)
    {
        EXPECT_EQ(list->GetItemText(row, exListCtrl::kStatusColumn), "Over") << row;
        EXPECT_FALSE(list->IsChecked(row)) << row;
    }
    EXPECT_EQ(list->m_curRow, -1);
    EXPECT_FALSE(list->IsTicking());
    // The reports came on the converter's threads; the panel heard of them on this one only.
    EXPECT_TRUE(m_listener.AllOn(std::this_thread::get_id()));
    EXPECT_EQ(m_listener.Count("started"), size_t{kRows});
}
} // namespace
