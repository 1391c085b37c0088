// list_bench: the conversion list against a plain wxListCtrl in report view doing the same
// work. Each run fills 10,000 rows (image and three texts each), then renews the converting
// row's percentage 1,000 times and waits for one full repaint; the plain list sets the same
// status texts directly. Runs alternate between the two lists (shown side by side in one
// frame, so both really paint); the medians and their ratio are printed, the ratio last.
// Adding rows must stay flat: the mean cost of the last hundred rows is compared with that of
// rows 100 to 199. Needs an X display (bench/list_bench starts Xvfb when there is none).
#include "controls/exListCtrl.h"
#include "engine/Resources.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/filesys.h>
#include <wx/frame.h>
#include <wx/fs_arc.h>
#include <wx/image.h>
#include <wx/imaglist.h>
#include <wx/init.h>
#include <wx/log.h>

namespace
{
using Clock = std::chrono::steady_clock;

constexpr int kRows = 10'000;
constexpr int kUpdates = 1'000;
constexpr int kBlock = 100;
constexpr int kConvertingRow = 3;

double Seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void PumpUntil(wxEventLoopBase& loop, const std::function<bool()>& done)
{
    for (;;)
    {
        wxTheApp->Yield(true);
        if (done())
            return;
        loop.DispatchTimeout(10);
    }
}

struct Run
{
    double fill = 0;       // 10,000 rows
    double updates = 0;    // 1,000 percentages and one full repaint
    double firstBlock = 0; // rows 100 to 199, per row
    double lastBlock = 0;  // the last 100 rows, per row
    double Total() const { return fill + updates; }
};

// The work both lists do; `setStatus` is the only part that differs.
class ListWork
{
public:
    ListWork(wxListCtrl* list, std::function<void()> startRow,
             std::function<void(double)> setStatus)
        : m_list(list), m_startRow(std::move(startRow)), m_setStatus(std::move(setStatus))
    {
        m_list->GetTargetWindow()->Bind(wxEVT_PAINT,
                                        [this](wxPaintEvent& event)
                                        {
                                            ++m_paints;
                                            event.Skip();
                                        });
    }

    Run Measure(wxEventLoopBase& loop)
    {
        Run run;
        m_list->DeleteAllItems();
        PumpUntil(loop, [] { return true; });

        std::vector<double> blocks;
        const Clock::time_point fillStart = Clock::now();
        Clock::time_point blockStart = fillStart;
        for (int row = 0; row < kRows; ++row)
        {
            const long index = m_list->InsertItem(row, wxString(), row % 2);
            m_list->SetItem(index, 1, wxString::Format("clip-%05d.avi", row));
            m_list->SetItem(index, 2, "12.4 MB");
            m_list->SetItem(index, 3, "00:03:12");
            if ((row + 1) % kBlock == 0)
            {
                const Clock::time_point now = Clock::now();
                blocks.push_back(Seconds(now - blockStart) / kBlock);
                blockStart = now;
            }
        }
        // The rows are only laid out and drawn once the loop runs: part of filling them.
        Repaint(loop);
        run.fill = Seconds(Clock::now() - fillStart);
        run.firstBlock = blocks[1];
        run.lastBlock = blocks.back();

        m_startRow();
        PumpUntil(loop, [] { return true; });
        const Clock::time_point updateStart = Clock::now();
        for (int i = 1; i <= kUpdates; ++i)
            m_setStatus(i * 100.0 / kUpdates);
        Repaint(loop);
        run.updates = Seconds(Clock::now() - updateStart);
        return run;
    }

private:
    void Repaint(wxEventLoopBase& loop)
    {
        const int before = m_paints;
        m_list->Refresh();
        PumpUntil(loop, [&] { return m_paints > before; });
    }

    wxListCtrl* m_list;
    std::function<void()> m_startRow;
    std::function<void(double)> m_setStatus;
    int m_paints = 0;
};

wxImageList* SameImages(const exListCtrl& ours)
{
    const wxImageList* source = ours.GetImageList(wxIMAGE_LIST_SMALL);
    auto* images = new wxImageList(16, 16, true);
    for (int i = 0; source && i < source->GetImageCount(); ++i)
        images->Add(source->GetBitmap(i));
    return images;
}

int RunBenchmark(int runs, const wxString& resDat)
{
    GetResPrefix() = MakeResPrefix(resDat);
    auto* frame = new wxFrame(nullptr, wxID_ANY, "list_bench", wxPoint(0, 0), wxSize(1200, 600));
    auto* ours = new exListCtrl(frame, "ours");
    ours->SetSize(0, 0, 600, 600);
    auto* plain = new wxListCtrl(frame, wxID_ANY, wxPoint(600, 0), wxSize(600, 600),
                                 wxLC_REPORT | wxBORDER_NONE);
    plain->SetFont(ours->GetFont());
    for (int column = 0; column < ours->GetColumnCount(); ++column)
    {
        wxListItem item;
        item.SetMask(wxLIST_MASK_TEXT | wxLIST_MASK_FORMAT | wxLIST_MASK_WIDTH);
        ours->GetColumn(column, item);
        plain->InsertColumn(column, item.GetText(), item.GetAlign(), item.GetWidth());
    }
    plain->AssignImageList(SameImages(*ours), wxIMAGE_LIST_SMALL);
    frame->Show();

    wxGUIEventLoop loop;
    wxEventLoopActivator activate(&loop);
    PumpUntil(loop, [&] { return frame->IsShownOnScreen(); });

    ListWork oursWork(
        ours,
        [&]
        {
            ours->RowStarted(kConvertingRow);
            PumpUntil(loop, [&] { return ours->m_curRow == kConvertingRow; });
        },
        [&](double percent) { ours->SetProgress(percent, kConvertingRow); });
    ListWork plainWork(
        plain, [] {},
        [&](double percent)
        {
            plain->SetItem(kConvertingRow, exListCtrl::kStatusColumn,
                           wxString::Format("%0.2f%%", std::min(percent, 100.0)));
        });

    // One unmeasured round each warms caches and the toolkit's font and image paths.
    oursWork.Measure(loop);
    plainWork.Measure(loop);
    ours->RowFinished(exListCtrl::kRowDone);

    std::vector<Run> oursRuns;
    std::vector<Run> plainRuns;
    std::printf("run  list    fill s  updates s  total s  row 100-199 us  last 100 us\n");
    for (int i = 0; i < runs; ++i)
    {
        // Alternate which list goes first, so neither always meets a warm cache.
        for (int turn = 0; turn < 2; ++turn)
        {
            const bool oursNow = (turn == 0) == (i % 2 == 0);
            const Run run = oursNow ? oursWork.Measure(loop) : plainWork.Measure(loop);
            if (oursNow)
            {
                ours->RowFinished(exListCtrl::kRowDone);
                PumpUntil(loop, [&] { return ours->m_curRow == -1; });
            }
            (oursNow ? oursRuns : plainRuns).push_back(run);
            std::printf("%3d  %-6s %7.3f  %9.3f  %7.3f  %14.2f  %11.2f\n", i + 1,
                        oursNow ? "ours" : "plain", run.fill, run.updates, run.Total(),
                        run.firstBlock * 1e6, run.lastBlock * 1e6);
        }
    }

    auto median = [](const std::vector<Run>& r, double (*field)(const Run&))
    {
        std::vector<double> values;
        for (const Run& run : r)
            values.push_back(field(run));
        return Median(values);
    };
    const auto fill = [](const Run& r) { return r.fill; };
    const auto updates = [](const Run& r) { return r.updates; };
    const auto total = [](const Run& r) { return r.Total(); };
    const auto first = [](const Run& r) { return r.firstBlock; };
    const auto last = [](const Run& r) { return r.lastBlock; };

    std::printf("\nmedian     fill s  updates s  total s  row 100-199 us  last 100 us\n");
    std::printf("ours     %7.3f  %9.3f  %7.3f  %14.2f  %11.2f\n", median(oursRuns, fill),
                median(oursRuns, updates), median(oursRuns, total), median(oursRuns, first) * 1e6,
                median(oursRuns, last) * 1e6);
    std::printf("plain    %7.3f  %9.3f  %7.3f  %14.2f  %11.2f\n", median(plainRuns, fill),
                median(plainRuns, updates), median(plainRuns, total),
                median(plainRuns, first) * 1e6, median(plainRuns, last) * 1e6);
    std::printf("adding a row, last 100 / rows 100-199: ours %.2f plain %.2f\n",
                median(oursRuns, last) / median(oursRuns, first),
                median(plainRuns, last) / median(plainRuns, first));
    std::printf("ratio ours/plain: %.2f\n", median(oursRuns, total) / median(plainRuns, total));

    frame->Destroy();
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    setenv("GDK_BACKEND", "x11", 1);
    setenv("NO_AT_BRIDGE", "1", 0);
    int runs = 5;
    if (argc > 1)
        runs = std::max(1, std::atoi(argv[1]));
    wxApp::SetInstance(new wxApp);
    if (!wxInitialize(argc, argv))
    {
        std::fprintf(stderr, "list_bench: no X display (run bench/list_bench)\n");
        return 1;
    }
    delete wxLog::SetActiveTarget(new wxLogStderr);
    wxInitAllImageHandlers();
    wxFileSystem::AddHandler(new wxArchiveFSHandler);
    wxTheApp->SetExitOnFrameDelete(false);
    const int result = RunBenchmark(runs, QV_RESDAT);
    wxUninitialize();
    return result;
}
