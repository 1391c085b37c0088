// What the information pane shows: the quick-start guide and the facts of files of every kind,
// as texts and the colours they are shown in.

#include "mainwindow/panels/MediaInfoText.h"
#include "engine/PluginEntry.h"
#include "tests/support/TestSupport.h"

#include <climits>
#include <cstring>
#include <string>

namespace
{
// Converts to UTF-8 so wide-string text can be compared with the narrow expected literals and
// streamed into failure messages.
std::string Utf8(const wxString& text)
{
    return text.utf8_string();
}

// A record as a decoder leaves it after a good probe of a file with both streams.
MediaFileInfo ProbedFile(const wchar_t* path, CPluginEntry* decoder)
{
    // The record is zeroed first, so every field the cases below leave alone starts at zero; the
    // duration of 83'500'000 is expected as 00:01:23, the half second dropped.
    MediaFileInfo info;
    std::memset(&info, 0, sizeof info);
    info.SetSourcePath(path);
    info.infoValid = 1;
    info.duration = 83'500'000; // 1 min 23.5 s
    info.rangeEnd = MM_TIME_NONE;
    info.decoder = decoder;
    info.hasVideo = 1;
    info.SetVideoFormat(L"libx264");
    info.videoWidth = 640;
    info.videoHeight = 360;
    info.frameRateNum = 25;
    info.frameRateDen = 1;
    // Expected as 1250 KB/s, and 128'000 as 128 KB/s: the rate is divided by 1000 and the
    // remainder dropped.
    info.videoBitRate = 1'250'999;
    info.hasAudio = 1;
    info.SetAudioFormat(L"LIBMP3LAME");
    info.audioSampleRate = 44100;
    info.audioChannels = 2;
    info.audioBitRate = 128'000;
    return info;
}

// One parameter of the file suite: label names the generated test, shape edits the record
// ProbedFile made, and expected is the whole pane text in UTF-8.
struct FileCase
{
    const char* label;
    void (*shape)(MediaFileInfo&);
    const char* expected;
};

CPluginEntry& Decoder()
{
    // Built once on first call; the name is set again on every call, so each test sees FFmpeg
    // Decoder on the decoder line.
    static CPluginEntry entry("/plugins/Decoder/plugin.config");
    entry.m_name = "FFmpeg Decoder";
    return entry;
}

// Traced through the cases: 2 channels read Stereo, 6 read 5:1 and 4 stay a number; a bit rate of
// 0 or below drops its Bitrate line, while 999 keeps a line reading 0 KB/s; 25/1 prints 25 but
// 30000/1001 prints 29.970; a zero denominator prints Unknown; a null decoder prints N/A.
const FileCase kFiles[] = {
    {"VideoAndAudio", [](MediaFileInfo&) {},
     "File:\n /media/clip one.mp4\n"
     " Decoder:\tFFmpeg Decoder\n Duration:\t00:01:23\n"
     "Video Stream:\n Format:\t\th264\n Size:\t\t640x360\n FrameRate:\t25 Fps\n"
     " Bitrate:\t\t1250 KB/s\n"
     "Audio Stream:\n Format:\t\tmp3\n SampleRate:\t44100 Hz\n Channels:\tStereo\n"
     " Bitrate:\t\t128 KB/s\n"},
    {"AudioOnly",
     [](MediaFileInfo& f)
     {
         f.hasVideo = 0;
         f.audioChannels = 6;
         f.SetAudioFormat(L"Opus");
         f.audioBitRate = 0;
     },
     "File:\n /media/clip one.mp4\n"
     " Decoder:\tFFmpeg Decoder\n Duration:\t00:01:23\n"
     "Audio Stream:\n Format:\t\tOpus\n SampleRate:\t44100 Hz\n Channels:\t5:1\n"},
    {"VideoOnlyAtNtscRateWithoutDecoder",
     [](MediaFileInfo& f)
     {
         f.hasAudio = 0;
         f.decoder = nullptr;
         f.frameRateNum = 30000;
         f.frameRateDen = 1001;
         f.videoBitRate = -5;
         f.SetVideoFormat(L"mjpeg");
     },
     "File:\n /media/clip one.mp4\n"
     " Decoder:\tN/A\n Duration:\t00:01:23\n"
     "Video Stream:\n Format:\t\tjpeg\n Size:\t\t640x360\n FrameRate:\t29.970 Fps\n"},
    {"UnknownRateAndFourChannels",
     [](MediaFileInfo& f)
     {
         f.frameRateDen = 0;
         f.videoBitRate = 0;
         f.audioChannels = 4;
         f.audioBitRate = 999;
         f.SetAudioFormat(L"faad");
     },
     "File:\n /media/clip one.mp4\n"
     " Decoder:\tFFmpeg Decoder\n Duration:\t00:01:23\n"
     "Video Stream:\n Format:\t\th264\n Size:\t\t640x360\n FrameRate:\tUnknown\n"
     "Audio Stream:\n Format:\t\taac\n SampleRate:\t44100 Hz\n Channels:\t4\n"
     " Bitrate:\t\t0 KB/s\n"},
    {"FailedProbe",
     [](MediaFileInfo& f)
     {
         // With the probed facts reset, the expected text holds only the path and the error, with
         // no decoder, duration or stream lines.
         f.Reset();
         f.failed = 1;
         f.SetErrorText(L"Unknown Format");
     },
     "File:\n /media/clip one.mp4\nError Info:\nUnknown Format\n"},
    {"ConvertedThenFailed",
     [](MediaFileInfo& f)
     {
         f.hasAudio = 0;
         // failed is set on a record whose facts are still valid, so the facts stay and the error
         // follows under its own red heading.
         f.failed = 1;
         f.SetErrorText(L"Open video codec failed, please check your output settings.");
     },
     "File:\n /media/clip one.mp4\n"
     " Decoder:\tFFmpeg Decoder\n Duration:\t00:01:23\n"
     "Video Stream:\n Format:\t\th264\n Size:\t\t640x360\n FrameRate:\t25 Fps\n"
     " Bitrate:\t\t1250 KB/s\n"
     "Error Info:\nOpen video codec failed, please check your output settings.\n"},
    {"StoppedWithItsPartKept",
     [](MediaFileInfo& f)
     {
         f.hasAudio = 0;
         // Error text without failed set is shown under Note: rather than Error Info:.
         f.SetErrorText(L"The conversion was stopped; the part converted was kept as "
                        L"'/out/clip one[1].rm'.");
     },
     "File:\n /media/clip one.mp4\n"
     " Decoder:\tFFmpeg Decoder\n Duration:\t00:01:23\n"
     "Video Stream:\n Format:\t\th264\n Size:\t\t640x360\n FrameRate:\t25 Fps\n"
     " Bitrate:\t\t1250 KB/s\n"
     "Note:\nThe conversion was stopped; the part converted was kept as '/out/clip one[1].rm'.\n"},
};

class MediaInfoTextTest : public testing::TestWithParam<FileCase>
{
};

TEST_P(MediaInfoTextTest, ShowsTheFactsOfTheFile)
{
    MediaFileInfo info = ProbedFile(L"/media/clip one.mp4", &Decoder());
    GetParam().shape(info);
    // Pieces are joined before comparing, so this suite checks text only; colours and fonts are
    // checked separately below.
    EXPECT_EQ(Utf8(JoinPieces(MediaInfoPieces(info))), GetParam().expected);
}

// The label becomes each generated test's name, so labels must stay unique and use only letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Files, MediaInfoTextTest, testing::ValuesIn(kFiles),
                         [](const testing::TestParamInfo<FileCase>& instance)
                         { return instance.param.label; });

// Headings in blue, the error heading in red, everything else in black.
TEST(MediaInfoColours, HeadingsStandOut)
{
    MediaFileInfo info = ProbedFile(L"/a.mkv", &Decoder());
    info.failed = 1;
    info.SetErrorText(L"broken");
    std::string blue;
    std::string red;
    for (const InfoPiece& piece : MediaInfoPieces(info))
    {
        // Every piece of a file's facts uses the body font; only colour sets headings apart.
        EXPECT_EQ(piece.font, InfoFont::Body);
        if (piece.colour == InfoColour::Blue)
            blue += Utf8(piece.text);
        else if (piece.colour == InfoColour::Red)
            red += Utf8(piece.text);
        else
            EXPECT_EQ(piece.colour, InfoColour::Black) << Utf8(piece.text);
    }
    // The joined blue text shows where headings split from body text: the File heading piece
    // carries the space that indents the path line, while the stream headings start at the line's
    // beginning.
    EXPECT_EQ(blue, "File:\n Video Stream:\nAudio Stream:\n");
    EXPECT_EQ(red, "Error Info:\n");
}

// A plug-in may fill a name field to the brim without a terminator; nothing beyond is read.
TEST(MediaInfoText, FormatNamesAreReadWithinTheirFields)
{
    MediaFileInfo info = ProbedFile(L"/a.mkv", &Decoder());
    info.hasAudio = 0;
    std::wmemset(info.videoFormat, L'v', MM_FORMAT_NAME_CHARS);
    info.videoWidth = 7; // follows the field in the record
    const std::string text = Utf8(JoinPieces(MediaInfoPieces(info)));
    // The search needs exactly MM_FORMAT_NAME_CHARS v characters followed straight by the newline,
    // so any character read past the field, such as from videoWidth, breaks the match.
    EXPECT_NE(text.find(" Format:\t\t" + std::string(MM_FORMAT_NAME_CHARS, 'v') + "\n Size:\t\t7x"),
              std::string::npos)
        << text;
}

TEST(MediaInfoText, ExtremeFrameRatesDoNotTrap)
{
    MediaFileInfo info = ProbedFile(L"/a.mkv", &Decoder());
    info.hasAudio = 0;
    // INT_MIN / -1 does not fit in an int; the expected 2147483648 Fps shows the quotient is
    // formed without overflowing and printed without decimals, like 25/1.
    info.frameRateNum = INT_MIN;
    info.frameRateDen = -1;
    EXPECT_NE(Utf8(JoinPieces(MediaInfoPieces(info))).find(" FrameRate:\t2147483648 Fps\n"),
              std::string::npos);
}

struct CodecCase
{
    const wchar_t* reported;
    const wchar_t* shown;
};

class CodecDisplayNameTest : public testing::TestWithParam<CodecCase>
{
};

TEST_P(CodecDisplayNameTest, MapsLibraryNames)
{
    // Matching ignores case (LIBMP3LAME, FAAD, X264), several library names fold into one display
    // name, and a name not in the table comes back unchanged, even libmp3lame2, which only starts
    // with a known name, and the empty string.
    EXPECT_EQ(std::wstring(GetCodecDisplayName(GetParam().reported)), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CodecDisplayNameTest,
    testing::Values(CodecCase{L"libmp3lame", L"mp3"}, CodecCase{L"LIBMP3LAME", L"mp3"},
                    CodecCase{L"libfaac", L"aac"}, CodecCase{L"mpeg4aac", L"aac"},
                    CodecCase{L"libfaad", L"aac"}, CodecCase{L"FAAD", L"aac"},
                    CodecCase{L"aad", L"aac"}, CodecCase{L"libamr_wb", L"amr"},
                    CodecCase{L"amr_wb", L"amr"}, CodecCase{L"libvorbis", L"vorbis"},
                    CodecCase{L"libxvid", L"xvid"}, CodecCase{L"libx264", L"h264"},
                    CodecCase{L"X264", L"h264"}, CodecCase{L"mjpeg", L"jpeg"},
                    CodecCase{L"Opus", L"Opus"}, CodecCase{L"h264", L"h264"},
                    CodecCase{L"libmp3lame2", L"libmp3lame2"}, CodecCase{L"", L""}));

TEST(QuickStart, IsTheGuideInItsStyles)
{
    const std::vector<InfoPiece> pieces = QuickStartPieces();
    const std::string text = Utf8(JoinPieces(pieces));
    // rfind with a start of 0 can match only at the beginning, so this checks that the text opens
    // with the title and the first step.
    EXPECT_EQ(text.rfind("  Quick Start Guide\n  1. Drag and drop media files", 0), 0u) << text;
    EXPECT_NE(text.find("  3. Click the Start button on the tool bar.\n"), std::string::npos);
    ASSERT_FALSE(pieces.empty());
    EXPECT_EQ(pieces.front().colour, InfoColour::Navy);
    EXPECT_EQ(pieces.front().font, InfoFont::Title);
    // The word Start must be a piece of its own, styled apart from the sentence around it.
    const auto start = std::find_if(pieces.begin(), pieces.end(),
                                    [](const InfoPiece& p) { return p.text == "Start"; });
    ASSERT_NE(start, pieces.end());
    EXPECT_EQ(start->colour, InfoColour::DarkBlue);
    EXPECT_EQ(start->font, InfoFont::Strong);
    // The pane is left in black body text for whatever is appended next.
    EXPECT_EQ(pieces.back().colour, InfoColour::Black);
    EXPECT_EQ(pieces.back().font, InfoFont::Body);
}
} // namespace
