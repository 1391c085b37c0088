// list_load_bench: loading many files into the conversion list against the floor of probing
// them with libavformat alone. Ours: the files go through the list's loading loop (the drop
// target's, with the toolkit's progress dialog) into a shown CConvertListPanel, each probed by
// the FFmpeg decoder plug-in loaded through the plug-in manager. The floor: the same files
// opened and probed by a plain loop of avformat_open_input and avformat_find_stream_info.
// Runs alternate after one unmeasured warm-up of each; medians are printed with the ratio
// last. Also times saving and reading back a media list of 10,000 lines. Needs an X display
// (bench/list_load starts Xvfb when there is none).
//
// usage: list_load_bench RUNS PLUGINS_DIR FILES_DIR
#include "convertlist/ConvertListPanel.h"
#include "convertlist/DnDSrcFile.h"
#include "convertlist/DnDTraverser.h"
#include "convertlist/MediaListFile.h"
#include "engine/MediaProbe.h"
#include "engine/PluginManager.h"
#include "engine/Resources.h"

extern "C"
{
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/dir.h>
#include <wx/evtloop.h>
#include <wx/filesys.h>
#include <wx/frame.h>
#include <wx/fs_arc.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>

namespace
{
using Clock = std::chrono::steady_clock;

constexpr int kListLines = 10'000;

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

double Time(const std::function<void()>& work)
{
    const auto start = Clock::now();
    work();
    return Seconds(Clock::now() - start);
}

// The floor: what probing the files costs with libavformat and nothing else.
int ProbeWithLibavformat(const wxArrayString& files)
{
    int readable = 0;
    for (const wxString& file : files)
    {
        AVFormatContext* format = nullptr;
        if (avformat_open_input(&format, file.utf8_str().data(), nullptr, nullptr) < 0)
            continue;
        if (avformat_find_stream_info(format, nullptr) >= 0)
            ++readable;
        avformat_close_input(&format);
    }
    return readable;
}

// Ours without the list: the same probes through the plug-in manager and the decoder.
int ProbeWithDecoders(const CPluginManager& plugins, const wxArrayString& files)
{
    int readable = 0;
    MediaFileInfo record;
    for (const wxString& file : files)
        readable += ProbeMediaFile(plugins, file, record) == MediaProbeResult::Ready ? 1 : 0;
    return readable;
}

int Ready(CConvertListPanel& panel)
{
    int ready = 0;
    for (long row = 0; row < panel.m_list->GetItemCount(); ++row)
        ready += panel.GetRecord(row)->infoValid ? 1 : 0;
    return ready;
}

int RunBenchmark(int runs, const wxString& pluginsDir, const wxString& filesDir)
{
    CPluginManager* plugins = CPluginManager::Instance();
    plugins->m_pluginsDir = pluginsDir;
    if (plugins->LoadPlugins() != 0)
    {
        std::fprintf(stderr, "list_load_bench: cannot load the plug-ins in %s\n",
                     pluginsDir.utf8_str().data());
        return 1;
    }
    wxArrayString files;
    wxDir::GetAllFiles(filesDir, &files, wxEmptyString, wxDIR_FILES);
    files.Sort();
    if (files.empty())
    {
        std::fprintf(stderr, "list_load_bench: no files in %s\n", filesDir.utf8_str().data());
        return 1;
    }

    auto* frame =
        new wxFrame(nullptr, wxID_ANY, "list_load_bench", wxPoint(0, 0), wxSize(800, 600));
    auto* panel = new CConvertListPanel(frame, *wxBLACK, wxSize(500, 300));
    frame->Show();
    wxTheApp->Yield(true);
    auto* target = static_cast<CDnDSrcFile*>(panel->GetDropTarget());

    int oursReady = 0;
    int floorReady = 0;
    auto ours = [&]
    {
        panel->RemoveAll();
        wxTheApp->Yield(true);
        const double seconds = Time([&] { target->LoadFiles(files); });
        oursReady = Ready(*panel);
        return seconds;
    };
    auto floor = [&] { return Time([&] { floorReady = ProbeWithLibavformat(files); }); };
    int decodersReady = 0;
    auto decoders = [&]
    { return Time([&] { decodersReady = ProbeWithDecoders(*plugins, files); }); };

    // Warm-up: the files in the page cache, the decoders' tables built.
    ours();
    floor();
    decoders();
    std::vector<double> oursTimes;
    std::vector<double> floorTimes;
    std::vector<double> decoderTimes;
    for (int run = 0; run < runs; ++run)
    {
        // Alternating which goes first, so neither always meets a cooler cache.
        if (run % 2 == 0)
        {
            oursTimes.push_back(ours());
            floorTimes.push_back(floor());
        }
        else
        {
            floorTimes.push_back(floor());
            oursTimes.push_back(ours());
        }
        decoderTimes.push_back(decoders());
        std::printf("run %d: ours %.3f s, floor %.3f s (decoder plug-in alone %.3f s)\n", run + 1,
                    oursTimes.back(), floorTimes.back(), decoderTimes.back());
    }
    // The list and the decoder alone must agree; libavformat may take a file that holds no
    // picture or sound, which the decoder refuses.
    if (oursReady != decodersReady || oursReady > floorReady)
    {
        std::fprintf(stderr,
                     "list_load_bench: the list read %d files, the decoders %d, libavformat %d\n",
                     oursReady, decodersReady, floorReady);
        return 1;
    }

    // A media list of 10,000 lines naming the files over and over.
    std::vector<wxString> lines;
    for (int i = 0; i < kListLines; ++i)
        lines.push_back(files[i % files.size()]);
    const wxString listPath = filesDir + "/../bench.mlt";
    std::vector<double> saveTimes;
    std::vector<double> loadTimes;
    size_t named = 0;
    for (int run = 0; run < runs; ++run)
    {
        saveTimes.push_back(Time([&] { WriteMediaList(listPath, lines); }));
        loadTimes.push_back(Time(
            [&]
            {
                MediaListContent content;
                ReadMediaList(listPath, content);
                named = std::count_if(content.lines.begin(), content.lines.end(),
                                      [](const wxString& line) { return IsRegularFile(line); });
            }));
    }
    if (named != lines.size())
    {
        std::fprintf(stderr, "list_load_bench: the list read back %zu of %zu files\n", named,
                     lines.size());
        return 1;
    }

    std::printf("files: %zu (%d read by the decoder, %d opened by libavformat)\n", files.size(),
                oursReady, floorReady);
    const double perFile = 1000.0 / files.size();
    std::printf("median load s: ours %.3f (%.2f ms a file), floor %.3f (%.2f ms a file), "
                "decoder plug-in alone %.3f (%.2f ms a file)\n",
                Median(oursTimes), Median(oursTimes) * perFile, Median(floorTimes),
                Median(floorTimes) * perFile, Median(decoderTimes), Median(decoderTimes) * perFile);
    std::printf("media list of %d lines: save %.1f ms, read with existence checks %.1f ms\n",
                kListLines, Median(saveTimes) * 1000, Median(loadTimes) * 1000);
    std::printf("ratio ours/floor: %.2f\n", Median(oursTimes) / Median(floorTimes));

    frame->Destroy();
    wxTheApp->Yield(true);
    plugins->UnloadPlugins();
    CPluginManager::DeleteInstance();
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    setenv("GDK_BACKEND", "x11", 1);
    setenv("NO_AT_BRIDGE", "1", 0);
    if (argc < 4)
    {
        std::fprintf(stderr, "usage: list_load_bench RUNS PLUGINS_DIR FILES_DIR\n");
        return 2;
    }
    const int runs = std::max(1, std::atoi(argv[1]));
    // Freed memory stays with the process: otherwise each probe's buffers are handed back to
    // the kernel and cleared again on the next file, and how often that happens depends on
    // what else the heap holds, which swings either side's time by half.
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
    // Both sides probe quietly: files that are no media make FFmpeg talk.
    av_log_set_level(AV_LOG_QUIET);
    wxApp::SetInstance(new wxApp);
    if (!wxInitialize(argc, argv))
    {
        std::fprintf(stderr, "list_load_bench: no X display (run bench/list_load)\n");
        return 1;
    }
    delete wxLog::SetActiveTarget(new wxLogStderr);
    wxInitAllImageHandlers();
    wxFileSystem::AddHandler(new wxArchiveFSHandler);
    wxTheApp->SetExitOnFrameDelete(false);
    GetResPrefix() = MakeResPrefix(QV_RESDAT);
    const int result = RunBenchmark(runs, wxString::FromUTF8(argv[2]), wxString::FromUTF8(argv[3]));
    wxUninitialize();
    return result;
}
