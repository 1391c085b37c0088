#include "engine/MediaProbe.h"

#include "engine/PluginManager.h"

#include <vector>

namespace
{
void MarkUnreadable(MediaFileInfo& record, const wxString& path, const wchar_t* text)
{
    // A decoder may have written over the path while it probed, or marked the record valid
    // before it refused; a failed row must never be converted.
    record.infoValid = 0;
    record.SetSourcePath(path.wc_str());
    record.SetErrorText(text);
    record.failed = 1;
}

// A decoder that threw may be left half open; the next file must find it closed.
void CloseQuietly(IMMFilter* filter)
{
    if (!filter)
        return;
    try
    {
        filter->Close();
    }
    catch (...)
    {
    }
    try
    {
        filter->Reset();
    }
    catch (...)
    {
    }
}
} // namespace

MediaProbeResult ProbeMediaFile(const CPluginManager& plugins, const wxString& path,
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
    return ProbeMediaRecord(plugins, record);
}

MediaProbeResult ProbeMediaRecord(const CPluginManager& plugins, MediaFileInfo& record)
{
    const wxString path(record.srcPath);
    std::vector<CPluginEntry*> tried;
    IMMFilter* probing = nullptr;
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
            const int result = source->Open(&record, MM_OPEN_PROBE);
            entry->m_sourceFilter->Close();
            entry->m_sourceFilter->Reset();
            probing = nullptr;
            if (result == 0)
                return MediaProbeResult::Ready;
        }
    }
    catch (...)
    {
        CloseQuietly(probing);
        MarkUnreadable(record, path, kUnknownFormatText);
        return MediaProbeResult::Threw;
    }
    MarkUnreadable(record, path, kUnknownFormatText);
    return MediaProbeResult::UnknownFormat;
}
