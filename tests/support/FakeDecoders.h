#pragma once
// Decoders of the test's own, installed as plug-in entries of the process-wide plug-in
// manager for the length of a scope: each answers every probe the same way and logs its calls,
// so a test sees which decoder probed a file, in which order, and what the record kept.

#include "engine/PluginManager.h"
#include "engine/interfaces/MMContract.h"

#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>
#include <wx/filename.h>

namespace qvtest
{
enum class Answer
{
    Accept,
    Refuse,
    // Refuses, but leaves the record marked valid and scribbles over it.
    RefuseMarkedValid,
    // Refuses and says why in the record's error text: "<name> cannot read it".
    RefuseWithReason,
    Throw,
};

class CallLog
{
public:
    void Add(const std::string& line)
    {
        std::lock_guard lock(m_mutex);
        m_lines.push_back(line);
    }
    std::vector<std::string> Lines() const
    {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }
    void Clear()
    {
        std::lock_guard lock(m_mutex);
        m_lines.clear();
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

class FakeDecoder : public IMMFilter, public IMMSourceFilter
{
public:
    FakeDecoder(std::string name, Answer answer, CallLog& log)
        : m_name(std::move(name)), m_answer(answer), m_log(log)
    {
    }
    virtual ~FakeDecoder() = default;

    // What an accepting probe reports.
    int64_t duration = 5'000'000;
    int64_t start = 0;
    int64_t end = MM_TIME_NONE;
    // What a probe's log line tells of the record it was given: its file's name, unless a
    // test wants to see something else.
    std::function<std::string(const MediaFileInfo&)> describe = [](const MediaFileInfo& file)
    { return wxFileName(file.srcPath).GetFullName().utf8_string(); };

    int Open(MediaFileInfo* file, int mode) override
    {
        m_log.Add(m_name + " Open " + std::to_string(mode) + " " + describe(*file));
        switch (m_answer)
        {
        case Answer::Accept:
            file->infoValid = 1;
            file->duration = duration;
            file->rangeStart = start;
            file->rangeEnd = end;
            file->hasVideo = 1;
            return 0;
        case Answer::Refuse:
            file->duration = 42;
            return -1;
        case Answer::RefuseMarkedValid:
            file->infoValid = 1;
            file->duration = 42;
            file->SetSourcePath(L"scribbled");
            return -1;
        case Answer::RefuseWithReason:
            file->infoValid = 1;
            file->SetErrorText(wxString::FromUTF8(m_name + " cannot read it").wc_str());
            return -1;
        case Answer::Throw:
            throw std::runtime_error("decoder broke");
        }
        return -1;
    }
    int Close() override
    {
        m_log.Add(m_name + " Close");
        return 0;
    }
    int Reset() override
    {
        m_log.Add(m_name + " Reset");
        return 0;
    }
    int SetParameter(IMMAVParameter*) override { return 0; }
    int GetMediaFileInfo(MediaFileInfo**) override { return -1; }
    int SetGraph(IMMGraphManager*) override { return 0; }
    int GetState() override { return MM_STATE_STOPPED; }
    int Run() override { return -1; }
    int Pause() override { return -1; }
    int Stop() override { return 0; }
    int GetPinCount(int* count) override
    {
        *count = 0;
        return 0;
    }
    int GetPin(int, IMMPin**) override { return -1; }
    int GetGraph(IMMGraphManager**) override { return -1; }

private:
    std::string m_name;
    Answer m_answer;
    CallLog& m_log;
};

// A filter offered as a decoder that is no source filter.
class NotADecoder final : public IMMFilter
{
public:
    int SetGraph(IMMGraphManager*) override { return 0; }
    int GetState() override { return MM_STATE_STOPPED; }
    int Reset() override { return 0; }
    int Close() override { return 0; }
    int Run() override { return -1; }
    int Pause() override { return -1; }
    int Stop() override { return 0; }
    int GetPinCount(int* count) override
    {
        *count = 0;
        return 0;
    }
    int GetPin(int, IMMPin**) override { return -1; }
    int GetGraph(IMMGraphManager**) override { return -1; }
};

// Adds a plug-in entry to a manager, after those it holds, with its extension list and
// decoder filter.
inline CPluginEntry* AddDecoderEntry(CPluginManager& manager, const std::string& name,
                                     const std::string& extensions, IMMFilter* filter)
{
    auto entry = std::make_unique<CPluginEntry>("/plugins/" + name + "/plugin.config");
    entry->m_name = wxString::FromUTF8(name);
    entry->m_extensions =
        std::make_unique<ExtensionTable>(ParseExtensionList(wxString::FromUTF8(extensions)));
    entry->m_sourceFilter = filter;
    manager.m_plugins.push_back(std::move(entry));
    return manager.m_plugins.back().get();
}

// Plug-in entries added to the process-wide manager, in load order, and removed again.
class FakePlugins
{
public:
    FakePlugins() = default;
    ~FakePlugins() { CPluginManager::Instance()->m_plugins.clear(); }
    FakePlugins(const FakePlugins&) = delete;
    FakePlugins& operator=(const FakePlugins&) = delete;

    FakeDecoder& AddDecoder(const std::string& name, const std::string& extensions, Answer answer)
    {
        m_decoders.push_back(std::make_unique<FakeDecoder>(name, answer, log));
        Add(name, extensions, m_decoders.back().get());
        return *m_decoders.back();
    }
    CPluginEntry* AddNotADecoder(const std::string& name, const std::string& extensions)
    {
        m_others.push_back(std::make_unique<NotADecoder>());
        return Add(name, extensions, m_others.back().get());
    }
    CPluginEntry* Entry(const std::string& name) const
    {
        for (const auto& plugin : CPluginManager::Instance()->m_plugins)
        {
            if (plugin->m_name == wxString::FromUTF8(name))
                return plugin.get();
        }
        return nullptr;
    }

    CallLog log;

private:
    CPluginEntry* Add(const std::string& name, const std::string& extensions, IMMFilter* filter)
    {
        return AddDecoderEntry(*CPluginManager::Instance(), name, extensions, filter);
    }

    std::vector<std::unique_ptr<FakeDecoder>> m_decoders;
    std::vector<std::unique_ptr<NotADecoder>> m_others;
};
} // namespace qvtest
