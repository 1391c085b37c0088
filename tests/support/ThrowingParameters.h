/*
 * Wraps a real parameter set by reference and passes every getter and setter through to it, except
 * that one read throws. Which read throws depends on the place chosen at construction: GetMerge
 * throws a std::runtime_error for InsideTheList, and GetValue throws a string literal for
 * BeforeTheList. The other method forwards normally, so each wrapper has exactly one throwing
 * call. The two places are also exposed as gtest parameter values with readable names, so one
 * suite runs once per place.
 */
#pragma once
// A parameter set that forwards to a real one and throws from one operation, as a fault in
// the middle of the start routine would: while the converter takes the set, or once the list
// has begun its run.

#include "engine/interfaces/IMMAVParameter.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace qvtest
{
class ThrowingParameters final : public IMMAVParameter
{
public:
    enum class Throw
    {
        BeforeTheList, // while the converter takes the set
        InsideTheList, // once the list has begun its run
    };
    // Keeps a reference, not a copy, so the wrapped set must outlive this wrapper, and every
    // forwarded read sees its current values.
    ThrowingParameters(IMMAVParameter& inner, Throw where) : m_inner(inner), m_where(where) {}

// Each use expands to a no-argument override that returns the inner set's answer unchanged. The
// macro is undefined after the list, so the name does not reach files that include this header.
#define QV_FORWARD(type, name)                                                                     \
    type name() override                                                                           \
    {                                                                                              \
        return m_inner.name();                                                                     \
    }
    QV_FORWARD(CPluginEntry*, GetEncoderPlugin)
    QV_FORWARD(const wchar_t*, GetFilename)
    QV_FORWARD(const wchar_t*, GetExt)
    QV_FORWARD(const wchar_t*, GetOutFolder)
    QV_FORWARD(int, GetOverwrite)
    QV_FORWARD(const wchar_t*, GetPostCommand)
    QV_FORWARD(int, IsConverting)
    QV_FORWARD(int, GetCreateThumb)
    QV_FORWARD(int64_t, GetRecDur)
    QV_FORWARD(const wchar_t*, GetFileTitle)
    QV_FORWARD(const wchar_t*, GetFileAuthor)
    QV_FORWARD(const wchar_t*, GetFileCopyright)
    QV_FORWARD(const wchar_t*, GetFileKeywords)
    QV_FORWARD(const wchar_t*, GetFileComment)
    QV_FORWARD(const wchar_t*, GetFileAlbum)
    QV_FORWARD(const wchar_t*, GetFileYear)
    QV_FORWARD(const wchar_t*, GetFileLyrics)
    QV_FORWARD(const wchar_t*, GetFileGenre)
    QV_FORWARD(const wchar_t*, GetFileTrackNumber)
    QV_FORWARD(const wchar_t*, GetFileBitrate)
    QV_FORWARD(const wchar_t*, GetFileMaxBitrate)
    QV_FORWARD(int, GetFileRecThreads)
    QV_FORWARD(int, GetVideoEnable)
    QV_FORWARD(const wchar_t*, GetVideoCodec)
    QV_FORWARD(uint32_t, GetVideoCodecFourCC)
    QV_FORWARD(int, GetVideoWidth)
    QV_FORWARD(int, GetVideoHeight)
    QV_FORWARD(int, GetVideoStretch)
    QV_FORWARD(uint32_t, GetVideoPadColor)
    QV_FORWARD(const wchar_t*, GetVideoFrameRate)
    QV_FORWARD(const wchar_t*, GetVideoBitrate)
    QV_FORWARD(int, GetAudioEnable)
    QV_FORWARD(const wchar_t*, GetAudioCodec)
    QV_FORWARD(uint32_t, GetAudioCodecFourCC)
    QV_FORWARD(int, GetAudioChannels)
    QV_FORWARD(int, GetAudioSampleRate)
    QV_FORWARD(const wchar_t*, GetAudioBitrate)
    QV_FORWARD(int, GetAudioVolume)
    QV_FORWARD(int64_t, GetAudioTSOffset)
#undef QV_FORWARD

    // The list asks for merge mode as it hands its first file over.
    int GetMerge() override
    {
        // With InsideTheList, every call throws, not just the first, and nothing is read from the
        // inner set.
        if (m_where == Throw::InsideTheList)
            throw std::runtime_error("merge");
        return m_inner.GetMerge();
    }
    // The converter reads the first number when it takes the set.
    int GetValue(const wchar_t* name, const wchar_t** out) override
    {
        // Throws a const char*, which does not derive from std::exception, so only a catch (...)
        // or a catch of const char* stops it.
        if (m_where == Throw::BeforeTheList)
            throw "value";
        return m_inner.GetValue(name, out);
    }
    // Forwards even for BeforeTheList, because only GetValue throws there.
    int GetValueString(const wchar_t* name, wchar_t* buffer) override
    {
        return m_inner.GetValueString(name, buffer);
    }
    void SetVideoWidth(int width) override
    {
        m_inner.SetVideoWidth(width);
    }
    void SetVideoHeight(int height) override
    {
        m_inner.SetVideoHeight(height);
    }
    void SetVideoFrameRate(const wchar_t* rate) override
    {
        m_inner.SetVideoFrameRate(rate);
    }
    void SetAudioChannels(int channels) override
    {
        m_inner.SetAudioChannels(channels);
    }
    void SetAudioSampleRate(int rate) override
    {
        m_inner.SetAudioSampleRate(rate);
    }
    // Setters always forward, so values set before a throw remain on the inner set afterwards.
    void SetEncoderPlugin(CPluginEntry* plugin) override
    {
        m_inner.SetEncoderPlugin(plugin);
    }
    void SetOutFolder(const wchar_t* folder) override
    {
        m_inner.SetOutFolder(folder);
    }
    void SetOverwrite(bool overwrite) override
    {
        m_inner.SetOverwrite(overwrite);
    }
    void SetMerge(int merge) override
    {
        m_inner.SetMerge(merge);
    }

private:
    // The reference and const members delete copy assignment, so a wrapper cannot be reassigned to
    // another set or place.
    IMMAVParameter& m_inner;
    const Throw m_where;
};

// Both places, named for parameterised test suites.
inline const auto kThrowPlaces = testing::Values(ThrowingParameters::Throw::BeforeTheList,
                                                 ThrowingParameters::Throw::InsideTheList);
// Returns the suffix gtest appends to each parameterised test name, made only of letters as gtest
// requires. Any value other than BeforeTheList gets the name InsideTheList.
inline std::string ThrowPlaceName(const testing::TestParamInfo<ThrowingParameters::Throw>& info)
{
    return info.param == ThrowingParameters::Throw::BeforeTheList ? "BeforeTheList"
                                                                  : "InsideTheList";
}
} // namespace qvtest
