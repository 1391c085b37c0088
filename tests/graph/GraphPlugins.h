#pragma once
// The synthetic plug-ins loaded from their Plugins tree by the plug-in manager, with their
// call log in a temporary file; the listener writes its calls into the same log, so the
// order across filters, listener and threads can be read from one file.

#include "engine/FilterGraphManager.h"
#include "engine/ParameterManager.h"
#include "engine/PluginManager.h"
#include "tests/support/TestSupport.h"

#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace graphtest
{

struct LogLine
{
    pid_t thread = 0;
    std::string text; // "<filter> <Operation> <args>"
};

inline void AppendLogLine(const std::string& path, const std::string& text)
{
    const std::string line = std::to_string(gettid()) + " " + text + "\n";
    const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    if (write(fd, line.data(), line.size()) < 0)
    {
        // The missing line shows up in the comparison.
    }
    close(fd);
}

inline std::vector<LogLine> ReadLogLines(const std::string& path)
{
    std::vector<LogLine> lines;
    std::istringstream in(qvtest::ReadBytes(path));
    std::string line;
    while (std::getline(in, line))
    {
        const size_t space = line.find(' ');
        if (space == std::string::npos)
            continue;
        lines.push_back(
            {static_cast<pid_t>(std::stol(line.substr(0, space))), line.substr(space + 1)});
    }
    return lines;
}

// The calls of the contract's calling orders: pin calls (between plug-ins, or the pin
// details of a connection) and GetPinCount/GetPin are left out.
inline bool IsOrderCall(const std::string& text)
{
    std::istringstream words(text);
    std::string filter, operation;
    words >> filter >> operation;
    return operation.find('.') == std::string::npos && operation != "GetPinCount" &&
           operation != "GetPin";
}

// Records the graph's reports in the shared log and counts the final ones.
class LoggingListener final : public IMMGraphListener
{
public:
    explicit LoggingListener(std::string path) : m_path(std::move(path)) {}

    void OnStart() override { Add("OnStart", false); }
    void OnPause() override { Add("OnPause", false); }
    void OnStop() override { Add("OnStop", false); }
    void OnError(int code) override { Add("OnError " + std::to_string(code), true); }
    void OnComplete() override { Add("OnComplete", true); }

    // Waits for the n-th final report (OnComplete or OnError); false after kHang.
    bool WaitForFinal(int count)
    {
        std::unique_lock lock(m_lock);
        return m_changed.wait_for(lock, std::chrono::seconds(60),
                                  [&] { return m_finals >= count; });
    }
    int Finals()
    {
        std::lock_guard guard(m_lock);
        return m_finals;
    }

private:
    void Add(const std::string& operation, bool final)
    {
        AppendLogLine(m_path, "listener " + operation);
        std::lock_guard guard(m_lock);
        if (final)
            ++m_finals;
        m_changed.notify_all();
    }

    const std::string m_path;
    std::mutex m_lock;
    std::condition_variable m_changed;
    int m_finals = 0;
};

class SyntheticPlugins
{
public:
    SyntheticPlugins()
    {
        // Init reads the variable, so it is set before the libraries load.
        setenv("QV_SYNTH_LOG", m_logPath.c_str(), 1);
        m_manager.m_pluginsDir = QV_SYNTH_PLUGINS_DIR;
        if (m_manager.LoadPlugins() != 0)
            return;
        for (const auto& entry : m_manager.m_plugins)
        {
            if (entry->m_sourceFilter)
                m_source = entry->m_sourceFilter;
            if (entry->m_transFilter)
                m_transform = entry->m_transFilter;
            if (entry->m_muxerFilter)
                m_muxer = entry->m_muxerFilter;
            if (entry->m_renderFilter)
                m_renderer = entry->m_renderFilter;
        }
    }
    ~SyntheticPlugins() { m_manager.UnloadPlugins(); }

    bool Loaded() const { return m_source && m_transform && m_muxer && m_renderer; }
    void ClearLog() { qvtest::WriteBytes(m_logPath, ""); }
    std::vector<LogLine> Log() const { return ReadLogLines(m_logPath); }

    std::string WriteMedia(const std::string& name, const std::string& text)
    {
        const qvtest::fs::path path = m_dir / name;
        qvtest::WriteBytes(path, text);
        return path.string();
    }
    std::string PathOf(const std::string& name) const { return (m_dir / name).string(); }

    IMMSourceFilter* Source() { return dynamic_cast<IMMSourceFilter*>(m_source); }
    IMMTransFilter* Transform() { return dynamic_cast<IMMTransFilter*>(m_transform); }
    IMMMuxerFilter* Muxer() { return dynamic_cast<IMMMuxerFilter*>(m_muxer); }
    IMMRenderFilter* Renderer() { return dynamic_cast<IMMRenderFilter*>(m_renderer); }

    qvtest::TempDir m_dir{"qv-graph"};
    const std::string m_logPath = (m_dir / "calls.log").string();
    CPluginManager m_manager;
    IMMFilter* m_source = nullptr;
    IMMFilter* m_transform = nullptr;
    IMMFilter* m_muxer = nullptr;
    IMMFilter* m_renderer = nullptr;
};

// A record as a probe leaves it: the whole file.
inline MediaFileInfo MediaRecord(const std::string& path)
{
    MediaFileInfo info{};
    info.Reset();
    info.SetSourcePath(wxString::FromUTF8(path).wc_str());
    info.rangeStart = 0;
    info.rangeEnd = MM_TIME_NONE;
    return info;
}

inline std::wstring Wide(const std::string& path)
{
    return wxString::FromUTF8(path).ToStdWstring();
}

} // namespace graphtest
