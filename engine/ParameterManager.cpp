/*
 * Holds one set of encoding parameters and serves them through IMMAVParameter getters. Texts are
 * stored as std::wstring and handed out as pointers into those strings; an empty text comes back
 * as null, except codec names, which first pass through MapCodecName. Custom values live in a hash
 * map. GetValueString rewrites the flag-list keys into plus-separated form and copies the result
 * into a caller's buffer of fixed size. Reset defines every default, and the constructor relies on
 * it because the members have no initializers.
 */
#include "engine/ParameterManager.h"

#include <wx/translation.h>

#include <algorithm>
#include <cwchar>

namespace
{

const wchar_t* TextOrNull(const std::wstring& text)
{
    // Null for empty lets callers test for "not set" with a pointer check. Any other pointer stays
    // valid only while that member is unchanged.
    return text.empty() ? nullptr : text.c_str();
}

// Replaces every occurrence left to right and never searches inside an inserted
// replacement, so a translated separator cannot make the loop run forever.
void ReplaceAll(std::wstring& text, const std::wstring& from, const std::wstring& to)
{
    if (from.empty())
        return;
    size_t pos = 0;
    while ((pos = text.find(from, pos)) != std::wstring::npos)
    {
        text.replace(pos, from.size(), to);
        // Skipping past the inserted text continues the search after it. Without this, a
        // replacement that contains from would be found again.
        pos += to.size();
    }
}

bool IsFlagListName(const wchar_t* name)
{
    // Only these three keys hold lists that GetValueString converts with ConvertFlagList; other
    // custom values are copied as stored.
    return std::wcscmp(name, L"ff_flags") == 0 || std::wcscmp(name, L"ff_flags2") == 0 ||
           std::wcscmp(name, L"ff_partitions") == 0;
}

struct CodecNameRow
{
    const wchar_t* lowerName;
    const wchar_t* libraryName;
};

// Looked up after folding to lower case, so each lowerName must itself be lower case to be
// reachable. Several profile spellings may map to one library name.
constexpr CodecNameRow kCodecNames[] = {
    {L"mp3", L"libmp3lame"},   {L"mp2", L"mp2"},           {L"aac", L"libfaac"},
    {L"aad", L"libfaad"},      {L"amr_nb", L"libamr_nb"},  {L"amr", L"libamr_nb"},
    {L"amr_wb", L"libamr_wb"}, {L"vorbis", L"libvorbis"},  {L"xvid", L"libxvid"},
    {L"h.264", L"libx264"},    {L"h.264/avc", L"libx264"}, {L"h263", L"h263"},
    {L"jpeg", L"mjpeg"},
};

} // namespace

// 100 is the initial bucket count of the unordered_map, not a limit on the number of custom
// values.
CParameterManager::CParameterManager() : m_customValues(100)
{
    // Reset is the only place the scalar members get a value, so it must run before any getter.
    Reset();
}

int CParameterManager::Reset()
{
    m_encoderPlugin = nullptr;
    m_G_PostCommand.clear();
    m_converting = 1;
    m_G_FileCreateThumb = 0;
    m_G_Filename.clear();
    m_G_Ext.clear();
    m_G_OutFolder.clear();
    m_G_Overwrite = 1;
    m_G_Merge = 0;
    m_G_RecDur = -1;
    m_G_FileBitrate.clear();
    m_G_FileMaxBitrate.clear();
    m_G_FileRecThreads = 1;
    m_G_FileTitle.clear();
    m_G_FileAuthor.clear();
    m_G_FileCopyright.clear();
    m_G_FileKeywords.clear();
    m_G_FileComment.clear();
    m_G_FileAlbum.clear();
    m_G_FileYear.clear();
    m_G_FileLyrics.clear();
    m_G_FileGenre.clear();
    m_G_FileTrackNumber.clear();
    m_V_Enable = 0;
    m_V_Codec.clear();
    m_V_CodecFourCC = 0;
    m_V_FrameSize_Width = 0;
    m_V_FrameSize_Height = 0;
    m_V_FrameSize_KeepAspect = 0;
    m_V_PadColor = 0;
    m_V_FrameRate.clear();
    m_V_Bitrate.clear();
    m_A_Enable = 0;
    m_A_Codec.clear();
    m_A_CodecFourCC = 0;
    m_A_Channels = 0;
    m_A_SampleRate = 0;
    m_A_Bitrate.clear();
    m_A_Volume = 256;
    m_A_TSOffset = 0;
    m_customValues.clear();
    m_overwriteAllowed = 1;
    m_mergeAllowed = 1;
    return 0;
}

void CParameterManager::SetCustomValue(const std::wstring& name, const std::wstring& value)
{
    m_customValues[name] = value;
}

uint32_t CParameterManager::PackFourCC(const std::wstring& text)
{
    if (text.size() != 4)
        return 0;
    uint32_t packed = 0;
    for (size_t i = 0; i < 4; ++i)
        packed |= (static_cast<uint32_t>(text[i]) & 0xFFu) << (8 * i);
    return packed;
}

std::wstring CParameterManager::ConvertFlagList(const std::wstring& list)
{
    // The separators pass through translation, so a catalogue can change which texts are treated
    // as list separators.
    const std::wstring commaSpace = wxGetTranslation(wxS(", ")).ToStdWstring();
    const std::wstring comma = wxGetTranslation(wxS(",")).ToStdWstring();
    const std::wstring plus = wxGetTranslation(wxS("+")).ToStdWstring();

    // All ", " go first so that the space after a comma is consumed with it.
    std::wstring text = list;
    ReplaceAll(text, commaSpace, plus);
    // Example: "a, b,c" becomes "a+b,c" after the first pass, then "a+b+c", and the result is
    // "+a+b+c". An empty list gives "+" alone.
    ReplaceAll(text, comma, plus);
    return plus + text;
}

const wchar_t* CParameterManager::MapCodecName(const std::wstring& codec)
{
    // Only ASCII letters are folded: the table is ASCII and the result must not
    // depend on the process locale.
    std::wstring lower = codec;
    for (wchar_t& c : lower)
    {
        if (c >= L'A' && c <= L'Z')
            c = c - L'A' + L'a';
    }
    for (const CodecNameRow& row : kCodecNames)
    {
        if (lower == row.lowerName)
            return row.libraryName;
    }
    // An unknown name, including an empty one, comes back as the caller's own string, so the
    // pointer lives only as long as that argument. The getters pass their member strings.
    return codec.c_str();
}

CPluginEntry* CParameterManager::GetEncoderPlugin()
{
    return m_encoderPlugin;
}

const wchar_t* CParameterManager::GetFilename()
{
    return TextOrNull(m_G_Filename);
}

const wchar_t* CParameterManager::GetExt()
{
    return TextOrNull(m_G_Ext);
}

const wchar_t* CParameterManager::GetOutFolder()
{
    return TextOrNull(m_G_OutFolder);
}

int CParameterManager::GetOverwrite()
{
    return m_G_Overwrite;
}

const wchar_t* CParameterManager::GetPostCommand()
{
    return TextOrNull(m_G_PostCommand);
}

int CParameterManager::IsConverting()
{
    return m_converting;
}

int CParameterManager::GetMerge()
{
    return m_G_Merge;
}

int CParameterManager::GetCreateThumb()
{
    return m_G_FileCreateThumb;
}

int64_t CParameterManager::GetRecDur()
{
    return m_G_RecDur;
}

const wchar_t* CParameterManager::GetFileTitle()
{
    return TextOrNull(m_G_FileTitle);
}

const wchar_t* CParameterManager::GetFileAuthor()
{
    return TextOrNull(m_G_FileAuthor);
}

const wchar_t* CParameterManager::GetFileCopyright()
{
    return TextOrNull(m_G_FileCopyright);
}

const wchar_t* CParameterManager::GetFileKeywords()
{
    return TextOrNull(m_G_FileKeywords);
}

const wchar_t* CParameterManager::GetFileComment()
{
    return TextOrNull(m_G_FileComment);
}

const wchar_t* CParameterManager::GetFileAlbum()
{
    return TextOrNull(m_G_FileAlbum);
}

const wchar_t* CParameterManager::GetFileYear()
{
    return TextOrNull(m_G_FileYear);
}

const wchar_t* CParameterManager::GetFileLyrics()
{
    return TextOrNull(m_G_FileLyrics);
}

const wchar_t* CParameterManager::GetFileGenre()
{
    return TextOrNull(m_G_FileGenre);
}

const wchar_t* CParameterManager::GetFileTrackNumber()
{
    return TextOrNull(m_G_FileTrackNumber);
}

const wchar_t* CParameterManager::GetFileBitrate()
{
    return TextOrNull(m_G_FileBitrate);
}

const wchar_t* CParameterManager::GetFileMaxBitrate()
{
    return TextOrNull(m_G_FileMaxBitrate);
}

int CParameterManager::GetFileRecThreads()
{
    // Zero or a negative thread count from a profile is reported as 1.
    return m_G_FileRecThreads > 0 ? m_G_FileRecThreads : 1;
}

int CParameterManager::GetVideoEnable()
{
    return m_V_Enable;
}

const wchar_t* CParameterManager::GetVideoCodec()
{
    return MapCodecName(m_V_Codec);
}

uint32_t CParameterManager::GetVideoCodecFourCC()
{
    return m_V_CodecFourCC;
}

int CParameterManager::GetVideoWidth()
{
    return m_V_FrameSize_Width;
}

int CParameterManager::GetVideoHeight()
{
    return m_V_FrameSize_Height;
}

int CParameterManager::GetVideoStretch()
{
    // Inverts the stored flag: KeepAspect 0 reports stretch 1, and any nonzero KeepAspect reports
    // 0.
    return m_V_FrameSize_KeepAspect == 0 ? 1 : 0;
}

uint32_t CParameterManager::GetVideoPadColor()
{
    return m_V_PadColor;
}

const wchar_t* CParameterManager::GetVideoFrameRate()
{
    return TextOrNull(m_V_FrameRate);
}

const wchar_t* CParameterManager::GetVideoBitrate()
{
    return TextOrNull(m_V_Bitrate);
}

int CParameterManager::GetAudioEnable()
{
    return m_A_Enable;
}

const wchar_t* CParameterManager::GetAudioCodec()
{
    return MapCodecName(m_A_Codec);
}

uint32_t CParameterManager::GetAudioCodecFourCC()
{
    return m_A_CodecFourCC;
}

int CParameterManager::GetAudioChannels()
{
    return m_A_Channels;
}

int CParameterManager::GetAudioSampleRate()
{
    return m_A_SampleRate;
}

const wchar_t* CParameterManager::GetAudioBitrate()
{
    return TextOrNull(m_A_Bitrate);
}

int CParameterManager::GetAudioVolume()
{
    return m_A_Volume;
}

int64_t CParameterManager::GetAudioTSOffset()
{
    return m_A_TSOffset;
}

int CParameterManager::GetValue(const wchar_t* name, const wchar_t** out)
{
    // A null name is treated like an unknown one rather than passed to find.
    const auto found = name ? m_customValues.find(name) : m_customValues.end();
    if (found == m_customValues.end())
    {
        // Only an unknown name clears *out. An empty value or a null out returns -1 and leaves
        // *out untouched.
        if (out)
            *out = nullptr;
        return -1;
    }
    if (found->second.empty())
        return -1;
    if (!out)
        return -1;
    *out = found->second.c_str();
    return 0;
}

int CParameterManager::GetValueString(const wchar_t* name, wchar_t* buffer)
{
    if (!name || !buffer)
        return -1;
    const auto found = m_customValues.find(name);
    if (found == m_customValues.end() || found->second.empty())
        return -1;

    const std::wstring value =
        IsFlagListName(name) ? ConvertFlagList(found->second) : found->second;
    // After ConvertFlagList a value is never empty, so this guard matters only for values copied
    // unchanged, which the check above already rejects.
    if (value.empty())
        return -1;

    const size_t count = std::min(value.size(), MM_VALUE_BUFFER_CHARS - 1);
    std::wmemcpy(buffer, value.data(), count);
    buffer[count] = L'\0';
    return 0;
}

void CParameterManager::SetVideoWidth(int width)
{
    m_V_FrameSize_Width = width;
}

void CParameterManager::SetVideoHeight(int height)
{
    m_V_FrameSize_Height = height;
}

void CParameterManager::SetVideoFrameRate(const wchar_t* rate)
{
    m_V_FrameRate = rate ? rate : L"";
}

void CParameterManager::SetAudioChannels(int channels)
{
    m_A_Channels = channels;
}

void CParameterManager::SetAudioSampleRate(int rate)
{
    m_A_SampleRate = rate;
}

void CParameterManager::SetEncoderPlugin(CPluginEntry* plugin)
{
    m_encoderPlugin = plugin;
}

void CParameterManager::SetOutFolder(const wchar_t* folder)
{
    m_G_OutFolder = folder ? folder : L"";
}

void CParameterManager::SetOverwrite(bool overwrite)
{
    m_G_Overwrite = overwrite ? 1 : 0;
}

void CParameterManager::SetMerge(int merge)
{
    m_G_Merge = merge;
}
