// xml_load_bench: whether reading the program's XML files stays linear in their size. A
// settings file (CConfig) and a plugin.config (CPluginManager over a Plugins tree of one
// folder) are loaded, each holding one text element of 1 MiB and of 4 MiB, broken into lines
// as a hand-edited file is (the XML reader reports every line on its own, which is what once
// made gathering a text cost the square of its size). The reference is the same loader on the
// smaller file: linear reading gives about 4, quadratic about 16. Runs alternate the sizes
// after one unmeasured round; medians are printed, and on the last line the larger of the
// two loaders' ratios.
//
// usage: xml_load_bench [RUNS]   (default 15)
#include "engine/Config.h"
#include "engine/PluginManager.h"
#include "tests/fuzz/HostileInputs.h"

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include <wx/init.h>

namespace fs = std::filesystem;

namespace
{
using Clock = std::chrono::steady_clock;

constexpr std::size_t kSmall = std::size_t{1} << 20;
constexpr std::size_t kLarge = std::size_t{4} << 20;

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void WriteFile(const fs::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush())
        throw std::runtime_error("cannot write " + path.string());
}

// A folder removed with everything in it when the run ends.
class ScratchDir
{
public:
    ScratchDir()
    {
        std::string pattern = (fs::temp_directory_path() / "qv-xml-load.XXXXXX").string();
        if (mkdtemp(pattern.data()))
            m_path = pattern;
    }
    ~ScratchDir()
    {
        std::error_code ignored;
        if (!m_path.empty())
            fs::remove_all(m_path, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const fs::path& Path() const { return m_path; }

private:
    fs::path m_path;
};

// One loader on one file: loads it, and says whether the long text came back whole.
struct Load
{
    const char* loader;
    std::size_t textBytes;
    std::function<bool()> run;
    std::vector<double> seconds;
};

double TimeOnce(Load& load)
{
    const Clock::time_point start = Clock::now();
    const bool whole = load.run();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (!whole)
        throw std::runtime_error(std::string(load.loader) + ": the " +
                                 std::to_string(load.textBytes) + "-byte text was not read whole");
    return seconds;
}

Load SettingsLoad(const fs::path& folder, std::size_t textBytes)
{
    const fs::path path = folder / ("settings-" + std::to_string(textBytes) + ".xml");
    const std::string text = hostile::LongText(textBytes);
    WriteFile(path, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<config>\n<G_Comment>" + text +
                        "</G_Comment>\n<G_OutFolder>/out</G_OutFolder>\n</config>\n");
    return {"settings",
            textBytes,
            [path, textBytes]
            {
                CConfig* config = CConfig::Instance();
                return config->Load(path.string()) == 0 &&
                       config->GetValue("G_Comment").length() == textBytes &&
                       config->GetValue("G_OutFolder") == "/out";
            },
            {}};
}

Load PluginConfigLoad(const fs::path& folder, std::size_t textBytes)
{
    const fs::path plugins = folder / ("Plugins-" + std::to_string(textBytes));
    fs::create_directories(plugins / "Big");
    WriteFile(plugins / "Big" / "plugin.config",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plugin>\n<name>Big</name>\n<desc>" +
                  hostile::LongText(textBytes) + "</desc>\n<version>1.0</version>\n</plugin>\n");
    return {"plugin.config",
            textBytes,
            [plugins, textBytes]
            {
                CPluginManager manager;
                manager.m_pluginsDir = plugins.string();
                return manager.LoadPlugins() == 0 && manager.m_plugins.size() == 1 &&
                       manager.m_plugins[0]->m_desc.length() == textBytes &&
                       manager.m_plugins[0]->m_version == "1.0";
            },
            {}};
}
} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::atoi(argv[1]) : 15;
    if (runs < 1)
    {
        std::fprintf(stderr, "usage: %s [RUNS]\n", argv[0]);
        return 2;
    }
    // Freed memory stays with the process: otherwise every load's buffers go back to the
    // kernel and are cleared again on the next, a cost that grows faster than the text does.
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
    wxInitializer toolkit;
    if (!toolkit.IsOk())
        return 1;
    const ScratchDir scratch;
    if (scratch.Path().empty())
        return 1;

    // Small and large of one loader side by side, so each pair shares the machine's moods.
    std::vector<Load> loads;
    try
    {
        loads.push_back(SettingsLoad(scratch.Path(), kSmall));
        loads.push_back(SettingsLoad(scratch.Path(), kLarge));
        loads.push_back(PluginConfigLoad(scratch.Path(), kSmall));
        loads.push_back(PluginConfigLoad(scratch.Path(), kLarge));

        for (Load& load : loads)
            TimeOnce(load);
        for (int run = 0; run < runs; ++run)
        {
            for (std::size_t pair = 0; pair < loads.size(); pair += 2)
            {
                const std::size_t first = pair + static_cast<std::size_t>(run % 2);
                const std::size_t second = pair + static_cast<std::size_t>(1 - run % 2);
                loads[first].seconds.push_back(TimeOnce(loads[first]));
                loads[second].seconds.push_back(TimeOnce(loads[second]));
            }
        }
    }
    catch (const std::exception& error)
    {
        std::fprintf(stderr, "%s\n", error.what());
        delete CConfig::Instance();
        return 1;
    }
    delete CConfig::Instance();

    std::printf("median ms      %10s %10s  ratio\n", "1 MiB", "4 MiB");
    double worst = 0;
    for (std::size_t pair = 0; pair < loads.size(); pair += 2)
    {
        const double small = Median(loads[pair].seconds);
        const double large = Median(loads[pair + 1].seconds);
        const double ratio = large / small;
        worst = std::max(worst, ratio);
        std::printf("%-14s %10.2f %10.2f  %5.2f\n", loads[pair].loader, small * 1e3, large * 1e3,
                    ratio);
    }
    std::printf("ratio 4MB/1MB: %.2f\n", worst);
    return 0;
}
