/*
 * Checks CParameterManager's behaviour as seen through the IMMAVParameter interface, alongside
 * direct reads of its members. Helpers check every default and move every member away from it; the
 * Reset test chains them: fill, reset, check defaults, then once more. Separate groups pin the
 * interface's vtable slot order, each getter's member and its conversions (codec names, thread
 * count, stretch), and custom values with their flag-list conversion and their bounded copy into a
 * buffer of the agreed width. The rest cover the setters and the static FourCC and flag-list
 * helpers.
 */
#include "engine/ParameterManager.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{

// Each test gets a fresh set; params is the interface view of that same object.
class ParameterSetTest : public ::testing::Test
{
protected:
    CParameterManager set;
    // Every read goes through the interface, so a getter wired to the wrong slot or
    // the wrong member shows up as a wrong value.
    IMMAVParameter& params = set;
};

// Lets a getter's result be compared as a wstring even when it is null, since constructing a
// wstring from null is undefined.
std::wstring OrNone(const wchar_t* text)
{
    return text ? std::wstring(text) : std::wstring(L"<null>");
}

// Static storage gives the same non-null address on every call, so a stored pointer can be
// compared with a later FakePlugin() result.
CPluginEntry* FakePlugin()
{
    // Never dereferenced: the set only carries the pointer.
    alignas(8) static char storage[8];
    return reinterpret_cast<CPluginEntry*>(storage);
}

// Checks members directly and through the interface. The non-zero defaults are converting 1,
// overwrite 1, record duration -1, thread count 1 and volume 256. Stretch reads 1 because
// keep-aspect starts at 0.
void ExpectDefaults(CParameterManager& set)
{
    IMMAVParameter& params = set;
    EXPECT_EQ(nullptr, set.m_encoderPlugin);
    EXPECT_EQ(nullptr, params.GetEncoderPlugin());
    EXPECT_EQ(1, set.m_converting);
    EXPECT_EQ(1, params.IsConverting());
    EXPECT_EQ(0, params.GetCreateThumb());
    EXPECT_EQ(1, params.GetOverwrite());
    EXPECT_EQ(0, params.GetMerge());
    EXPECT_EQ(-1, params.GetRecDur());
    EXPECT_EQ(1, set.m_G_FileRecThreads);
    EXPECT_EQ(1, params.GetFileRecThreads());
    EXPECT_EQ(0, params.GetVideoEnable());
    EXPECT_EQ(0u, params.GetVideoCodecFourCC());
    EXPECT_EQ(0, params.GetVideoWidth());
    EXPECT_EQ(0, params.GetVideoHeight());
    EXPECT_EQ(0, set.m_V_FrameSize_KeepAspect);
    EXPECT_EQ(1, params.GetVideoStretch());
    EXPECT_EQ(0u, params.GetVideoPadColor());
    EXPECT_EQ(0, params.GetAudioEnable());
    EXPECT_EQ(0u, params.GetAudioCodecFourCC());
    EXPECT_EQ(0, params.GetAudioChannels());
    EXPECT_EQ(0, params.GetAudioSampleRate());
    EXPECT_EQ(256, params.GetAudioVolume());
    EXPECT_EQ(0, params.GetAudioTSOffset());
    EXPECT_TRUE(set.m_customValues.empty());
    EXPECT_EQ(1, set.m_overwriteAllowed);
    EXPECT_EQ(1, set.m_mergeAllowed);

    // Every text member must start empty. A leftover value is printed by narrowing each character.
    const std::wstring* texts[] = {
        &set.m_G_PostCommand,     &set.m_G_Filename,    &set.m_G_Ext,
        &set.m_G_OutFolder,       &set.m_G_FileBitrate, &set.m_G_FileMaxBitrate,
        &set.m_G_FileTitle,       &set.m_G_FileAuthor,  &set.m_G_FileCopyright,
        &set.m_G_FileKeywords,    &set.m_G_FileComment, &set.m_G_FileAlbum,
        &set.m_G_FileYear,        &set.m_G_FileLyrics,  &set.m_G_FileGenre,
        &set.m_G_FileTrackNumber, &set.m_V_Codec,       &set.m_V_FrameRate,
        &set.m_V_Bitrate,         &set.m_A_Codec,       &set.m_A_Bitrate,
    };
    for (const std::wstring* text : texts)
        EXPECT_TRUE(text->empty())
            << "left with '" << std::string(text->begin(), text->end()) << "'";

    // An empty file name reads as null, unlike the codec getters checked next.
    EXPECT_EQ(nullptr, params.GetFilename());
    // The codec getters give an empty string, never null.
    ASSERT_NE(nullptr, params.GetVideoCodec());
    EXPECT_STREQ(L"", params.GetVideoCodec());
    ASSERT_NE(nullptr, params.GetAudioCodec());
    EXPECT_STREQ(L"", params.GetAudioCodec());
}

// Every member away from its default, each text a different value.
void FillWithNonDefaults(CParameterManager& set)
{
    // A non-null plug-in pointer, so Reset's return to null shows.
    set.m_encoderPlugin = FakePlugin();
    set.m_G_PostCommand = L"post";
    set.m_converting = 0;
    set.m_G_FileCreateThumb = 1;
    set.m_G_Filename = L"%n";
    set.m_G_Ext = L".rm";
    set.m_G_OutFolder = L"/tmp/out";
    set.m_G_Overwrite = 0;
    set.m_G_Merge = 1;
    set.m_G_RecDur = 5000000;
    set.m_G_FileBitrate = L"800";
    set.m_G_FileMaxBitrate = L"900";
    set.m_G_FileRecThreads = 4;
    set.m_G_FileTitle = L"title";
    set.m_G_FileAuthor = L"author";
    set.m_G_FileCopyright = L"copyright";
    set.m_G_FileKeywords = L"keywords";
    set.m_G_FileComment = L"comment";
    set.m_G_FileAlbum = L"album";
    set.m_G_FileYear = L"2024";
    set.m_G_FileLyrics = L"lyrics";
    set.m_G_FileGenre = L"genre";
    set.m_G_FileTrackNumber = L"7";
    set.m_V_Enable = 1;
    set.m_V_Codec = L"H.264";
    // "H264" is exactly four characters, so it packs to a non-zero value.
    set.m_V_CodecFourCC = CParameterManager::PackFourCC(L"H264");
    set.m_V_FrameSize_Width = 640;
    set.m_V_FrameSize_Height = 480;
    set.m_V_FrameSize_KeepAspect = 1;
    set.m_V_PadColor = 0x00FF0010;
    set.m_V_FrameRate = L"25";
    set.m_V_Bitrate = L"700";
    set.m_A_Enable = 1;
    set.m_A_Codec = L"MP3";
    // The trailing space makes "mp3 " four characters; "mp3" alone would pack to 0.
    set.m_A_CodecFourCC = CParameterManager::PackFourCC(L"mp3 ");
    set.m_A_Channels = 2;
    set.m_A_SampleRate = 44100;
    set.m_A_Bitrate = L"128";
    set.m_A_Volume = 128;
    set.m_A_TSOffset = -40000;
    // Two custom values, one under a flag-list key, so Reset can be seen to empty the map.
    set.SetCustomValue(L"quality", L"90");
    set.SetCustomValue(L"ff_flags", L"a, b");
    set.m_overwriteAllowed = 0;
    set.m_mergeAllowed = 0;
}

TEST_F(ParameterSetTest, FreshSetHoldsEveryDefault)
{
    ExpectDefaults(set);
}

TEST_F(ParameterSetTest, ResetPutsEveryMemberBackAndEmptiesCustomValues)
{
    FillWithNonDefaults(set);
    // Through the interface the filled set differs from a fresh one everywhere.
    ASSERT_EQ(FakePlugin(), params.GetEncoderPlugin());
    ASSERT_EQ(0, params.IsConverting());
    ASSERT_EQ(4, params.GetFileRecThreads());
    // The stored "H.264" comes back mapped, which also shows this getter reads the filled member.
    ASSERT_STREQ(L"libx264", params.GetVideoCodec());
    const wchar_t* quality = nullptr;
    ASSERT_EQ(0, params.GetValue(L"quality", &quality));

    // Reset reports success with 0.
    EXPECT_EQ(0, set.Reset());
    ExpectDefaults(set);
    // With the map emptied, the lookup fails with -1 and sets the out pointer to null.
    EXPECT_EQ(-1, params.GetValue(L"quality", &quality));
    EXPECT_EQ(nullptr, quality);

    // A second fill after Reset works as on a fresh set.
    FillWithNonDefaults(set);
    EXPECT_EQ(0, set.Reset());
    ExpectDefaults(set);
}

// Each interface operation at its slot. A pointer to a virtual member function holds
// 1 + the slot's byte offset in the vtable (Itanium C++ ABI, which GCC uses), so this
// pins the order that plug-ins built apart rely on.
template <typename F> size_t SlotOf(F function)
{
    // The two-word layout GCC gives a pointer to member function: a function word and a
    // this-adjustment.
    struct Representation
    {
        uintptr_t pointer;
        ptrdiff_t adjustment;
    };
    // Stops the build if the pointer does not have this two-word size, since the memcpy below
    // depends on it.
    static_assert(sizeof(F) == sizeof(Representation));
    Representation representation;
    std::memcpy(&representation, &function, sizeof representation);
    EXPECT_EQ(1u, representation.pointer & 1u) << "not a virtual operation";
    // For example, on a 64-bit build slot 3 is stored as 1 + 3 × 8 = 25, and (25 − 1) / 8 gives 3
    // back.
    return (representation.pointer - 1) / sizeof(void*);
}

TEST(ParameterInterfaceTest, OperationsSitInTheirSlots)
{
    using I = IMMAVParameter;
    // Listed in declaration order. GetEncoderPlugin at slot 0 also shows that no other virtual
    // function, a destructor included, comes before it.
    const size_t slots[] = {
        SlotOf(&I::GetEncoderPlugin),
        SlotOf(&I::GetFilename),
        SlotOf(&I::GetExt),
        SlotOf(&I::GetOutFolder),
        SlotOf(&I::GetOverwrite),
        SlotOf(&I::GetPostCommand),
        SlotOf(&I::IsConverting),
        SlotOf(&I::GetMerge),
        SlotOf(&I::GetCreateThumb),
        SlotOf(&I::GetRecDur),
        SlotOf(&I::GetFileTitle),
        SlotOf(&I::GetFileAuthor),
        SlotOf(&I::GetFileCopyright),
        SlotOf(&I::GetFileKeywords),
        SlotOf(&I::GetFileComment),
        SlotOf(&I::GetFileAlbum),
        SlotOf(&I::GetFileYear),
        SlotOf(&I::GetFileLyrics),
        SlotOf(&I::GetFileGenre),
        SlotOf(&I::GetFileTrackNumber),
        SlotOf(&I::GetFileBitrate),
        SlotOf(&I::GetFileMaxBitrate),
        SlotOf(&I::GetFileRecThreads),
        SlotOf(&I::GetVideoEnable),
        SlotOf(&I::GetVideoCodec),
        SlotOf(&I::GetVideoCodecFourCC),
        SlotOf(&I::GetVideoWidth),
        SlotOf(&I::GetVideoHeight),
        SlotOf(&I::GetVideoStretch),
        SlotOf(&I::GetVideoPadColor),
        SlotOf(&I::GetVideoFrameRate),
        SlotOf(&I::GetVideoBitrate),
        SlotOf(&I::GetAudioEnable),
        SlotOf(&I::GetAudioCodec),
        SlotOf(&I::GetAudioCodecFourCC),
        SlotOf(&I::GetAudioChannels),
        SlotOf(&I::GetAudioSampleRate),
        SlotOf(&I::GetAudioBitrate),
        SlotOf(&I::GetAudioVolume),
        SlotOf(&I::GetAudioTSOffset),
        SlotOf(&I::GetValue),
        SlotOf(&I::GetValueString),
        SlotOf(&I::SetVideoWidth),
        SlotOf(&I::SetVideoHeight),
        SlotOf(&I::SetVideoFrameRate),
        SlotOf(&I::SetAudioChannels),
        SlotOf(&I::SetAudioSampleRate),
        SlotOf(&I::SetEncoderPlugin),
        SlotOf(&I::SetOutFolder),
        SlotOf(&I::SetOverwrite),
        SlotOf(&I::SetMerge),
    };
    // Fails if an entry is added to or dropped from the list without this count changing too.
    ASSERT_EQ(51u, std::size(slots));
    for (size_t i = 0; i < std::size(slots); ++i)
        EXPECT_EQ(i, slots[i]) << "operation listed " << i;
}

// A text member, the getter that must return it, and a key used both as that member's distinct
// value and as the failure label.
struct TextGetterCase
{
    std::wstring CParameterManager::*member;
    const wchar_t* (IMMAVParameter::*getter)();
    const char* key;
};

const TextGetterCase kTextGetters[] = {
    {&CParameterManager::m_G_Filename, &IMMAVParameter::GetFilename, "G_Filename"},
    {&CParameterManager::m_G_Ext, &IMMAVParameter::GetExt, "G_Ext"},
    {&CParameterManager::m_G_OutFolder, &IMMAVParameter::GetOutFolder, "G_OutFolder"},
    {&CParameterManager::m_G_PostCommand, &IMMAVParameter::GetPostCommand, "G_PostCommand"},
    {&CParameterManager::m_G_FileTitle, &IMMAVParameter::GetFileTitle, "G_FileTitle"},
    {&CParameterManager::m_G_FileAuthor, &IMMAVParameter::GetFileAuthor, "G_FileAuthor"},
    {&CParameterManager::m_G_FileCopyright, &IMMAVParameter::GetFileCopyright, "G_FileCopyright"},
    {&CParameterManager::m_G_FileKeywords, &IMMAVParameter::GetFileKeywords, "G_FileKeywords"},
    {&CParameterManager::m_G_FileComment, &IMMAVParameter::GetFileComment, "G_FileComment"},
    {&CParameterManager::m_G_FileAlbum, &IMMAVParameter::GetFileAlbum, "G_FileAlbum"},
    {&CParameterManager::m_G_FileYear, &IMMAVParameter::GetFileYear, "G_FileYear"},
    {&CParameterManager::m_G_FileLyrics, &IMMAVParameter::GetFileLyrics, "G_FileLyrics"},
    {&CParameterManager::m_G_FileGenre, &IMMAVParameter::GetFileGenre, "G_FileGenre"},
    {&CParameterManager::m_G_FileTrackNumber, &IMMAVParameter::GetFileTrackNumber,
     "G_FileTrackNumber"},
    {&CParameterManager::m_G_FileBitrate, &IMMAVParameter::GetFileBitrate, "G_FileBitrate"},
    {&CParameterManager::m_G_FileMaxBitrate, &IMMAVParameter::GetFileMaxBitrate,
     "G_FileMaxBitrate"},
    {&CParameterManager::m_V_FrameRate, &IMMAVParameter::GetVideoFrameRate, "V_FrameRate"},
    {&CParameterManager::m_V_Bitrate, &IMMAVParameter::GetVideoBitrate, "V_Bitrate"},
    {&CParameterManager::m_A_Bitrate, &IMMAVParameter::GetAudioBitrate, "A_Bitrate"},
};

TEST_F(ParameterSetTest, TextGettersAreNullWhenEmptyAndReadTheirOwnMember)
{
    // On a fresh set every text is empty, and an empty text reads as null.
    for (const TextGetterCase& c : kTextGetters)
        EXPECT_EQ(nullptr, (params.*c.getter)()) << c.key;

    // Each member holds its own key, so a getter reading a neighbour is caught.
    for (const TextGetterCase& c : kTextGetters)
        set.*c.member = std::wstring(c.key, c.key + std::strlen(c.key));
    for (const TextGetterCase& c : kTextGetters)
    {
        const wchar_t* text = (params.*c.getter)();
        EXPECT_EQ(std::wstring(c.key, c.key + std::strlen(c.key)), OrNone(text)) << c.key;
        // Owned by the set: the very storage of the member.
        EXPECT_EQ((set.*c.member).c_str(), text) << c.key;
    }
}

TEST_F(ParameterSetTest, NumberGettersReadTheirOwnMember)
{
    set.m_G_Overwrite = 0;
    set.m_G_Merge = 1;
    set.m_G_FileCreateThumb = 1;
    // 3'000'000'000 lies beyond the 32-bit range, so a getter narrowing to 32 bits would fail. The
    // negative offset below tests the same for a signed value.
    set.m_G_RecDur = 3'000'000'000LL;
    set.m_V_Enable = 1;
    set.m_V_CodecFourCC = 0x11223344;
    set.m_V_FrameSize_Width = 720;
    set.m_V_FrameSize_Height = 576;
    set.m_V_PadColor = 0x00ABCDEF;
    set.m_A_Enable = 1;
    set.m_A_CodecFourCC = 0x55667788;
    set.m_A_Channels = 6;
    set.m_A_SampleRate = 48000;
    set.m_A_Volume = 512;
    set.m_A_TSOffset = -5'000'000'000LL;
    set.m_converting = 0;

    EXPECT_EQ(0, params.GetOverwrite());
    EXPECT_EQ(1, params.GetMerge());
    EXPECT_EQ(1, params.GetCreateThumb());
    EXPECT_EQ(3'000'000'000LL, params.GetRecDur());
    EXPECT_EQ(1, params.GetVideoEnable());
    EXPECT_EQ(0x11223344u, params.GetVideoCodecFourCC());
    EXPECT_EQ(720, params.GetVideoWidth());
    EXPECT_EQ(576, params.GetVideoHeight());
    EXPECT_EQ(0x00ABCDEFu, params.GetVideoPadColor());
    EXPECT_EQ(1, params.GetAudioEnable());
    EXPECT_EQ(0x55667788u, params.GetAudioCodecFourCC());
    EXPECT_EQ(6, params.GetAudioChannels());
    EXPECT_EQ(48000, params.GetAudioSampleRate());
    EXPECT_EQ(512, params.GetAudioVolume());
    EXPECT_EQ(-5'000'000'000LL, params.GetAudioTSOffset());
    EXPECT_EQ(0, params.IsConverting());
}

TEST_F(ParameterSetTest, ThreadCountBelowOneReadsAsOne)
{
    const struct
    {
        int32_t stored;
        int expected;
    } cases[] = {{0, 1}, {-3, 1}, {INT_MIN, 1}, {1, 1}, {4, 4}, {64, 64}};
    for (const auto& c : cases)
    {
        set.m_G_FileRecThreads = c.stored;
        EXPECT_EQ(c.expected, params.GetFileRecThreads()) << "stored " << c.stored;
        EXPECT_EQ(c.stored, set.m_G_FileRecThreads) << "the member itself is kept";
    }
}

TEST_F(ParameterSetTest, StretchIsTheOppositeOfKeepAspect)
{
    const struct
    {
        int32_t keepAspect;
        int stretch;
    } cases[] = {{0, 1}, {1, 0}, {2, 0}, {-1, 0}};
    for (const auto& c : cases)
    {
        set.m_V_FrameSize_KeepAspect = c.keepAspect;
        EXPECT_EQ(c.stretch, params.GetVideoStretch()) << "keep aspect " << c.keepAspect;
    }
}

struct CodecCase
{
    const wchar_t* stored;
    const wchar_t* expected;
};

// GoogleTest calls this to print a parameter in failure messages; only the stored name is shown.
void PrintTo(const CodecCase& c, std::ostream* os)
{
    *os << ::testing::PrintToString(c.stored);
}

class CodecMappingTest : public ::testing::TestWithParam<CodecCase>
{
};

TEST_P(CodecMappingTest, VideoAndAudioGettersMapTheName)
{
    CParameterManager set;
    IMMAVParameter& params = set;
    // The same name goes into both members, so the video and audio getters are checked against one
    // shared mapping.
    set.m_V_Codec = GetParam().stored;
    set.m_A_Codec = GetParam().stored;

    const wchar_t* video = params.GetVideoCodec();
    const wchar_t* audio = params.GetAudioCodec();
    ASSERT_NE(nullptr, video);
    ASSERT_NE(nullptr, audio);
    EXPECT_STREQ(GetParam().expected, video);
    EXPECT_STREQ(GetParam().expected, audio);
    // The stored name itself is never rewritten.
    EXPECT_EQ(std::wstring(GetParam().stored), set.m_V_Codec);
    EXPECT_EQ(std::wstring(GetParam().stored), set.m_A_Codec);
}

// Known names match regardless of case, and "amr" and "h.264/avc" are accepted as aliases.
// Anything else passes through exactly as stored. Leading or trailing spaces are not trimmed, and
// "H264" without the dot is not recognised.
INSTANTIATE_TEST_SUITE_P(
    EveryRowAndMisses, CodecMappingTest,
    ::testing::Values(CodecCase{L"mp3", L"libmp3lame"}, CodecCase{L"MP3", L"libmp3lame"},
                      CodecCase{L"mp2", L"mp2"}, CodecCase{L"Mp2", L"mp2"},
                      CodecCase{L"aac", L"libfaac"}, CodecCase{L"AAC", L"libfaac"},
                      CodecCase{L"aad", L"libfaad"}, CodecCase{L"aaD", L"libfaad"},
                      CodecCase{L"amr_nb", L"libamr_nb"}, CodecCase{L"AMR_NB", L"libamr_nb"},
                      CodecCase{L"amr", L"libamr_nb"}, CodecCase{L"Amr", L"libamr_nb"},
                      CodecCase{L"amr_wb", L"libamr_wb"}, CodecCase{L"AMR_wb", L"libamr_wb"},
                      CodecCase{L"vorbis", L"libvorbis"}, CodecCase{L"Vorbis", L"libvorbis"},
                      CodecCase{L"xvid", L"libxvid"}, CodecCase{L"XviD", L"libxvid"},
                      CodecCase{L"h.264", L"libx264"}, CodecCase{L"H.264", L"libx264"},
                      CodecCase{L"h.264/avc", L"libx264"}, CodecCase{L"H.264/AVC", L"libx264"},
                      CodecCase{L"h263", L"h263"}, CodecCase{L"H263", L"h263"},
                      CodecCase{L"jpeg", L"mjpeg"}, CodecCase{L"Jpeg", L"mjpeg"},
                      // Unknown names come back unchanged, in their own case.
                      CodecCase{L"MPEG4", L"MPEG4"}, CodecCase{L"WmV2", L"WmV2"},
                      CodecCase{L"H264", L"H264"}, CodecCase{L" mp3", L" mp3"},
                      CodecCase{L"mp3 ", L"mp3 "}, CodecCase{L"MP3\u00C9", L"MP3\u00C9"},
                      CodecCase{L"libmp3lame", L"libmp3lame"}, CodecCase{L"", L""}));

TEST_F(ParameterSetTest, UnknownCodecPointsAtTheStoredText)
{
    set.m_V_Codec = L"RealVideo 10";
    // An unknown name is returned as the member's own storage, not as a copy.
    EXPECT_EQ(set.m_V_Codec.c_str(), params.GetVideoCodec());
    set.m_A_Codec = L"Cook";
    EXPECT_EQ(set.m_A_Codec.c_str(), params.GetAudioCodec());
}

// A buffer of the agreed width followed by a guard area that must stay untouched.
struct GuardedBuffer
{
    // Extra characters past the agreed width, which an overrun would overwrite.
    static constexpr size_t kGuard = 32;
    static constexpr wchar_t kCanary = L'#';
    // The canary fills both the usable part and the guard.
    std::vector<wchar_t> storage = std::vector<wchar_t>(MM_VALUE_BUFFER_CHARS + kGuard, kCanary);

    wchar_t* data() { return storage.data(); }
    // Checks every element including the first, so a refused call must not write even a
    // terminator.
    bool Untouched() const
    {
        for (wchar_t c : storage)
            if (c != kCanary)
                return false;
        return true;
    }
    // Checks only the guard past MM_VALUE_BUFFER_CHARS; the usable part may hold anything.
    bool GuardIntact() const
    {
        for (size_t i = MM_VALUE_BUFFER_CHARS; i < storage.size(); ++i)
            if (storage[i] != kCanary)
                return false;
        return true;
    }
};

struct ValueCase
{
    const wchar_t* name;
    const wchar_t* stored; // null: no entry under the name
    int result;
    const wchar_t* copied; // what GetValueString fills; null when the buffer stays untouched
};

void PrintTo(const ValueCase& c, std::ostream* os)
{
    *os << ::testing::PrintToString(c.name) << " = " << ::testing::PrintToString(c.stored);
}

class CustomValueTest : public ::testing::TestWithParam<ValueCase>
{
protected:
    void SetUp() override
    {
        // A null stored value means no entry exists under the name, which differs from an empty
        // entry.
        if (GetParam().stored)
            set.SetCustomValue(GetParam().name, GetParam().stored);
        // Neighbours that a case-insensitive or prefix lookup would find by mistake.
        set.SetCustomValue(L"FF_FLAGS", L"upper");
        set.SetCustomValue(L"ff_flags_extra", L"longer");
    }

    CParameterManager set;
    IMMAVParameter& params = set;
};

TEST_P(CustomValueTest, GetValueStringFillsOrLeavesTheBuffer)
{
    const ValueCase& c = GetParam();
    GuardedBuffer buffer;
    // The cases expect 0 when something is copied and -1 when the buffer is left alone.
    EXPECT_EQ(c.result, params.GetValueString(c.name, buffer.data()));
    if (c.copied)
    {
        EXPECT_STREQ(c.copied, buffer.data());
    }
    else
    {
        EXPECT_TRUE(buffer.Untouched());
    }
    EXPECT_TRUE(buffer.GuardIntact());

    // The stored value is never rewritten by the conversion.
    if (c.stored)
    {
        // at() would throw on a missing entry; a non-null stored value guarantees the entry
        // exists.
        EXPECT_EQ(std::wstring(c.stored), set.m_customValues.at(c.name));
    }
}

TEST_P(CustomValueTest, GetValueGivesTheStoredTextUnconverted)
{
    const ValueCase& c = GetParam();
    const wchar_t sentinelText[] = L"sentinel";
    const wchar_t* out = sentinelText;
    // The out pointer starts at a sentinel, so a call that leaves it alone can be told apart from
    // one that clears it.
    const int result = params.GetValue(c.name, &out);
    if (!c.stored)
    {
        // A missing name fails and sets the out pointer to null.
        EXPECT_EQ(-1, result);
        EXPECT_EQ(nullptr, out);
    }
    else if (*c.stored == L'\0')
    {
        EXPECT_EQ(-1, result);
        EXPECT_EQ(sentinelText, out) << "an empty value leaves the out pointer as it was";
    }
    else
    {
        EXPECT_EQ(0, result);
        // Points into the map's own string, not a copy.
        EXPECT_EQ(set.m_customValues.at(c.name).c_str(), out);
        EXPECT_STREQ(c.stored, out);
    }
}

// Only the exact keys ff_flags, ff_flags2 and ff_partitions are converted; the match is
// case-sensitive, as Ff_flags and ff_flags3 show. Trace "a, b,c": a '+' goes in front, each comma
// becomes '+', and one space right after a comma is dropped, giving "+a+b+c". "a ,b" keeps the
// space before its comma, giving "+a +b". An empty value fails the same way a missing one does.
INSTANTIATE_TEST_SUITE_P(
    FlagListsAndPlainValues, CustomValueTest,
    ::testing::Values(
        ValueCase{L"ff_flags", L"a, b,c", 0, L"+a+b+c"},
        ValueCase{L"ff_flags", L"a, b", 0, L"+a+b"}, ValueCase{L"ff_flags", L"x", 0, L"+x"},
        ValueCase{L"ff_flags", L"a,, b", 0, L"+a++b"}, ValueCase{L"ff_flags", L"a ,b", 0, L"+a +b"},
        ValueCase{L"ff_flags2", L"gmc, qpel", 0, L"+gmc+qpel"},
        ValueCase{L"ff_partitions", L"i4x4,p8x8, b8x8", 0, L"+i4x4+p8x8+b8x8"},
        ValueCase{L"quality", L"a, b", 0, L"a, b"}, ValueCase{L"ff_flags3", L"a, b", 0, L"a, b"},
        ValueCase{L"Ff_flags", L"a,b", 0, L"a,b"}, ValueCase{L"encodingType", L"1", 0, L"1"},
        ValueCase{L"missing", nullptr, -1, nullptr}, ValueCase{L"ff_flags2", nullptr, -1, nullptr},
        ValueCase{L"empty", L"", -1, nullptr}, ValueCase{L"ff_partitions", L"", -1, nullptr}));

TEST_F(ParameterSetTest, LongValueIsCutToTheBufferWithItsTerminator)
{
    const struct
    {
        const wchar_t* name;
        std::wstring stored;
        std::wstring expected; // before the cut
    } cases[] = {
        {L"longvalue", std::wstring(600, L'v'), std::wstring(600, L'v')},
        {L"fits", std::wstring(511, L'w'), std::wstring(511, L'w')},
        {L"onetoomany", std::wstring(512, L'z'), std::wstring(512, L'z')},
        // The '+' put in front makes a 511-character list one too long.
        {L"ff_flags", std::wstring(511, L'f'), L"+" + std::wstring(511, L'f')},
    };
    for (const auto& c : cases)
    {
        set.SetCustomValue(c.name, c.stored);
        GuardedBuffer buffer;
        // Each value here is long enough to be cut or to just fit, and each call must still
        // succeed.
        ASSERT_EQ(0, params.GetValueString(c.name, buffer.data())) << c.stored.size();
        const std::wstring copied(buffer.data());
        // The copy holds at most MM_VALUE_BUFFER_CHARS − 1 characters, then the terminator. A
        // 600-character value therefore comes back cut to exactly that length.
        EXPECT_EQ(std::min<size_t>(c.expected.size(), MM_VALUE_BUFFER_CHARS - 1), copied.size());
        EXPECT_EQ(c.expected.substr(0, MM_VALUE_BUFFER_CHARS - 1), copied);
        EXPECT_TRUE(buffer.GuardIntact()) << "wrote past the buffer for " << c.stored.size();
    }
}

TEST_F(ParameterSetTest, LongValueFitsAHeapBufferOfExactlyTheAgreedWidth)
{
    // No guard area here: an overrun is an AddressSanitizer error.
    set.SetCustomValue(L"longvalue", std::wstring(600, L'q'));
    // Exactly the agreed width, so even one character written past it is reported.
    auto buffer = std::make_unique<wchar_t[]>(MM_VALUE_BUFFER_CHARS);
    ASSERT_EQ(0, params.GetValueString(L"longvalue", buffer.get()));
    // After a cut, the last element holds the terminator.
    EXPECT_EQ(L'\0', buffer[MM_VALUE_BUFFER_CHARS - 1]);
    EXPECT_EQ(MM_VALUE_BUFFER_CHARS - 1, std::wcslen(buffer.get()));
}

TEST_F(ParameterSetTest, NullArgumentsAreRefusedWithoutTouchingAnything)
{
    set.SetCustomValue(L"quality", L"90");
    const wchar_t* out = L"kept";
    // A null name fails and still sets the out pointer to null.
    EXPECT_EQ(-1, params.GetValue(nullptr, &out));
    EXPECT_EQ(nullptr, out);
    // A null out pointer fails whether or not the name exists.
    EXPECT_EQ(-1, params.GetValue(L"quality", nullptr));
    EXPECT_EQ(-1, params.GetValue(L"missing", nullptr));

    GuardedBuffer buffer;
    EXPECT_EQ(-1, params.GetValueString(nullptr, buffer.data()));
    // The buffer gets nothing, not even a terminator.
    EXPECT_TRUE(buffer.Untouched());
    EXPECT_EQ(-1, params.GetValueString(L"quality", nullptr));
}

TEST_F(ParameterSetTest, SetCustomValueReplacesAnEarlierValue)
{
    set.SetCustomValue(L"quality", L"50");
    set.SetCustomValue(L"quality", L"90");
    // Keys are case-sensitive: "Quality" is a separate entry and leaves "quality" at "90".
    set.SetCustomValue(L"Quality", L"10");
    const wchar_t* out = nullptr;
    ASSERT_EQ(0, params.GetValue(L"quality", &out));
    EXPECT_STREQ(L"90", out);
    ASSERT_EQ(0, params.GetValue(L"Quality", &out));
    EXPECT_STREQ(L"10", out);
}

TEST_F(ParameterSetTest, SettersWriteTheirMembers)
{
    params.SetVideoWidth(1280);
    params.SetVideoHeight(720);
    params.SetAudioChannels(2);
    params.SetAudioSampleRate(22050);
    params.SetEncoderPlugin(FakePlugin());
    EXPECT_EQ(1280, set.m_V_FrameSize_Width);
    EXPECT_EQ(720, set.m_V_FrameSize_Height);
    EXPECT_EQ(2, set.m_A_Channels);
    EXPECT_EQ(22050, set.m_A_SampleRate);
    EXPECT_EQ(FakePlugin(), set.m_encoderPlugin);
    EXPECT_EQ(1280, params.GetVideoWidth());
    EXPECT_EQ(720, params.GetVideoHeight());
    EXPECT_EQ(2, params.GetAudioChannels());
    EXPECT_EQ(22050, params.GetAudioSampleRate());
    EXPECT_EQ(FakePlugin(), params.GetEncoderPlugin());

    // Passing null clears the plug-in again.
    params.SetEncoderPlugin(nullptr);
    EXPECT_EQ(nullptr, params.GetEncoderPlugin());
}

TEST_F(ParameterSetTest, TextSettersKeepTheirOwnCopy)
{
    wchar_t rate[] = L"29.97";
    wchar_t folder[] = L"/home/user/Videos";
    params.SetVideoFrameRate(rate);
    params.SetOutFolder(folder);
    // Changing the caller's arrays afterwards must not change what the getters return, because the
    // set holds its own copy.
    rate[0] = L'X';
    folder[0] = L'X';
    EXPECT_STREQ(L"29.97", params.GetVideoFrameRate());
    EXPECT_STREQ(L"/home/user/Videos", params.GetOutFolder());

    // Both an empty text and null clear the member, after which the getters read null.
    params.SetVideoFrameRate(L"");
    params.SetOutFolder(nullptr);
    EXPECT_EQ(nullptr, params.GetVideoFrameRate());
    EXPECT_EQ(nullptr, params.GetOutFolder());
}

TEST_F(ParameterSetTest, OverwriteSetterStoresOneOrZeroAndMergeTheIntPassed)
{
    // SetOverwrite takes a bool and stores it as 1 or 0.
    params.SetOverwrite(false);
    EXPECT_EQ(0, set.m_G_Overwrite);
    EXPECT_EQ(0, params.GetOverwrite());
    params.SetOverwrite(true);
    EXPECT_EQ(1, set.m_G_Overwrite);

    // SetMerge stores the int as given, so 7 is not folded to 1.
    const int merges[] = {1, 0, 7};
    for (int merge : merges)
    {
        params.SetMerge(merge);
        EXPECT_EQ(merge, set.m_G_Merge);
        EXPECT_EQ(merge, params.GetMerge());
    }
}

// Only texts of exactly four characters are packed, with the first character in the lowest byte.
// For example, "XVID" gives 0x44495658, with 'X' (0x58) in the lowest byte. Shorter, longer and
// empty texts give 0. A character above 0xFF keeps only its low byte, so U+0142 contributes 0x42.
TEST(FourCCTest, OnlyAFourCharacterTextIsPackedFirstCharacterLowest)
{
    const struct
    {
        const wchar_t* text;
        uint32_t packed;
    } cases[] = {
        {L"DIVX", 'D' | 'I' << 8 | 'V' << 16 | static_cast<uint32_t>('X') << 24},
        {L"XVID", 0x44495658},
        {L"mp3 ", 'm' | 'p' << 8 | '3' << 16 | static_cast<uint32_t>(' ') << 24},
        {L"DIV", 0},
        {L"DIVX2", 0},
        {L"", 0},
        // Each character keeps to its own byte.
        {L"A\u0142CD", 'A' | 0x42 << 8 | 'C' << 16 | static_cast<uint32_t>('D') << 24},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.packed, CParameterManager::PackFourCC(c.text))
            << std::wstring(c.text).size() << " characters";
}

// One '+' goes in front and each comma becomes '+'; only a single space right after a comma is
// dropped. So "," and ", " both give "++", and "a  ,  b" gives "+a  + b": both spaces before the
// comma stay, and one of the two after it remains.
TEST(FlagListTest, ConversionTable)
{
    const struct
    {
        const wchar_t* list;
        const wchar_t* converted;
    } cases[] = {
        {L"a, b,c", L"+a+b+c"}, {L"a", L"+a"},         {L",", L"++"},
        {L", ", L"++"},         {L"a, , b", L"+a++b"}, {L"a  ,  b", L"+a  + b"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(std::wstring(c.converted), CParameterManager::ConvertFlagList(c.list))
            << "list '" << std::string(c.list, c.list + std::wcslen(c.list)) << "'";
}

} // namespace
