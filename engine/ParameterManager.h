#pragma once
// One set of encoding parameters, seen by the converter, the player and every filter
// through IMMAVParameter. The two profile loaders fill it by writing the public members
// directly: a profile key K is stored in the member m_K (m_G_Filename, m_V_Codec,
// m_A_Volume, ...), any other key through SetCustomValue. Texts are std::wstring, so a
// returned const wchar_t* stays valid until that value changes or the set is reset.
// Booleans are int32_t holding 0 or 1. The set has no lock: it is filled before a run
// and only read while the run lasts.

#include "engine/interfaces/IMMAVParameter.h"

#include <cstdint>
#include <string>
#include <unordered_map>

// Final, so that its owner can delete it through its own non-virtual destructor.
class CParameterManager final : public IMMAVParameter
{
public:
    CParameterManager();
    ~CParameterManager() = default;

    CParameterManager(const CParameterManager&) = delete;
    CParameterManager& operator=(const CParameterManager&) = delete;

    // Puts every member back to its default and empties the custom values; returns 0.
    int Reset();

    // Stores a value under a name that is none of the member keys; replaces an earlier one.
    void SetCustomValue(const std::wstring& name, const std::wstring& value);

    // A FourCC text packed first character lowest; 0 unless the text has exactly four
    // characters. Each character contributes its low byte only.
    static uint32_t PackFourCC(const std::wstring& text);

    // The list form 'a, b,c' turned into '+a+b+c', as the encoder plug-ins expect it.
    static std::wstring ConvertFlagList(const std::wstring& list);

    // The library name an encoder plug-in understands for a codec name from a profile;
    // unknown names come back unchanged. Never null.
    static const wchar_t* MapCodecName(const std::wstring& codec);

    // IMMAVParameter
    CPluginEntry* GetEncoderPlugin() override;
    const wchar_t* GetFilename() override;
    const wchar_t* GetExt() override;
    const wchar_t* GetOutFolder() override;
    int GetOverwrite() override;
    const wchar_t* GetPostCommand() override;
    int IsConverting() override;
    int GetMerge() override;
    int GetCreateThumb() override;
    int64_t GetRecDur() override;
    const wchar_t* GetFileTitle() override;
    const wchar_t* GetFileAuthor() override;
    const wchar_t* GetFileCopyright() override;
    const wchar_t* GetFileKeywords() override;
    const wchar_t* GetFileComment() override;
    const wchar_t* GetFileAlbum() override;
    const wchar_t* GetFileYear() override;
    const wchar_t* GetFileLyrics() override;
    const wchar_t* GetFileGenre() override;
    const wchar_t* GetFileTrackNumber() override;
    const wchar_t* GetFileBitrate() override;
    const wchar_t* GetFileMaxBitrate() override;
    int GetFileRecThreads() override;
    int GetVideoEnable() override;
    const wchar_t* GetVideoCodec() override;
    uint32_t GetVideoCodecFourCC() override;
    int GetVideoWidth() override;
    int GetVideoHeight() override;
    int GetVideoStretch() override;
    uint32_t GetVideoPadColor() override;
    const wchar_t* GetVideoFrameRate() override;
    const wchar_t* GetVideoBitrate() override;
    int GetAudioEnable() override;
    const wchar_t* GetAudioCodec() override;
    uint32_t GetAudioCodecFourCC() override;
    int GetAudioChannels() override;
    int GetAudioSampleRate() override;
    const wchar_t* GetAudioBitrate() override;
    int GetAudioVolume() override;
    int64_t GetAudioTSOffset() override;
    int GetValue(const wchar_t* name, const wchar_t** out) override;
    // Copies at most MM_VALUE_BUFFER_CHARS - 1 characters plus the terminator, so a
    // longer value arrives cut short rather than overrunning the caller's buffer.
    int GetValueString(const wchar_t* name, wchar_t* buffer) override;
    void SetVideoWidth(int width) override;
    void SetVideoHeight(int height) override;
    void SetVideoFrameRate(const wchar_t* rate) override;
    void SetAudioChannels(int channels) override;
    void SetAudioSampleRate(int rate) override;
    void SetEncoderPlugin(CPluginEntry* plugin) override;
    void SetOutFolder(const wchar_t* folder) override;
    void SetOverwrite(bool overwrite) override;
    void SetMerge(int merge) override;

    CPluginEntry* m_encoderPlugin; // not owned
    std::wstring m_G_PostCommand;
    int32_t m_converting; // 1 for a conversion, 0 for the preview player
    int32_t m_G_FileCreateThumb;
    std::wstring m_G_Filename;
    std::wstring m_G_Ext;
    std::wstring m_G_OutFolder;
    int32_t m_G_Overwrite;
    int32_t m_G_Merge;
    int64_t m_G_RecDur; // microseconds, -1 for the whole input
    std::wstring m_G_FileBitrate;
    std::wstring m_G_FileMaxBitrate;
    int32_t m_G_FileRecThreads;
    std::wstring m_G_FileTitle;
    std::wstring m_G_FileAuthor;
    std::wstring m_G_FileCopyright;
    std::wstring m_G_FileKeywords;
    std::wstring m_G_FileComment;
    std::wstring m_G_FileAlbum;
    std::wstring m_G_FileYear;
    std::wstring m_G_FileLyrics;
    std::wstring m_G_FileGenre;
    std::wstring m_G_FileTrackNumber;
    int32_t m_V_Enable;
    std::wstring m_V_Codec;
    uint32_t m_V_CodecFourCC;
    int32_t m_V_FrameSize_Width;
    int32_t m_V_FrameSize_Height;
    int32_t m_V_FrameSize_KeepAspect;
    uint32_t m_V_PadColor; // 0x00RRGGBB
    std::wstring m_V_FrameRate;
    std::wstring m_V_Bitrate;
    int32_t m_A_Enable;
    std::wstring m_A_Codec;
    uint32_t m_A_CodecFourCC;
    int32_t m_A_Channels;
    int32_t m_A_SampleRate;
    std::wstring m_A_Bitrate;
    int32_t m_A_Volume;   // 256 = unchanged
    int64_t m_A_TSOffset; // microseconds
    std::unordered_map<std::wstring, std::wstring> m_customValues;
    int32_t m_overwriteAllowed; // cleared by a profile that fixes G_Overwrite
    int32_t m_mergeAllowed;     // cleared by a profile that fixes G_Merge
};
