/*
 * SynthPlugins is a gtest global environment. Its SetUp points the plug-in manager at the
 * synthetic folder, routes the call log to a temporary file and keeps the entry of each filter
 * kind, and its TearDown undoes these steps in reverse order. Tests reach it through Get() only
 * between those two calls. ReadLog parses the log into CallLine records, which CallsOf and
 * Operations narrow to one filter's operation names.
 */
#pragma once
// The synthetic plug-ins loaded once per test program through the plug-in manager, with
// their call log and helpers that write synthetic media files and probe them.

#include "tests/support/TestSupport.h"

#include "engine/PluginManager.h"
#include "engine/interfaces/MMContract.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#ifndef QV_SYNTH_PLUGINS_DIR
#error "QV_SYNTH_PLUGINS_DIR must name the synthetic Plugins folder"
#endif

namespace qvtest
{
// One line of the synthetic plug-ins' call log: "<thread id> <filter> <Operation> <args>".
struct CallLine
{
    long thread = 0;
    std::string filter;
    std::string operation;
    std::string args;
};

class SynthPlugins : public testing::Environment
{
public:
    void SetUp() override
    {
        m_logDir = std::make_unique<TempDir>("qv-synth-log");
        m_logPath = m_logDir->Path() / "calls.log";
        ::setenv("QV_SYNTH_LOG", m_logPath.c_str(), 1);
        CPluginManager* manager = CPluginManager::Instance();
        ASSERT_NE(manager, nullptr);
        manager->m_pluginsDir = Wx(fs::path(QV_SYNTH_PLUGINS_DIR));
        ASSERT_EQ(manager->LoadPlugins(), 0);
        // One plug-in may fill several slots, and when two offer the same kind, the later one in
        // m_plugins is kept.
        for (const auto& plugin : manager->m_plugins)
        {
            if (plugin->m_sourceFilter)
                source = plugin.get();
            if (plugin->m_transFilter)
                transform = plugin.get();
            if (plugin->m_muxerFilter)
                muxer = plugin.get();
            if (plugin->m_renderFilter)
                renderer = plugin.get();
        }
        ASSERT_TRUE(source && transform && muxer && renderer);
        s_instance = this;
    }

    void TearDown() override
    {
        // Get dereferences this pointer unchecked, so calling it outside SetUp to TearDown is
        // undefined.
        s_instance = nullptr;
        CPluginManager::Instance()->UnloadPlugins();
        CPluginManager::DeleteInstance();
        ::unsetenv("QV_SYNTH_LOG");
        m_logDir.reset();
    }

    static SynthPlugins& Get() { return *s_instance; }

    // Opening with trunc empties the file; the unnamed stream closes at the end of the statement.
    void ClearLog() { std::ofstream(m_logPath, std::ios::trunc); }

    std::vector<CallLine> ReadLog() const
    {
        std::vector<CallLine> lines;
        std::istringstream text(ReadBytes(m_logPath));
        std::string line;
        while (std::getline(text, line))
        {
            std::istringstream fields(line);
            CallLine call;
            // Fields are split on whitespace, so filter and operation hold no spaces, while args
            // keeps the rest of the line: "12 mux Write 3 bytes" gives thread 12, filter "mux",
            // operation "Write" and args "3 bytes". A blank line still adds a CallLine with
            // default fields.
            fields >> call.thread >> call.filter >> call.operation;
            std::getline(fields >> std::ws, call.args);
            lines.push_back(call);
        }
        return lines;
    }

    // Writes a synthetic media file and probes it with the synthetic decoder, as the
    // conversion list does when a file is added.
    std::unique_ptr<MediaFileInfo> MakeFile(const fs::path& path, const std::string& body) const
    {
        WriteBytes(path, body);
        auto file = std::make_unique<MediaFileInfo>();
        file->Reset();
        EXPECT_TRUE(file->SetSourcePath(path.wstring().c_str()));
        auto* decoder = dynamic_cast<IMMSourceFilter*>(source->m_sourceFilter);
        EXPECT_EQ(decoder->Open(file.get(), MM_OPEN_PROBE), 0) << path;
        // The shared decoder is closed and reset after the probe, and the file then records the
        // source entry as its decoder.
        source->m_sourceFilter->Close();
        source->m_sourceFilter->Reset();
        file->decoder = source;
        return file;
    }

    CPluginEntry* source = nullptr;
    CPluginEntry* transform = nullptr;
    CPluginEntry* muxer = nullptr;
    CPluginEntry* renderer = nullptr;

private:
    static inline SynthPlugins* s_instance = nullptr;
    std::unique_ptr<TempDir> m_logDir;
    fs::path m_logPath;
};

// The initializer registers the environment before any test runs; gtest takes ownership of it.
inline testing::Environment* const g_synthPlugins =
    testing::AddGlobalTestEnvironment(new SynthPlugins);

// The calls made on one filter, in order.
inline std::vector<CallLine> CallsOf(const std::vector<CallLine>& log, const std::string& filter)
{
    std::vector<CallLine> calls;
    for (const CallLine& line : log)
    {
        if (line.filter == filter)
            calls.push_back(line);
    }
    return calls;
}

inline std::vector<std::string> Operations(const std::vector<CallLine>& calls)
{
    std::vector<std::string> names;
    for (const CallLine& call : calls)
        names.push_back(call.operation);
    return names;
}
} // namespace qvtest
