#include "engine/MediaProbe.h"

#include "engine/PluginManager.h"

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
        CloseQuietly(probing);
        MarkUnreadable(record, path, reason);
        return MediaProbeResult::Threw;
    }
    MarkUnreadable(record, path, reason);
    return MediaProbeResult::UnknownFormat;
}
