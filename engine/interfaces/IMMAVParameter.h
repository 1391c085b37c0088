/*
 * Declares what a filter can read and change in one job's encoding settings: the encoder plug-in,
 * output name and folder, metadata texts, video and audio settings, lookups by name, and a few
 * setters. Filters reach each operation by its position, so new ones belong after slot 50 and
 * existing ones must not move.
 */
#pragma once
// The encoding parameter set as filters see it. 51 operations in fixed slot order;
// text results stay owned by the set and are valid until the value changes.

#include "MMInterfaces.h"

// Counted in wchar_t, not bytes. Where wchar_t is four bytes, the buffer is 2048 bytes.
constexpr size_t MM_VALUE_BUFFER_CHARS = 512; // GetValueString's buffer, with the terminator

class IMMAVParameter : public IMMUnknown
{
public:
    // Read side of SetEncoderPlugin in slot 47.
    virtual CPluginEntry* GetEncoderPlugin() = 0;             // 0
    virtual const wchar_t* GetFilename() = 0;                 // 1
    virtual const wchar_t* GetExt() = 0;                      // 2
    virtual const wchar_t* GetOutFolder() = 0;                // 3
    // Returns int, while SetOverwrite in slot 49 takes a bool.
    virtual int GetOverwrite() = 0;                           // 4
    virtual const wchar_t* GetPostCommand() = 0;              // 5
    virtual int IsConverting() = 0;                           // 6
    virtual int GetMerge() = 0;                               // 7
    virtual int GetCreateThumb() = 0;                         // 8
    virtual int64_t GetRecDur() = 0;                          // 9
    virtual const wchar_t* GetFileTitle() = 0;                // 10
    virtual const wchar_t* GetFileAuthor() = 0;               // 11
    virtual const wchar_t* GetFileCopyright() = 0;            // 12
    virtual const wchar_t* GetFileKeywords() = 0;             // 13
    virtual const wchar_t* GetFileComment() = 0;              // 14
    virtual const wchar_t* GetFileAlbum() = 0;                // 15
    virtual const wchar_t* GetFileYear() = 0;                 // 16
    virtual const wchar_t* GetFileLyrics() = 0;               // 17
    virtual const wchar_t* GetFileGenre() = 0;                // 18
    virtual const wchar_t* GetFileTrackNumber() = 0;          // 19
    virtual const wchar_t* GetFileBitrate() = 0;              // 20
    virtual const wchar_t* GetFileMaxBitrate() = 0;           // 21
    virtual int GetFileRecThreads() = 0;                      // 22
    virtual int GetVideoEnable() = 0;                         // 23
    virtual const wchar_t* GetVideoCodec() = 0;               // 24
    virtual uint32_t GetVideoCodecFourCC() = 0;               // 25
    virtual int GetVideoWidth() = 0;                          // 26
    virtual int GetVideoHeight() = 0;                         // 27
    virtual int GetVideoStretch() = 0;                        // 28
    virtual uint32_t GetVideoPadColor() = 0;                  // 29
    virtual const wchar_t* GetVideoFrameRate() = 0;           // 30
    virtual const wchar_t* GetVideoBitrate() = 0;             // 31
    virtual int GetAudioEnable() = 0;                         // 32
    virtual const wchar_t* GetAudioCodec() = 0;               // 33
    virtual uint32_t GetAudioCodecFourCC() = 0;               // 34
    virtual int GetAudioChannels() = 0;                       // 35
    virtual int GetAudioSampleRate() = 0;                     // 36
    virtual const wchar_t* GetAudioBitrate() = 0;             // 37
    virtual int GetAudioVolume() = 0;                         // 38
    virtual int64_t GetAudioTSOffset() = 0;                   // 39
    // Looks up a value by name and returns its text through out rather than copying it.
    virtual int GetValue(const wchar_t* name, const wchar_t** out) = 0;  // 40
    // The buffer must have room for MM_VALUE_BUFFER_CHARS wide characters.
    virtual int GetValueString(const wchar_t* name, wchar_t* buffer) = 0; // 41
    // The setters from here on change values the getters above return, and that ends the life of
    // any earlier text result.
    virtual void SetVideoWidth(int width) = 0;                // 42
    virtual void SetVideoHeight(int height) = 0;              // 43
    virtual void SetVideoFrameRate(const wchar_t* rate) = 0;  // 44
    virtual void SetAudioChannels(int channels) = 0;          // 45
    virtual void SetAudioSampleRate(int rate) = 0;            // 46
    virtual void SetEncoderPlugin(CPluginEntry* plugin) = 0;  // 47
    virtual void SetOutFolder(const wchar_t* folder) = 0;     // 48
    virtual void SetOverwrite(bool overwrite) = 0;            // 49
    virtual void SetMerge(int merge) = 0;                     // 50

protected:
    // Protected and non-virtual, so code holding only this interface cannot delete the set, and
    // the destructor adds no slot.
    ~IMMAVParameter() = default;
};
