// layout_load_bench: whether a stored pane layout is read in a time linear in its number of
// parts. A frame holding the full edition's five panes under a docking manager reads the layout
// the full edition stores with its parts repeated 2,000 and 8,000 times (some 14,000 and 56,000
// parts), as the main window reads it at start: the check and cut-down of LoadableLayout, then
// the manager's LoadPerspective and update. The reference is the same on the smaller layout:
// linear reading gives about 4, quadratic about 16. Runs alternate the sizes after one
// unmeasured round; the medians are printed, and on the last line the ratio.
//
// usage: layout_load_bench [RUNS]   (default 9; needs an X display: bench/layout_load)
#include "mainwindow/FrameLayout.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/aui/framemanager.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/panel.h>

namespace
{
using Clock = std::chrono::steady_clock;

const char* const kPanes[] = {kPlayerPane, kSettingsPane, kContentPane, kExplorerPane, kInfoPane};

// The parts of the layout the full edition stores at its first close.
const char* const kStoredParts =
    "name=Media Player;caption=Media Player;state=6292988;dir=2;layer=0;row=0;pos=0;prop=58000;"
    "bestw=250;besth=200;minw=222;minh=100;maxw=-1;maxh=-1;floatx=-1;floaty=-1;floatw=-1;"
    "floath=-1|name=Output Settings;caption=Output Settings;state=6292988;dir=2;layer=0;row=0;"
    "pos=1;prop=100000;bestw=250;besth=200;minw=220;minh=220;maxw=-1;maxh=-1;floatx=-1;"
    "floaty=-1;floatw=-1;floath=-1|name=Content;caption=;state=768;dir=5;layer=0;row=0;pos=0;"
    "prop=100000;bestw=500;besth=300;minw=-1;minh=-1;maxw=-1;maxh=-1;floatx=-1;floaty=-1;"
    "floatw=-1;floath=-1|name=Quick File Explorer;caption=Quick File Explorer;state=6292988;"
    "dir=4;layer=0;row=0;pos=0;prop=100000;bestw=500;besth=300;minw=190;minh=190;maxw=-1;"
    "maxh=-1;floatx=-1;floaty=-1;floatw=-1;floath=-1|name=Information;caption=Information;"
    "state=6292988;dir=4;layer=0;row=0;pos=1;prop=100000;bestw=190;besth=190;minw=190;"
    "minh=190;maxw=-1;maxh=-1;floatx=-1;floaty=-1;floatw=-1;floath=-1|dock_size(2,0,0)=250|"
    "dock_size(5,0,0)=300|dock_size(4,0,0)=300|";

constexpr int kSmall = 2000;
constexpr int kLarge = 8000;

wxString Repeated(int times)
{
    std::string layout = "layout2|";
    for (int i = 0; i < times; ++i)
        layout += kStoredParts;
    return wxString::FromUTF8(layout);
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// One read of the layout as the main window reads it; false when it was not loaded.
bool ReadLayout(wxAuiManager& manager, const std::vector<wxString>& panes, const wxString& stored)
{
    const wxString handed = LoadableLayout(stored, panes);
    return !handed.empty() && manager.LoadPerspective(handed, true);
}

double TimeOnce(wxAuiManager& manager, const std::vector<wxString>& panes, const wxString& stored)
{
    const Clock::time_point start = Clock::now();
    if (!ReadLayout(manager, panes, stored))
    {
        std::fprintf(stderr, "layout_load_bench: the layout was not loaded\n");
        std::exit(1);
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}
} // namespace

int main(int argc, char** argv)
{
    setenv("GDK_BACKEND", "x11", 1);
    setenv("NO_AT_BRIDGE", "1", 0);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    wxApp::SetInstance(new wxApp);
    if (!wxInitialize(argc, argv))
    {
        std::fprintf(stderr, "layout_load_bench: no X display (run bench/layout_load)\n");
        return 1;
    }
    delete wxLog::SetActiveTarget(new wxLogStderr);
    wxTheApp->SetExitOnFrameDelete(false);
    {
        auto* frame = new wxFrame(nullptr, wxID_ANY, "layout_load_bench", wxDefaultPosition,
                                  wxSize(1000, 700));
        wxAuiManager manager(frame);
        std::vector<wxString> panes;
        for (const char* name : kPanes)
        {
            manager.AddPane(new wxPanel(frame), wxAuiPaneInfo().Name(name).Caption(name));
            panes.push_back(name);
        }
        manager.Update();
        frame->Show();

        const wxString small = Repeated(kSmall);
        const wxString large = Repeated(kLarge);
        TimeOnce(manager, panes, small);
        TimeOnce(manager, panes, large);
        std::vector<double> smallRuns;
        std::vector<double> largeRuns;
        for (int run = 0; run < runs; ++run)
        {
            if (run % 2)
                largeRuns.push_back(TimeOnce(manager, panes, large));
            smallRuns.push_back(TimeOnce(manager, panes, small));
            if (run % 2 == 0)
                largeRuns.push_back(TimeOnce(manager, panes, large));
        }
        const double smallMedian = Median(smallRuns);
        const double largeMedian = Median(largeRuns);
        std::printf("median ms   %d repeats: %.2f   %d repeats: %.2f\n", kSmall, smallMedian * 1e3,
                    kLarge, largeMedian * 1e3);
        std::printf("ratio %d/%d: %.2f\n", kLarge, kSmall, largeMedian / smallMedian);
        manager.UnInit();
        frame->Destroy();
    }
    wxUninitialize();
    return 0;
}
