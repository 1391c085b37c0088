// The segment encoder on its own: pictures in, packets out through a sink that keeps them.
// Every picture handed over is counted while the encoder holds it, so the budget of waiting
// pictures can be checked as it is used.

#include "encsession/SegmentEncoder.h"

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
}

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <ostream>
#include <random>
#include <thread>
#include <vector>

using namespace encsession;

namespace
{

constexpr int kWidth = 64;
constexpr int kHeight = 48;

// The luma of the test picture of that index: a ramp that moves with the index.
uint8_t PictureLuma(int x, int y, int index)
{
    return static_cast<uint8_t>(x * 3 + y + index * 5);
}

struct Kept
{
    int size = 0;
    bool key = false;
    int number = -1; // second byte: the RealVideo 2.0 picture number
    double psnr = 0; // against the picture handed over, when the encoder was asked for it
    std::vector<uint8_t> data; // the packet, when the test keeps packets whole
};

class SegmentEncoderTest : public testing::Test
{
protected:
    static VideoEncoderSettings Settings(AVCodecID codec = AV_CODEC_ID_RV20)
    {
        VideoEncoderSettings settings;
        settings.codec = avcodec_find_encoder(codec);
        settings.width = kWidth;
        settings.height = kHeight;
        settings.frameRate = {25, 1};
        settings.bitRate = 200000;
        settings.maxBitRate = 400000;
        settings.bufferBits = 200000;
        settings.gopSize = 250;
        return settings;
    }

    static SegmentPlan Plan(int64_t frames, int workers, size_t pictures)
    {
        SegmentPlan plan;
        plan.segmentFrames = frames;
        plan.keyFrameDistance = 250;
        plan.workers = workers;
        plan.budgetBytes = pictures * size_t(kWidth * kHeight * 3 / 2);
        return plan;
    }

    HRESULT Open(const VideoEncoderSettings& settings, const SegmentPlan& plan)
    {
        parameters_ = avcodec_parameters_alloc();
        return SegmentEncoder::Open(
            settings, plan,
            [this](AVPacket& packet)
            {
                {
                    // The first packet waits for the test, with the thread that writes it.
                    std::unique_lock hold(holdLock_);
                    if (holdFirstPacket_ && !firstPacketHeld_)
                    {
                        firstPacketHeld_ = true;
                        holdChanged_.notify_all();
                        holdChanged_.wait(hold, [this] { return !holdFirstPacket_; });
                    }
                }
                std::lock_guard guard(lock_);
                if (++sinkCalls_ == failAt_)
                    return ENC_E_DISK_FULL;
                Kept kept{packet.size, (packet.flags & AV_PKT_FLAG_KEY) != 0,
                          packet.size > 1 ? packet.data[1] : -1, 0, {}};
                if (keepData_)
                    kept.data.assign(packet.data, packet.data + packet.size);
                size_t size = 0;
                const uint8_t* stats =
                    av_packet_get_side_data(&packet, AV_PKT_DATA_QUALITY_STATS, &size);
                if (stats && size >= 8 + 3 * sizeof(uint64_t))
                {
                    uint64_t errors[3] = {};
                    std::memcpy(errors, stats + 8, sizeof errors);
                    const double mse =
                        double(errors[0] + errors[1] + errors[2]) / (kWidth * kHeight * 3 / 2);
                    kept.psnr = mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : 99;
                }
                kept_.push_back(kept);
                av_packet_unref(&packet);
                return S_OK;
            },
            parameters_, encoder_);
    }

    ~SegmentEncoderTest() override
    {
        encoder_.reset();
        avcodec_parameters_free(&parameters_);
    }

    // A picture that moves with its index, in a buffer that counts itself while referenced;
    // grain costs bits at every quantiser.
    AVFrame* Picture(int index, bool grainy = false)
    {
        AVFrame* frame = av_frame_alloc();
        const int bytes = av_image_get_buffer_size(AV_PIX_FMT_YUV420P, kWidth, kHeight, 1);
        auto* data = static_cast<uint8_t*>(av_malloc(size_t(bytes)));
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                data[y * kWidth + x] = PictureLuma(x, y, index);
        if (grainy)
        {
            std::mt19937 random(static_cast<uint32_t>(index) + 1u);
            std::uniform_int_distribution<int> grain(-24, 24);
            for (int i = 0; i < kWidth * kHeight; ++i)
                data[i] = static_cast<uint8_t>(std::clamp(data[i] + grain(random), 0, 255));
        }
        std::memset(data + kWidth * kHeight, 128, size_t(bytes - kWidth * kHeight));
        frame->buf[0] = av_buffer_create(data, size_t(bytes), &Released, this, 0);
        frame->format = AV_PIX_FMT_YUV420P;
        frame->width = kWidth;
        frame->height = kHeight;
        av_image_fill_arrays(frame->data, frame->linesize, data, AV_PIX_FMT_YUV420P, kWidth,
                             kHeight, 1);
        const int now = ++alive_;
        int seen = mostAlive_.load();
        while (now > seen && !mostAlive_.compare_exchange_weak(seen, now))
        {
        }
        return frame;
    }

    // Hands over `count` pictures, `copies` frames each; the first failure.
    HRESULT SubmitPictures(int from, int count, bool grainy = false, int64_t copies = 1)
    {
        for (int i = from; i < from + count; ++i)
        {
            const HRESULT hr =
                encoder_->Submit(SegmentEncoder::PicturePtr(Picture(i, grainy)), copies);
            if (EncFailed(hr))
                return hr;
        }
        return S_OK;
    }

    std::vector<Kept> KeptPackets()
    {
        std::lock_guard guard(lock_);
        return kept_;
    }

    static void Released(void* opaque, uint8_t* data)
    {
        auto* test = static_cast<SegmentEncoderTest*>(opaque);
        {
            std::lock_guard hold(test->holdLock_);
            --test->alive_;
        }
        test->holdChanged_.notify_all();
        av_free(data);
    }

    // Waits until `done` holds (checked whenever a picture is let go or the first packet
    // waits); false when it does not within a minute.
    template <typename Done> bool WaitFor(Done done)
    {
        std::unique_lock hold(holdLock_);
        return holdChanged_.wait_for(hold, std::chrono::minutes(1), done);
    }

    void LetFirstPacketGo()
    {
        {
            std::lock_guard hold(holdLock_);
            holdFirstPacket_ = false;
        }
        holdChanged_.notify_all();
    }

    std::unique_ptr<SegmentEncoder> encoder_;
    AVCodecParameters* parameters_ = nullptr;
    std::mutex lock_;
    std::vector<Kept> kept_;
    int sinkCalls_ = 0;
    int failAt_ = -1;
    bool keepData_ = false;
    std::mutex holdLock_;
    std::condition_variable holdChanged_;
    bool holdFirstPacket_ = false; // under holdLock_
    bool firstPacketHeld_ = false;
    std::atomic<int> alive_{0};
    std::atomic<int> mostAlive_{0};
};

struct CutCase
{
    const char* name;
    int64_t segmentFrames; // 0: one segment
    int workers;
    size_t pictures; // waiting at most
    int frames;      // handed over
    AVCodecID codec;
    int copies = 1; // frames each picture lasts
    int repeat = 0; // the last picture again at the end
};

void PrintTo(const CutCase& c, std::ostream* out)
{
    *out << c.name;
}

class SegmentEncoderCuts : public SegmentEncoderTest, public testing::WithParamInterface<CutCase>
{
};

TEST_P(SegmentEncoderCuts, EverySegmentBeginsWithAKeyFrameAndTheNumbersRunOn)
{
    const CutCase& c = GetParam();
    ASSERT_EQ(Open(Settings(c.codec), Plan(c.segmentFrames, c.workers, c.pictures)), S_OK);
    ASSERT_EQ(SubmitPictures(0, c.frames, false, c.copies), S_OK);
    ASSERT_EQ(encoder_->Repeat(c.repeat), S_OK);
    ASSERT_EQ(encoder_->Finish(), S_OK);
    EXPECT_EQ(encoder_->Finish(), S_OK) << "a second finish repeats the first";

    const int frames = c.frames * c.copies + c.repeat;
    const std::vector<Kept> packets = KeptPackets();
    ASSERT_EQ(packets.size(), size_t(frames));
    for (int i = 0; i < frames; ++i)
    {
        SCOPED_TRACE("frame " + std::to_string(i));
        const bool segmentStart = c.segmentFrames ? i % c.segmentFrames == 0 : i == 0;
        EXPECT_EQ(packets[size_t(i)].key, segmentStart);
        if (c.codec == AV_CODEC_ID_RV20)
        {
            EXPECT_EQ(packets[size_t(i)].number, i % 256);
        }
    }
    EXPECT_EQ(alive_.load(), 0) << "every picture was let go";
}

INSTANTIATE_TEST_SUITE_P(
    Plans, SegmentEncoderCuts,
    testing::Values(CutCase{"OneSegment", 0, 1, 4, 30, AV_CODEC_ID_RV20},
                    CutCase{"ManyWorkers", 7, 4, 12, 60, AV_CODEC_ID_RV20},
                    CutCase{"MoreWorkersThanSegments", 50, 8, 100, 60, AV_CODEC_ID_RV20},
                    CutCase{"OneWaitingPicture", 3, 3, 1, 20, AV_CODEC_ID_RV20},
                    CutCase{"PastThePictureNumbers", 50, 4, 64, 300, AV_CODEC_ID_RV20},
                    CutCase{"RealVideo10", 6, 3, 10, 25, AV_CODEC_ID_RV10},
                    // Repeats that run over segment boundaries, and the last picture again.
                    CutCase{"RepeatedPictures", 5, 3, 4, 4, AV_CODEC_ID_RV20, 4, 6}),
    [](const testing::TestParamInfo<CutCase>& instance)
    { return std::string(instance.param.name); });

// The luma of each kept packet's picture, decoded as a RealMedia reader gives a RealVideo 2.0
// decoder its frames: one slice each, behind the slice table the container keeps.
std::vector<std::vector<uint8_t>> DecodedLuma(const std::vector<Kept>& packets)
{
    std::vector<std::vector<uint8_t>> pictures;
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_RV20);
    AVCodecContext* decoder = avcodec_alloc_context3(codec);
    static const uint8_t kHeader[8] = {0, 0, 0, 8, 0x20, 0x10, 0x30, 0x01};
    decoder->extradata = static_cast<uint8_t*>(av_mallocz(sizeof kHeader + 64));
    std::memcpy(decoder->extradata, kHeader, sizeof kHeader);
    decoder->extradata_size = sizeof kHeader;
    decoder->width = kWidth;
    decoder->height = kHeight;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    const auto receive = [&]
    {
        while (avcodec_receive_frame(decoder, frame) == 0)
        {
            std::vector<uint8_t> luma(size_t(kWidth * kHeight));
            for (int y = 0; y < kHeight; ++y)
                std::memcpy(&luma[size_t(y * kWidth)], frame->data[0] + y * frame->linesize[0],
                            kWidth);
            pictures.push_back(std::move(luma));
        }
    };
    if (avcodec_open2(decoder, codec, nullptr) == 0)
    {
        for (const Kept& kept : packets)
        {
            static const uint8_t kSliceTable[9] = {0, 1, 0, 0, 0, 0, 0, 0, 0};
            if (av_new_packet(packet, int(sizeof kSliceTable + kept.data.size())) < 0)
                break;
            std::memcpy(packet->data, kSliceTable, sizeof kSliceTable);
            std::memcpy(packet->data + sizeof kSliceTable, kept.data.data(), kept.data.size());
            avcodec_send_packet(decoder, packet);
            av_packet_unref(packet);
            receive();
        }
        avcodec_send_packet(decoder, nullptr);
        receive();
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&decoder);
    return pictures;
}

// How far a decoded luma plane is from the test picture of the given index, on average.
double Distance(const std::vector<uint8_t>& luma, int index)
{
    double sum = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            sum += std::abs(int(luma[size_t(y * kWidth + x)]) - int(PictureLuma(x, y, index)));
    return sum / double(kWidth * kHeight);
}

// When the stream ends, workers with nothing to do take over frames still waiting in a segment
// in work: each piece begins with a key frame and is no shorter than the plan allows, and the
// stream keeps every picture in its place and its numbering. The first packet is held in the
// sink, so the segment's own worker stops after one picture while the rest wait.
TEST_F(SegmentEncoderTest, IdleWorkersShareTheLastSegmentAtTheEnd)
{
    constexpr int kFrames = 120;
    constexpr int kShortest = 10;
    keepData_ = true;
    holdFirstPacket_ = true;
    SegmentPlan plan = Plan(kFrames, 4, kFrames);
    plan.shortestSplit = kShortest;
    ASSERT_EQ(Open(Settings(), plan), S_OK);
    ASSERT_EQ(SubmitPictures(0, kFrames), S_OK);
    ASSERT_TRUE(WaitFor([this] { return firstPacketHeld_; }));
    HRESULT finished = E_FAIL;
    std::thread finishing([&] { finished = encoder_->Finish(); });
    // Unless others take over, no picture is let go before the first packet is written. Left
    // at the end: fewer than two pieces' worth waiting, the held worker's picture and what its
    // encoder keeps, and the last picture handed over.
    const bool shared = WaitFor([this] { return alive_.load() <= 2 * kShortest + 6; });
    LetFirstPacketGo();
    finishing.join();
    ASSERT_TRUE(shared) << alive_.load() << " pictures still held";
    ASSERT_EQ(finished, S_OK);

    const std::vector<Kept> packets = KeptPackets();
    ASSERT_EQ(packets.size(), size_t(kFrames));
    std::vector<int> keys;
    for (int i = 0; i < kFrames; ++i)
    {
        EXPECT_EQ(packets[size_t(i)].number, i) << "frame " << i;
        if (packets[size_t(i)].key)
            keys.push_back(i);
    }
    ASSERT_GE(keys.size(), 2u) << "no piece was taken over";
    EXPECT_EQ(keys.front(), 0);
    keys.push_back(kFrames);
    for (size_t k = 1; k < keys.size(); ++k)
    {
        EXPECT_GE(keys[k] - keys[k - 1], kShortest) << "piece from frame " << keys[k - 1];
    }

    const std::vector<std::vector<uint8_t>> decoded = DecodedLuma(packets);
    ASSERT_EQ(decoded.size(), size_t(kFrames));
    for (int i = 0; i < kFrames; ++i)
    {
        const double own = Distance(decoded[size_t(i)], i);
        EXPECT_LT(own, Distance(decoded[size_t(i)], i + 1)) << "picture " << i;
        if (i > 0)
        {
            EXPECT_LT(own, Distance(decoded[size_t(i)], i - 1)) << "picture " << i;
        }
    }
    encoder_.reset();
    EXPECT_EQ(alive_.load(), 0);
}

// The caller runs far ahead of the encoders: it waits while the budget is spent, so no more
// pictures are held than the budget and what each worker has in hand (the picture it encodes
// and the encoder's own few references).
TEST_F(SegmentEncoderTest, WaitingPicturesStayWithinTheBudget)
{
    constexpr int kWorkers = 2;
    constexpr size_t kBudget = 3;
    ASSERT_EQ(Open(Settings(), Plan(5, kWorkers, kBudget)), S_OK);
    ASSERT_EQ(SubmitPictures(0, 80), S_OK);
    ASSERT_EQ(encoder_->Finish(), S_OK);
    EXPECT_EQ(KeptPackets().size(), 80u);
    EXPECT_LE(mostAlive_.load(), int(kBudget) + kWorkers * 4);
    EXPECT_EQ(alive_.load(), 0);
}

// The sink fails on its eighth packet, as a full disk does: the failure comes back from the
// calls that follow, no packet reaches the sink after it, and the workers end.
TEST_F(SegmentEncoderTest, ASinkFailureStopsTheEncoding)
{
    failAt_ = 8;
    ASSERT_EQ(Open(Settings(), Plan(5, 3, 6)), S_OK);
    HRESULT submitted = S_OK;
    int next = 0;
    // Sooner or later a hand-over meets the failure; the last one at the latest.
    while (EncSucceeded(submitted) && next < 400)
    {
        submitted = SubmitPictures(next, 1);
        ++next;
    }
    const HRESULT finished = encoder_->Finish();
    EXPECT_EQ(finished, ENC_E_DISK_FULL);
    EXPECT_TRUE(submitted == ENC_E_DISK_FULL || next == 400);
    EXPECT_EQ(KeptPackets().size(), 7u);
    EXPECT_EQ(encoder_->Submit(SegmentEncoder::PicturePtr(Picture(999)), 1), ENC_E_DISK_FULL);
    EXPECT_EQ(encoder_->Repeat(3), ENC_E_DISK_FULL);
    encoder_.reset();
    EXPECT_EQ(alive_.load(), 0);
}

// What was handed over is dropped when the job gives up; finishing then ends the threads at
// once and reports the reason.
TEST_F(SegmentEncoderTest, AbandonDropsWhatWaits)
{
    ASSERT_EQ(Open(Settings(), Plan(10, 2, 40)), S_OK);
    ASSERT_EQ(SubmitPictures(0, 40), S_OK);
    encoder_->Abandon(ENC_E_WRITE_FAULT);
    EXPECT_EQ(encoder_->Finish(), ENC_E_WRITE_FAULT);
    EXPECT_LT(KeptPackets().size(), 40u + 1);
    EXPECT_EQ(alive_.load(), 0);
}

struct PacketLimitCase
{
    const char* name;
    // The muxer's limit, from the largest and the smallest key frame a run without one made.
    int (*limit)(int largest, int smallestKey);
    HRESULT result;
};

void PrintTo(const PacketLimitCase& c, std::ostream* out)
{
    *out << c.name;
}

class SegmentEncoderPacketLimit : public SegmentEncoderTest,
                                  public testing::WithParamInterface<PacketLimitCase>
{
};

// Every frame is one packet within the muxer's limit: one that does not fit is coded again as a
// blocky copy, and one that does not fit even so fails the stream; none is left out, since
// the muxer would then show every later picture a frame early.
TEST_P(SegmentEncoderPacketLimit, EveryFrameIsOnePacketWithinTheLimitOrTheStreamFails)
{
    constexpr int kFrames = 30;
    int largest = 0;
    int smallestKey = INT_MAX;
    ASSERT_EQ(Open(Settings(), Plan(10, 2, 8)), S_OK);
    ASSERT_EQ(SubmitPictures(0, kFrames, true), S_OK);
    ASSERT_EQ(encoder_->Finish(), S_OK);
    for (const Kept& kept : KeptPackets())
    {
        largest = std::max(largest, kept.size);
        if (kept.key)
            smallestKey = std::min(smallestKey, kept.size);
    }
    ASSERT_EQ(KeptPackets().size(), size_t(kFrames));
    encoder_.reset();
    avcodec_parameters_free(&parameters_);
    kept_.clear();

    const PacketLimitCase& c = GetParam();
    VideoEncoderSettings settings = Settings();
    settings.maxPacketBytes = c.limit(largest, smallestKey);
    ASSERT_EQ(Open(settings, Plan(10, 2, 8)), S_OK);
    HRESULT result = SubmitPictures(0, kFrames, true);
    const HRESULT finished = encoder_->Finish();
    if (EncSucceeded(result))
        result = finished;
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(finished, c.result) << "the failure is the stream's";
    const std::vector<Kept> kept = KeptPackets();
    for (const Kept& packet : kept)
        EXPECT_LE(packet.size, settings.maxPacketBytes);
    if (EncSucceeded(c.result))
    {
        EXPECT_EQ(kept.size(), size_t(kFrames));
    }
    encoder_.reset();
    EXPECT_EQ(alive_.load(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Limits, SegmentEncoderPacketLimit,
    testing::Values(
        PacketLimitCase{"EveryPacketFits", [](int largest, int) { return largest; }, S_OK},
        // Grainy key frames outgrow it; their blocky copies fit.
        PacketLimitCase{"KeyFramesCodedAgain", [](int, int smallestKey) { return smallestKey - 1; },
                        S_OK},
        PacketLimitCase{"NothingFits", [](int, int) { return 8; }, ENC_E_FRAME_TOO_LARGE}),
    [](const testing::TestParamInfo<PacketLimitCase>& instance)
    { return std::string(instance.param.name); });

struct AverageCase
{
    int64_t segmentFrames;
    int64_t bitRate;
    double tolerance; // of the average
};

class SegmentEncoderAverage : public SegmentEncoderTest,
                              public testing::WithParamInterface<AverageCase>
{
};

// A fresh encoder spends beyond its share while its rate control finds the picture, the more
// so the shorter its segment; over many segments that adds up (by half and more for segments
// of five frames). Each next segment is given less by what the finished ones took beyond
// theirs, so the stream keeps its average.
TEST_P(SegmentEncoderAverage, TheStreamKeepsTheAverageAcrossSegments)
{
    const AverageCase& c = GetParam();
    VideoEncoderSettings settings = Settings();
    settings.bitRate = c.bitRate;
    ASSERT_EQ(Open(settings, Plan(c.segmentFrames, 2, 20)), S_OK);
    ASSERT_EQ(SubmitPictures(0, 250, true), S_OK);
    ASSERT_EQ(encoder_->Finish(), S_OK);
    int64_t bytes = 0;
    for (const Kept& packet : KeptPackets())
        bytes += packet.size;
    const double rate = double(bytes) * 8.0 / (250 / 25.0);
    EXPECT_NEAR(rate, double(c.bitRate), double(c.bitRate) * c.tolerance);
}

INSTANTIATE_TEST_SUITE_P(Rates, SegmentEncoderAverage,
                         testing::Values(AverageCase{5, 200000, 0.08},
                                         AverageCase{10, 300000, 0.03}),
                         [](const testing::TestParamInfo<AverageCase>& instance)
                         {
                             return "Segments" + std::to_string(instance.param.segmentFrames) +
                                    "At" + std::to_string(instance.param.bitRate / 1000) + "K";
                         });

// A fresh encoder would start fine and spend its buffer on a segment's first frames: a burst of
// sharp pictures at every segment start. Once the stream has settled, a segment's first frames
// look like the rest.
TEST_F(SegmentEncoderTest, SegmentStartsLookLikeTheRest)
{
    VideoEncoderSettings settings = Settings();
    settings.flags |= AV_CODEC_FLAG_PSNR;
    constexpr int kSegment = 40;
    ASSERT_EQ(Open(settings, Plan(kSegment, 2, 4)), S_OK);
    ASSERT_EQ(SubmitPictures(0, 12 * kSegment, true), S_OK);
    ASSERT_EQ(encoder_->Finish(), S_OK);
    const std::vector<Kept> packets = KeptPackets();
    ASSERT_EQ(packets.size(), size_t(12 * kSegment));
    double start = 0;
    double rest = 0;
    int segments = 0;
    for (int first = 4 * kSegment; first < 12 * kSegment; first += kSegment)
    {
        for (int i = 0; i < 5; ++i)
            start += packets[size_t(first + i)].psnr / 5;
        for (int i = kSegment / 2; i < kSegment; ++i)
            rest += packets[size_t(first + i)].psnr / (kSegment / 2);
        ++segments;
    }
    EXPECT_LT(start / segments - rest / segments, 1.5)
        << "first frames " << start / segments << " dB, the rest " << rest / segments << " dB";
}

// Grain at a rate far below what the coarsest quantiser gives: the first frames of the segments
// end at the coarsest quantiser (their buffer check goes there for intra frames too), and the
// next segments start from there without passing it, which the rate control would not survive.
TEST_F(SegmentEncoderTest, SegmentsStartWithinTheQuantiserRange)
{
    VideoEncoderSettings settings = Settings();
    settings.bitRate = 2000;
    ASSERT_EQ(Open(settings, Plan(4, 2, 8)), S_OK);
    ASSERT_EQ(SubmitPictures(0, 60, true), S_OK);
    ASSERT_EQ(encoder_->Finish(), S_OK);
    EXPECT_EQ(KeptPackets().size(), 60u);
}

struct PlanCase
{
    const char* name;
    size_t pictureBytes;
    int64_t keyFrameDistance;
    unsigned cores;
};

void PrintTo(const PlanCase& c, std::ostream* out)
{
    *out << c.name;
}

class SegmentPlans : public testing::TestWithParam<PlanCase>
{
};

// Whatever the picture size and the cores: the waiting pictures stay within 384 MiB, enough
// of them wait to keep every worker busy, segments share each key-frame distance evenly, and
// one core encodes the stream as one segment.
TEST_P(SegmentPlans, TheBudgetHoldsAndTheSegmentsFitTheKeyFrames)
{
    const PlanCase& c = GetParam();
    const SegmentPlan plan = PlanSegments(c.pictureBytes, c.keyFrameDistance, 25.0, c.cores);
    EXPECT_LE(plan.budgetBytes, size_t(384) << 20);
    EXPECT_GE(plan.budgetBytes, c.pictureBytes);
    EXPECT_GE(plan.workers, 1);
    EXPECT_LE(plan.workers, int(std::max(c.cores, 1u)));
    // At the end, idle workers take over pieces of half a second and more.
    EXPECT_EQ(plan.shortestSplit, plan.workers > 1 ? 13 : 0);
    if (c.cores <= 1)
    {
        EXPECT_EQ(plan.segmentFrames, 0);
        EXPECT_EQ(plan.workers, 1);
        return;
    }
    if (plan.segmentFrames == 0)
    {
        // Segments of less than half a second cost more in key frames than they save.
        EXPECT_EQ(plan.workers, 1);
        EXPECT_GT(c.pictureBytes * 12 * 3 / 2, size_t(384) << 20);
        return;
    }
    EXPECT_GE(plan.segmentFrames, std::min<int64_t>(c.keyFrameDistance, 12));
    EXPECT_LE(plan.segmentFrames, std::min<int64_t>(c.keyFrameDistance, 100));
    const int64_t pieces = (c.keyFrameDistance + plan.segmentFrames - 1) / plan.segmentFrames;
    EXPECT_LT(pieces * plan.segmentFrames - c.keyFrameDistance, pieces);
    EXPECT_GE(plan.budgetBytes / c.pictureBytes,
              size_t((plan.workers + 1) * plan.segmentFrames / 2));
}

INSTANTIATE_TEST_SUITE_P(Sizes, SegmentPlans,
                         testing::Values(PlanCase{"Qvga8Cores", 320 * 240 * 3 / 2, 250, 8},
                                         PlanCase{"Wide360p8Cores", 640 * 360 * 3 / 2, 250, 8},
                                         PlanCase{"FullHd8Cores", 1920 * 1080 * 3 / 2, 250, 8},
                                         PlanCase{"Uhd8Cores", 3840 * 2160 * 3 / 2, 250, 8},
                                         PlanCase{"Largest8Cores", 4096 * 4096 * 3 / 2, 250, 8},
                                         PlanCase{"ShortKeyFrameDistance", 640 * 360 * 3 / 2, 12,
                                                  8},
                                         PlanCase{"TwoCores", 640 * 360 * 3 / 2, 250, 2},
                                         PlanCase{"SixtyFourCores", 1920 * 1080 * 3 / 2, 250, 64},
                                         PlanCase{"OneCore", 1920 * 1080 * 3 / 2, 250, 1}),
                         [](const testing::TestParamInfo<PlanCase>& instance)
                         { return std::string(instance.param.name); });

} // namespace
