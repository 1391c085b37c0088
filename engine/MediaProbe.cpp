#include "engine/MediaProbe.h"

#include "engine/FilterClose.h"
#include "engine/PluginManager.h"

#include <algorithm>
#include <cwchar>
#include <vector>

namespace
{
// What a refusing decoder left in the error text, read within the field (a plug-in may
// leave it unterminated).
wxString DecoderReason(const MediaFileInfo& record)
{
    return wxString(record.errorText, ::wcsnlen(record.errorText, MM_PATH_CHARS))
        .Strip(wxString::both);
}

void MarkUnreadable(MediaFileInfo& record, const wxString& path, const wxString& reason)
{
    // A decoder may have written over the path while it probed, or marked the record valid
    // before it refused; a failed row must never be converted.
    record.infoValid = 0;
    record.SetSourcePath(path.wc_str());
    record.SetErrorText(reason.empty() ? kUnknownFormatText
                                       : static_cast<const wchar_t*>(reason.wc_str()));
    record.failed = 1;
}

// Lets the decoders probe a record that holds its path; nothing but the error text is
// cleared between two decoders.
MediaProbeResult ProbeRecord(const CPluginManager& plugins, MediaFileInfo& record)
{
    const wxString path(record.srcPath);
    std::vector<CPluginEntry*> tried;
    IMMFilter* probing = nullptr;
    // The first reason a decoder gave for refusing the file.
    wxString reason;
    try
    {
        while (CPluginEntry* entry = plugins.FindDecoder(path, tried))
        {
            tried.push_back(entry);
            auto* source = dynamic_cast<IMMSourceFilter*>(entry->m_sourceFilter);
            if (!source)
                continue;
            record.decoder = entry;
            probing = entry->m_sourceFilter;
            // So that a text found after a refusal is this decoder's.
            record.SetErrorText(L"");
            const int result = source->Open(&record, MM_OPEN_PROBE);
            entry->m_sourceFilter->Close();
            entry->m_sourceFilter->Reset();
            probing = nullptr;
            if (result == 0)
                return MediaProbeResult::Ready;
            if (reason.empty())
                reason = DecoderReason(record);
        }
    }
    catch (...)
    {
        // A decoder that threw may be left half open; the next file must find it closed.
        CloseQuietly(probing);
        MarkUnreadable(record, path, reason);
        return MediaProbeResult::Threw;
    }
    MarkUnreadable(record, path, reason);
    return MediaProbeResult::UnknownFormat;
}

// The probe itself, on whichever thread calls it.
MediaProbeResult ProbeFile(const CPluginManager& plugins, const wxString& path,
                           MediaFileInfo& record)
{
    record.srcPath[0] = L'\0';
    record.Reset();
    if (!record.SetSourcePath(path.wc_str()))
    {
        record.SetErrorText(kPathTooLongText);
        record.failed = 1;
        return MediaProbeResult::PathTooLong;
    }
    return ProbeRecord(plugins, record);
}

thread_local CProbeAhead* t_currentBatch = nullptr;
} // namespace

class CProbeAhead::InPlaceProbe
{
public:
    explicit InPlaceProbe(CProbeAhead* batch) : m_batch(batch)
    {
        if (!m_batch)
            return;
        std::unique_lock lock(m_batch->m_mutex);
        ++m_batch->m_inPlace;
        m_batch->m_changed.wait(lock, [this] { return !m_batch->m_probing; });
    }
    ~InPlaceProbe()
    {
        if (!m_batch)
            return;
        {
            std::lock_guard lock(m_batch->m_mutex);
            --m_batch->m_inPlace;
        }
        m_batch->m_changed.notify_all();
    }
    InPlaceProbe(const InPlaceProbe&) = delete;
    InPlaceProbe& operator=(const InPlaceProbe&) = delete;

private:
    CProbeAhead* m_batch;
};

MediaProbeResult ProbeMediaFile(const CPluginManager& plugins, const wxString& path,
                                MediaFileInfo& record)
{
    CProbeAhead* batch = CProbeAhead::Current();
    if (batch)
    {
        MediaProbeResult result;
        if (batch->Take(plugins, path, record, result))
            return result;
    }
    const CProbeAhead::InPlaceProbe inPlace(batch);
    return ProbeFile(plugins, path, record);
}

// ---- probing a batch ahead

CProbeAhead::CProbeAhead(std::vector<wxString> paths) : m_previous(t_currentBatch)
{
    m_slots.resize(paths.size());
    for (size_t i = 0; i < paths.size(); ++i)
        m_slots[i].path = std::move(paths[i]);
    // Only one batch probes at a time: the decoders are shared.
    if (m_previous)
        m_holdingPrevious = std::make_unique<InPlaceProbe>(m_previous);
    t_currentBatch = this;
}

CProbeAhead::~CProbeAhead()
{
    Halt();
    m_holdingPrevious.reset();
    t_currentBatch = m_previous;
}

CProbeAhead* CProbeAhead::Current()
{
    return t_currentBatch;
}

size_t CProbeAhead::ProbedAhead() const
{
    std::lock_guard lock(m_mutex);
    return m_probed;
}

void CProbeAhead::Halt()
{
    {
        std::lock_guard lock(m_mutex);
        m_halted = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

bool CProbeAhead::Take(const CPluginManager& plugins, const wxString& path, MediaFileInfo& record,
                       MediaProbeResult& result)
{
    std::unique_lock lock(m_mutex);
    if (m_halted || (m_plugins && m_plugins != &plugins))
        return false;
    const size_t end = std::min(m_slots.size(), m_wanted + kLookAhead);
    size_t found = m_wanted;
    while (found < end && m_slots[found].path != path)
        ++found;
    if (found == end)
        return false;

    for (size_t i = m_wanted; i < found; ++i)
        m_slots[i].record.reset();
    m_wanted = found;
    if (!m_plugins)
    {
        m_plugins = &plugins;
        m_thread = std::thread(&CProbeAhead::Run, this);
    }
    m_changed.notify_all();
    Slot& slot = m_slots[found];
    m_changed.wait(lock, [&] { return slot.done || m_halted; });
    if (!slot.done)
        return false;
    record = *slot.record;
    result = slot.result;
    slot.record.reset();
    m_wanted = found + 1;
    lock.unlock();
    m_changed.notify_all();
    return true;
}

void CProbeAhead::Run()
{
    std::unique_lock lock(m_mutex);
    for (;;)
    {
        // Files the caller passed over are not probed.
        const auto nextFile = [this] { return std::max(m_next, m_wanted); };
        m_changed.wait(lock,
                       [&]
                       {
                           return m_halted || nextFile() >= m_slots.size() ||
                                  (m_inPlace == 0 && nextFile() < m_wanted + kLookAhead);
                       });
        const size_t index = nextFile();
        if (m_halted || index >= m_slots.size())
            return;

        m_probing = true;
        lock.unlock();
        std::unique_ptr<MediaFileInfo> probed;
        MediaProbeResult result = MediaProbeResult::UnknownFormat;
        bool failed = false;
        try
        {
            probed = std::make_unique<MediaFileInfo>();
            result = ProbeFile(*m_plugins, m_slots[index].path, *probed);
        }
        catch (...)
        {
            failed = true;
        }
        lock.lock();
        m_probing = false;
        m_next = index + 1;
        if (failed)
        {
            // Whatever went wrong here, the caller probes this file and the rest in place.
            m_halted = true;
            m_changed.notify_all();
            return;
        }
        Slot& slot = m_slots[index];
        slot.record = std::move(probed);
        slot.result = result;
        slot.done = true;
        ++m_probed;
        m_changed.notify_all();
    }
}
