/*
 * Flattens a CParameterManager into a sorted map of name to UTF-8 text, with one entry per listed
 * member plus one per custom value. When two dumps differ, gtest prints them as a keyed
 * difference.
 */
#pragma once
// Every value of a parameter set as name/text pairs, so two sets compare with a readable
// difference in a test failure.

#include "engine/ParameterManager.h"

#include <map>
#include <string>
#include <wx/string.h>

namespace qvtest
{
// A member that is not listed here is invisible to every test that compares dumps.
inline std::map<std::string, std::string> DumpParameters(const CParameterManager& set)
{
    std::map<std::string, std::string> values;
    // Wide strings pass through wxString to UTF-8, and numbers of every width widen to long long.
    auto text = [&](const char* name, const std::wstring& value)
    { values[name] = wxString(value).utf8_string(); };
    auto number = [&](const char* name, long long value) { values[name] = std::to_string(value); };
    // The encoder plugin is compared by address only, so two sets match just when they name the
    // same entry.
    values["encoder"] = std::to_string(reinterpret_cast<uintptr_t>(set.m_encoderPlugin));
    text("G_PostCommand", set.m_G_PostCommand);
    number("converting", set.m_converting);
    number("G_FileCreateThumb", set.m_G_FileCreateThumb);
    text("G_Filename", set.m_G_Filename);
    text("G_Ext", set.m_G_Ext);
    text("G_OutFolder", set.m_G_OutFolder);
    number("G_Overwrite", set.m_G_Overwrite);
    number("G_Merge", set.m_G_Merge);
    number("G_RecDur", set.m_G_RecDur);
    text("G_FileBitrate", set.m_G_FileBitrate);
    text("G_FileMaxBitrate", set.m_G_FileMaxBitrate);
    number("G_FileRecThreads", set.m_G_FileRecThreads);
    text("G_FileTitle", set.m_G_FileTitle);
    text("G_FileAuthor", set.m_G_FileAuthor);
    text("G_FileCopyright", set.m_G_FileCopyright);
    text("G_FileKeywords", set.m_G_FileKeywords);
    text("G_FileComment", set.m_G_FileComment);
    text("G_FileAlbum", set.m_G_FileAlbum);
    text("G_FileYear", set.m_G_FileYear);
    text("G_FileLyrics", set.m_G_FileLyrics);
    text("G_FileGenre", set.m_G_FileGenre);
    text("G_FileTrackNumber", set.m_G_FileTrackNumber);
    number("V_Enable", set.m_V_Enable);
    text("V_Codec", set.m_V_Codec);
    number("V_CodecFourCC", set.m_V_CodecFourCC);
    number("V_FrameSize_Width", set.m_V_FrameSize_Width);
    number("V_FrameSize_Height", set.m_V_FrameSize_Height);
    number("V_FrameSize_KeepAspect", set.m_V_FrameSize_KeepAspect);
    number("V_PadColor", set.m_V_PadColor);
    text("V_FrameRate", set.m_V_FrameRate);
    text("V_Bitrate", set.m_V_Bitrate);
    number("A_Enable", set.m_A_Enable);
    text("A_Codec", set.m_A_Codec);
    number("A_CodecFourCC", set.m_A_CodecFourCC);
    number("A_Channels", set.m_A_Channels);
    number("A_SampleRate", set.m_A_SampleRate);
    text("A_Bitrate", set.m_A_Bitrate);
    number("A_Volume", set.m_A_Volume);
    number("A_TSOffset", set.m_A_TSOffset);
    number("overwriteAllowed", set.m_overwriteAllowed);
    number("mergeAllowed", set.m_mergeAllowed);
    // Custom values get a "custom:" prefix, so a custom key cannot overwrite a member of the same
    // name in the map.
    for (const auto& [name, value] : set.m_customValues)
        values["custom:" + wxString(name).utf8_string()] = wxString(value).utf8_string();
    return values;
}
} // namespace qvtest
