// An H.264 stream's refresh intervals decoded side by side: the pictures must be the very ones
// one decoder gives in line, in the same order with the same times, whatever the stream's
// key frames are; streams the lanes cannot take safely are left to the caller.

#include "plugins/decoder/PictureLanes.h"
#include "tests/support/TestSupport.h"

extern "C"
{
#include <libavformat/avformat.h>
}

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{

constexpr int kThreadsPerLane = DecoderThreads(2);

struct Picture
{
    int64_t time = 0;
    uint64_t hash = 0;

    bool operator==(const Picture& other) const
    {
        return time == other.time && hash == other.hash;
    }
};

void PrintTo(const Picture& picture, std::ostream* out)
{
    *out << "{" << picture.time << ", " << std::hex << picture.hash << std::dec << "}";
}

Picture Describe(const AVFrame& frame)
{
    uint64_t hash = 1469598103934665603ull;
    for (int plane = 0; plane < 3; ++plane)
    {
        const int width = plane ? (frame.width + 1) / 2 : frame.width;
        const int height = plane ? (frame.height + 1) / 2 : frame.height;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                hash = (hash ^ frame.data[plane][y * frame.linesize[plane] + x]) *
                       1099511628211ull;
    }
    return Picture{frame.best_effort_timestamp, hash};
}

// Whether an avcC packet holds an IDR picture, as the lanes read it.
bool IsRefresh(const AVPacket& packet, int lengthSize)
{
    return (CPictureLanes::NalTypes(packet, lengthSize) & (1u << CPictureLanes::kNalIdr)) != 0;
}

struct FormatClose
{
    void operator()(AVFormatContext* format) const { avformat_close_input(&format); }
};

// A file's video stream and its packets, read once.
struct Clip
{
    std::unique_ptr<AVFormatContext, FormatClose> format;
    AVStream* stream = nullptr;
    std::vector<PacketPtr> packets;

    bool Open(const std::string& path)
    {
        AVFormatContext* opened = nullptr;
        if (avformat_open_input(&opened, path.c_str(), nullptr, nullptr) < 0)
            return false;
        format.reset(opened);
        if (avformat_find_stream_info(opened, nullptr) < 0)
            return false;
        const int index = av_find_best_stream(opened, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (index < 0)
            return false;
        stream = opened->streams[index];
        PacketPtr packet(av_packet_alloc());
        while (av_read_frame(opened, packet.get()) >= 0)
        {
            if (packet->stream_index == index)
                packets.emplace_back(av_packet_clone(packet.get()));
            av_packet_unref(packet.get());
        }
        return !packets.empty();
    }

    int RefreshPackets() const
    {
        const int lengthSize = (stream->codecpar->extradata[4] & 3) + 1;
        int count = 0;
        for (const PacketPtr& packet : packets)
            count += IsRefresh(*packet, lengthSize) ? 1 : 0;
        return count;
    }

    // What one decoder on one thread gives.
    std::vector<Picture> InLine() const
    {
        std::vector<Picture> pictures;
        const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
        CodecContextPtr decoder(avcodec_alloc_context3(codec));
        avcodec_parameters_to_context(decoder.get(), stream->codecpar);
        decoder->pkt_timebase = stream->time_base;
        decoder->thread_count = 1;
        if (avcodec_open2(decoder.get(), codec, nullptr) < 0)
            return pictures;
        FramePtr frame(av_frame_alloc());
        const auto receive = [&]
        {
            while (avcodec_receive_frame(decoder.get(), frame.get()) == 0)
                pictures.push_back(Describe(*frame));
        };
        for (const PacketPtr& packet : packets)
        {
            avcodec_send_packet(decoder.get(), packet.get());
            receive();
        }
        avcodec_send_packet(decoder.get(), nullptr);
        receive();
        return pictures;
    }
};

class PictureLanesTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ready_ = std::system("ffmpeg -nostdin -hide_banner -version > /dev/null 2>&1") == 0;
    }

    // Makes the clip with the ffmpeg program: 6 s of a moving test picture, 25 a second.
    std::string Make(const std::string& name, const std::string& encoding)
    {
        const std::string path = (dir_.Path() / name).string();
        const std::string command =
            "ffmpeg -nostdin -hide_banner -v error -y -f lavfi -i testsrc2=size=320x180:rate=25 "
            "-t 6 -c:v libx264 -preset veryfast -pix_fmt yuv420p -movflags +faststart " +
            encoding + " '" + path + "'";
        return std::system(command.c_str()) == 0 ? path : std::string();
    }

    // Feeds every packet to lanes of the plan and collects what they hand on.
    static std::vector<Picture> InLanes(const Clip& clip, const CPictureLanes::Plan& plan)
    {
        std::vector<Picture> pictures;
        CPictureLanes lanes;
        if (!lanes.Start(*clip.stream, plan,
                         [&](FramePtr picture)
                         {
                             pictures.push_back(Describe(*picture));
                             return true;
                         }))
            return {};
        for (const PacketPtr& packet : clip.packets)
            if (lanes.Feed(PacketPtr(av_packet_clone(packet.get()))) !=
                CPictureLanes::Result::Continue)
                return {};
        EXPECT_EQ(lanes.Finish(), CPictureLanes::Result::Continue);
        return pictures;
    }

    static inline bool ready_ = false;
    qvtest::TempDir dir_{"qv-picture-lanes"};
};

struct LaneCase
{
    const char* name;
    const char* encoding;  // x264 settings of the clip
    int fewestRefreshes;   // IDR pictures the clip has at least
    bool corrupt = false;  // bytes in the middle of the file overwritten
};

class PictureLanesCases : public PictureLanesTest, public testing::WithParamInterface<LaneCase>
{
};

// Two lanes of two threads, each allowed a few pictures ahead, so they wait for each other
// and for the hand-on all through the clip.
TEST_P(PictureLanesCases, GiveThePicturesOneDecoderGivesInLine)
{
    const LaneCase& c = GetParam();
    if (!ready_)
        GTEST_SKIP() << "no ffmpeg program";
    std::string path = Make(std::string(c.name) + ".mp4", c.encoding);
    ASSERT_FALSE(path.empty());
    if (c.corrupt)
    {
        std::string bytes = qvtest::ReadBytes(path);
        std::mt19937 random(7);
        for (size_t i = bytes.size() / 2; i < bytes.size() / 2 + 400; ++i)
            bytes[i] = char(random());
        qvtest::WriteBytes(path, bytes);
    }
    Clip clip;
    ASSERT_TRUE(clip.Open(path));
    EXPECT_GE(clip.RefreshPackets(), c.fewestRefreshes);
    const std::vector<Picture> inLine = clip.InLine();
    ASSERT_GT(inLine.size(), 100u);
    CPictureLanes::Plan plan;
    plan.lanes = 2;
    // How H.264 conceals a damaged picture depends on the decoder's threads: damaged clips
    // are decoded on one thread a lane, as in line.
    plan.threadsPerLane = c.corrupt ? 1 : kThreadsPerLane;
    plan.picturesAhead = 4;
    EXPECT_EQ(InLanes(clip, plan), inLine);
    plan.lanes = 3;
    plan.threadsPerLane = 1;
    plan.picturesAhead = 64;
    EXPECT_EQ(InLanes(clip, plan), inLine);
}

INSTANTIATE_TEST_SUITE_P(
    Streams, PictureLanesCases,
    testing::Values(
        // A refresh every 1.2 s, B-pictures between: stretches of 30 pictures.
        LaneCase{"ClosedIntervals", "-g 30 -keyint_min 30 -sc_threshold 0 -bf 3", 4},
        // Key frames that are no refresh: pictures after them refer back past them, so no
        // stretch may start there; only the first picture is an IDR picture.
        LaneCase{"OpenIntervals", "-x264-params open_gop=1:keyint=30:min-keyint=30:scenecut=0",
                 1},
        // Every picture a refresh: stretches are not cut shorter than the shortest allowed.
        LaneCase{"IntraOnly", "-g 1", 150},
        // Refreshes at uneven distances, where x264 finds scene changes, some close together.
        LaneCase{"SceneCuts", "-g 50 -keyint_min 5 -sc_threshold 100", 3},
        // Parameter sets repeated in the stream at every refresh, as some encoders write them.
        LaneCase{"ParameterSetsInTheStream",
                 "-x264-params repeat-headers=1:keyint=30:min-keyint=30:scenecut=0", 4},
        // Damage in the middle: both decoders skip the same.
        LaneCase{"Damaged", "-g 30 -keyint_min 30 -sc_threshold 0", 4, true}),
    [](const testing::TestParamInfo<LaneCase>& instance)
    { return std::string(instance.param.name); });

// The packet without its parameter sets (NAL units 7 and 8).
PacketPtr WithoutParameterSets(const AVPacket& packet, int lengthSize)
{
    std::vector<uint8_t> kept;
    CPictureLanes::ForEachNal(packet, lengthSize,
                              [&](const uint8_t* unit, size_t bytes)
                              {
                                  const int type = unit[lengthSize] & 0x1f;
                                  if (type != 7 && type != 8)
                                      kept.insert(kept.end(), unit, unit + bytes);
                              });
    PacketPtr stripped(av_packet_clone(&packet));
    av_packet_unref(stripped.get());
    av_new_packet(stripped.get(), int(kept.size()));
    std::copy(kept.begin(), kept.end(), stripped->data);
    av_packet_copy_props(stripped.get(), &packet);
    return stripped;
}

// A stream whose parameter sets change in the stream: the second half was coded otherwise
// (CAVLC after CABAC) and brings its own sets in its first refresh only. Its later refreshes
// carry none, so a stretch cut there would be decoded with the first half's sets by the other
// lane; no stretch may start there.
TEST_F(PictureLanesTest, ParameterSetsChangedInTheStreamReachEveryLaterStretch)
{
    if (!ready_)
        GTEST_SKIP() << "no ffmpeg program";
    const std::string first =
        Make("cabac.mp4", "-x264-params repeat-headers=1:keyint=30:min-keyint=30:scenecut=0");
    const std::string second = Make(
        "cavlc.mp4", "-coder 0 -x264-params repeat-headers=1:keyint=30:min-keyint=30:scenecut=0");
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    Clip clip;
    ASSERT_TRUE(clip.Open(first));
    Clip tail;
    ASSERT_TRUE(tail.Open(second));
    const int lengthSize = (clip.stream->codecpar->extradata[4] & 3) + 1;
    const int64_t offset = clip.packets.back()->dts + clip.packets.back()->duration + 1000;
    bool firstRefresh = true;
    for (const PacketPtr& packet : tail.packets)
    {
        const bool refresh = IsRefresh(*packet, lengthSize);
        PacketPtr moved = refresh && !firstRefresh ? WithoutParameterSets(*packet, lengthSize)
                                                   : PacketPtr(av_packet_clone(packet.get()));
        firstRefresh = firstRefresh && !refresh;
        moved->pts += offset;
        moved->dts += offset;
        clip.packets.push_back(std::move(moved));
    }
    const std::vector<Picture> inLine = clip.InLine();
    ASSERT_EQ(inLine.size(), 300u);
    CPictureLanes::Plan plan;
    plan.lanes = 2;
    plan.threadsPerLane = kThreadsPerLane;
    plan.picturesAhead = 16;
    EXPECT_EQ(InLanes(clip, plan), inLine);
}

// A sink that wants no more: Feed says so, the lanes end, nothing more is handed on.
TEST_F(PictureLanesTest, ASinkThatWantsNoMoreStopsTheLanes)
{
    if (!ready_)
        GTEST_SKIP() << "no ffmpeg program";
    const std::string path = Make("stop.mp4", "-g 30 -keyint_min 30 -sc_threshold 0");
    ASSERT_FALSE(path.empty());
    Clip clip;
    ASSERT_TRUE(clip.Open(path));
    CPictureLanes::Plan plan;
    plan.lanes = 2;
    plan.threadsPerLane = kThreadsPerLane;
    plan.picturesAhead = 8;
    CPictureLanes lanes;
    int handedOn = 0;
    ASSERT_TRUE(lanes.Start(*clip.stream, plan, [&](FramePtr) { return ++handedOn < 10; }));
    CPictureLanes::Result result = CPictureLanes::Result::Continue;
    for (const PacketPtr& packet : clip.packets)
    {
        result = lanes.Feed(PacketPtr(av_packet_clone(packet.get())));
        if (result != CPictureLanes::Result::Continue)
            break;
    }
    if (result == CPictureLanes::Result::Continue)
        result = lanes.Finish();
    EXPECT_EQ(result, CPictureLanes::Result::Stop);
    lanes.Stop();
    EXPECT_EQ(handedOn, 10);
}

// An IDR picture is found behind any NAL unit length size, after other units (SEI, parameter
// sets); anything else, or a length that runs past the packet, is no refresh.
TEST(PictureLanesRefresh, FindsIdrPicturesBehindTheirLengths)
{
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        int lengthSize;
        bool refresh;
    };
    const std::vector<Case> cases = {
        {"IdrAlone", {0, 0, 0, 2, 0x65, 0x88}, 4, true},
        {"SeiThenIdr", {0, 0, 0, 2, 0x06, 0x05, 0, 0, 0, 1, 0x65}, 4, true},
        {"ParameterSetsThenIdr", {0, 2, 0x67, 0x42, 0, 2, 0x68, 0xce, 0, 1, 0x25}, 2, true},
        {"OneByteLengths", {2, 0x09, 0x10, 1, 0x45}, 1, true},
        {"NonIdrSlice", {0, 0, 0, 2, 0x41, 0x9a}, 4, false},
        {"IntraButNoRefresh", {0, 0, 0, 2, 0x06, 0x05, 0, 0, 0, 2, 0x01, 0x9a}, 4, false},
        {"LengthPastTheEnd", {0, 0, 0, 9, 0x65, 0x88}, 4, false},
        {"ZeroLength", {0, 0, 0, 0, 0, 0, 0, 1, 0x65}, 4, false},
        {"Empty", {}, 4, false},
        {"BadLengthSize", {0, 0, 0, 2, 0x65, 0x88}, 3, false},
        {"IdrThenBrokenLength", {0, 0, 0, 2, 0x65, 0x88, 0, 0, 0, 7, 0x01}, 4, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        PacketPtr packet(av_packet_alloc());
        if (!c.bytes.empty())
        {
            ASSERT_EQ(av_new_packet(packet.get(), int(c.bytes.size())), 0);
            std::copy(c.bytes.begin(), c.bytes.end(), packet->data);
        }
        EXPECT_EQ(IsRefresh(*packet, c.lengthSize), c.refresh);
    }
}

// Lanes only for H.264 with its parameter sets in the header, pictures small enough to run
// well ahead, and cores enough for two decoders beside the rest.
TEST(PictureLanesPlan, TakesOnlyWhatIsSafeAndPays)
{
    struct Case
    {
        const char* name;
        AVCodecID codec;
        bool avcc;
        int width;
        int height;
        unsigned cores;
        int lanes;
    };
    const std::vector<Case> cases = {
        {"Avcc640x360EightCores", AV_CODEC_ID_H264, true, 640, 360, 8, 2},
        {"Avcc1280x720", AV_CODEC_ID_H264, true, 1280, 720, 8, 2},
        {"Avcc1920x1080TooLarge", AV_CODEC_ID_H264, true, 1920, 1080, 8, 1},
        {"AnnexB", AV_CODEC_ID_H264, false, 640, 360, 8, 1},
        {"Mpeg4", AV_CODEC_ID_MPEG4, true, 640, 360, 8, 1},
        {"TwoCores", AV_CODEC_ID_H264, true, 640, 360, 2, 1},
        {"NoSize", AV_CODEC_ID_H264, true, 0, 0, 8, 1},
    };
    static uint8_t avcc[] = {1, 0x64, 0, 0x1f, 0xff, 0xe1, 0};
    static uint8_t annexB[] = {0, 0, 0, 1, 0x67, 0x64, 0};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AVCodecParameters parameters{};
        parameters.codec_type = AVMEDIA_TYPE_VIDEO;
        parameters.codec_id = c.codec;
        parameters.format = AV_PIX_FMT_YUV420P;
        parameters.width = c.width;
        parameters.height = c.height;
        parameters.extradata = c.avcc ? avcc : annexB;
        parameters.extradata_size = sizeof avcc;
        const CPictureLanes::Plan plan = CPictureLanes::PlanFor(parameters, c.cores);
        EXPECT_EQ(plan.lanes, c.lanes);
        if (plan.lanes > 1)
        {
            EXPECT_GE(plan.threadsPerLane, 1);
            EXPECT_GE(plan.picturesAhead, CPictureLanes::kFewestPicturesAhead);
            EXPECT_LE(plan.picturesAhead * size_t(c.width * c.height * 3 / 2) *
                          size_t(plan.lanes),
                      CPictureLanes::kBudgetBytes);
        }
    }
}

} // namespace
