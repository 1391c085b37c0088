/*
 * Checks the stereo downmix against a table of layouts, where each channel has a placement giving
 * its left and right share. The expected output is that share times a common scale, which keeps
 * the fuller side from going past full scale. The helpers pack signed 16-bit samples into
 * host-order bytes, run CStereoDownmix::Mix over whole frames and unpack the interleaved
 * left-right result. A parameterised suite tests one channel at a time and all channels at full
 * scale for every layout. A separate test checks stepping from frame to frame and reading from an
 * odd address.
 */
#include "realmedia_plugin/StereoDownmix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{
std::vector<uint8_t> Frames(const std::vector<int16_t>& samples)
{
    // Two bytes per sample, copied in host byte order.
    std::vector<uint8_t> bytes(samples.size() * 2);
    std::memcpy(bytes.data(), samples.data(), bytes.size());
    return bytes;
}

std::vector<int16_t> Mix(const CStereoDownmix& mix, const std::vector<int16_t>& samples)
{
    // Integer division: samples past the last whole frame are not mixed, and each output frame is
    // two 16-bit samples, four bytes.
    const size_t frames = samples.size() / size_t(mix.Channels());
    std::vector<uint8_t> out(frames * 4);
    mix.Mix(Frames(samples).data(), frames, out.data());
    std::vector<int16_t> stereo(frames * 2);
    std::memcpy(stereo.data(), out.data(), out.size());
    return stereo;
}

// Where each channel of a layout is heard: its share of the left and the right side before
// the whole mix is scaled down so that nothing clips.
struct Placement
{
    double left;
    double right;
};

// About 0.7071, the square root of one half, used for the centre and surround shares.
constexpr double kHalf = 0.70710678118654752;
const Placement kFrontLeft{1, 0};
const Placement kFrontRight{0, 1};
const Placement kCentre{kHalf, kHalf};
const Placement kEffects{0, 0};
const Placement kSurroundLeft{kHalf, 0};
const Placement kSurroundRight{0, kHalf};
const Placement kBackCentre{0.5, 0.5};

struct LayoutCase
{
    const char* name;
    std::vector<Placement> channels;
};

class StereoDownmixTest : public testing::TestWithParam<LayoutCase>
{
protected:
    static double Scale(const LayoutCase& c)
    {
        double left = 0;
        double right = 0;
        for (const Placement& p : c.channels)
        {
            left += p.left;
            right += p.right;
        }
        // The floor of 1.0 means a layout whose sides sum to at most one is never raised.
        // TwoPointOne sums to 1 per side and gets scale 1, FivePointOne sums to 1 + 2 × 0.7071 ≈
        // 2.414 and gets about 0.414, and the nine-channel case gets 1/9.
        return 1.0 / std::max({left, right, 1.0});
    }
};

// One channel at a time carries a level: it must come out on its side at its share.
TEST_P(StereoDownmixTest, EachChannelIsHeardWhereItBelongs)
{
    const LayoutCase& c = GetParam();
    const int channels = int(c.channels.size());
    const CStereoDownmix mix(channels);
    ASSERT_EQ(mix.Channels(), channels);
    const double scale = Scale(c);
    for (int channel = 0; channel < channels; ++channel)
    {
        SCOPED_TRACE("channel " + std::to_string(channel));
        // A positive level and the most negative 16-bit value, which has no positive counterpart;
        // the one-unit tolerance allows for rounding. With FivePointOne, 20000 on front left
        // expects about 8284 on the left and 0 on the right.
        for (int16_t level : {int16_t(20000), int16_t(-32768)})
        {
            std::vector<int16_t> frame(size_t(channels), 0);
            frame[size_t(channel)] = level;
            const std::vector<int16_t> out = Mix(mix, frame);
            EXPECT_NEAR(out[0], level * c.channels[size_t(channel)].left * scale, 1.0);
            EXPECT_NEAR(out[1], level * c.channels[size_t(channel)].right * scale, 1.0);
        }
    }
}

// The same full-scale signal on every channel is mixed to itself on a side that takes every
// channel at full share, and never beyond what 16 bits hold.
TEST_P(StereoDownmixTest, FullScaleOnEveryChannelDoesNotClip)
{
    const LayoutCase& c = GetParam();
    const CStereoDownmix mix(int(c.channels.size()));
    double left = 0;
    for (const Placement& p : c.channels)
        left += p.left;
    for (int16_t level : {int16_t(32767), int16_t(-32768)})
    {
        const std::vector<int16_t> out = Mix(mix, std::vector<int16_t>(c.channels.size(), level));
        // left × scale is 1 for every layout listed, since each side sums to at least one and the
        // two sides are equal, so the output should equal the input level.
        EXPECT_NEAR(out[0], level * left * Scale(c), 1.0);
        EXPECT_EQ(out[0], out[1]) << "every layout here is symmetric";
    }
}

// The name lambda gives each instance its layout name in test output; the 9- and 64-channel
// layouts give every channel full share on both sides.
INSTANTIATE_TEST_SUITE_P(
    Layouts, StereoDownmixTest,
    testing::Values(
        LayoutCase{"TwoPointOne", {kFrontLeft, kFrontRight, kEffects}},
        LayoutCase{"FourPointZero", {kFrontLeft, kFrontRight, kCentre, kBackCentre}},
        LayoutCase{"FivePointZero",
                   {kFrontLeft, kFrontRight, kCentre, kSurroundLeft, kSurroundRight}},
        LayoutCase{"FivePointOne",
                   {kFrontLeft, kFrontRight, kCentre, kEffects, kSurroundLeft, kSurroundRight}},
        LayoutCase{"SixPointOne",
                   {kFrontLeft, kFrontRight, kCentre, kEffects, kBackCentre, kSurroundLeft,
                    kSurroundRight}},
        LayoutCase{"SevenPointOne",
                   {kFrontLeft, kFrontRight, kCentre, kEffects, kSurroundLeft, kSurroundRight,
                    kSurroundLeft, kSurroundRight}},
        LayoutCase{"NineWithoutAKnownOrder", std::vector<Placement>(9, Placement{1, 1})},
        LayoutCase{"SixtyFourWithoutAKnownOrder", std::vector<Placement>(64, Placement{1, 1})}),
    [](const testing::TestParamInfo<LayoutCase>& instance)
    { return std::string(instance.param.name); });

TEST(StereoDownmixFramesTest, FramesFollowEachOtherAndUnalignedInputIsRead)
{
    const CStereoDownmix mix(3);
    // One leading byte puts the input at an odd address, so the samples cannot be read as aligned
    // 16-bit words; two frames of three channels follow it.
    std::vector<uint8_t> bytes(1 + 3 * 2 * 2);
    const std::vector<uint8_t> frames = Frames({100, -200, 9000, -300, 400, -9000});
    std::memcpy(bytes.data() + 1, frames.data(), frames.size());
    std::vector<uint8_t> out(2 * 4);
    mix.Mix(bytes.data() + 1, 2, out.data());
    std::vector<int16_t> stereo(4);
    std::memcpy(stereo.data(), out.data(), out.size());
    // The third channel (9000, then -9000) has no share in a three-channel mix, and the first two
    // pass at scale 1, as in the TwoPointOne case.
    EXPECT_EQ(stereo, (std::vector<int16_t>{100, -200, -300, 400}));
}
} // namespace
