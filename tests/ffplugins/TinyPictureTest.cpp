// Pictures too small for the scaler's vector code to stay inside them (a few pixels, odd
// sizes, one-pixel rows and columns) through the transform's picture converter and through
// the whole decoder -> transform chain. The suite runs once more under valgrind (see
// CMakeLists.txt), which sees the scaler's reads and writes inside FFmpeg where the address
// sanitizer cannot.
#include "tests/ffplugins/FFTestHarness.h"
#include "plugins/media/VideoConverter.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace fftest;

namespace
{
struct Yuv
{
    int y, u, v;
};

Yuv YuvOf(uint32_t rgb)
{
    uint8_t y, u, v;
    RgbToYuv(rgb, y, u, v);
    return {y, u, v};
}

// A packed I420 picture of one colour in a heap block of exactly its size, so that a read
// past the picture is a read past the block.
std::vector<uint8_t> SolidPicture(int width, int height, Yuv colour)
{
    const size_t luma = size_t(width) * height;
    const size_t chroma = size_t((width + 1) / 2) * ((height + 1) / 2);
    std::vector<uint8_t> picture(luma + 2 * chroma);
    std::fill_n(picture.begin(), luma, uint8_t(colour.y));
    std::fill_n(picture.begin() + luma, chroma, uint8_t(colour.u));
    std::fill_n(picture.begin() + luma + chroma, chroma, uint8_t(colour.v));
    return picture;
}

// The samples of one plane of a packed I420 picture that lie inside or outside a rectangle
// of luma pixels, compared with a value: the first one that differs by more than the
// tolerance, as "plane (x, y) = value", or empty.
std::string FirstMismatch(const uint8_t* picture, int width, int height, int left, int top,
                          int right, int bottom, bool inside, Yuv expected, int tolerance)
{
    const int chromaWidth = (width + 1) / 2;
    const int chromaHeight = (height + 1) / 2;
    const uint8_t* planes[3] = {picture, picture + width * height,
                                picture + width * height + chromaWidth * chromaHeight};
    const int widths[3] = {width, chromaWidth, chromaWidth};
    const int heights[3] = {height, chromaHeight, chromaHeight};
    const int values[3] = {expected.y, expected.u, expected.v};
    for (int plane = 0; plane < 3; ++plane)
    {
        const int shift = plane ? 1 : 0;
        for (int y = 0; y < heights[plane]; ++y)
            for (int x = 0; x < widths[plane]; ++x)
            {
                const bool in = x >= (left >> shift) && x < (right >> shift) &&
                                y >= (top >> shift) && y < (bottom >> shift);
                if (in != inside)
                    continue;
                const int value = planes[plane][y * widths[plane] + x];
                if (std::abs(value - values[plane]) > tolerance)
                    return "plane " + std::to_string(plane) + " (" + std::to_string(x) + ", " +
                           std::to_string(y) + ") = " + std::to_string(value);
            }
    }
    return {};
}

struct ConverterCase
{
    const char* name;
    int inWidth, inHeight;
    int wantWidth, wantHeight; // 0: keep the input's
    bool keepAspect;
    int outWidth, outHeight;
};

void PrintTo(const ConverterCase& c, std::ostream* out)
{
    *out << c.name;
}

class TinyConverterTest : public testing::TestWithParam<ConverterCase>
{
};

// The picture keeps its colour, the padding keeps the pad colour to the last sample, and
// nothing is written outside the output (valgrind's part).
TEST_P(TinyConverterTest, ConvertsWithoutTouchingMemoryOutsideThePictures)
{
    const ConverterCase& c = GetParam();
    const uint32_t padColour = 0x10E020;
    const Yuv colour = YuvOf(kSolidColour);
    const Yuv pad = YuvOf(padColour);
    const VideoGeometry geometry = PlanVideoGeometry(c.inWidth, c.inHeight, AVRational{0, 0},
                                                     c.wantWidth, c.wantHeight, c.keepAspect);
    ASSERT_EQ(geometry.outWidth, c.outWidth);
    ASSERT_EQ(geometry.outHeight, c.outHeight);

    CVideoConverter converter;
    ASSERT_TRUE(converter.Configure(c.inWidth, c.inHeight, geometry, padColour));
    ASSERT_FALSE(converter.PassThrough());
    ASSERT_EQ(converter.OutputSize(), c.outWidth * c.outHeight * 3 / 2);
    std::vector<uint8_t> input = SolidPicture(c.inWidth, c.inHeight, colour);
    ASSERT_EQ(int64_t(input.size()), converter.InputSize());

    const int right = geometry.picX + geometry.picWidth;
    const int bottom = geometry.picY + geometry.picHeight;
    // Twice: the second picture goes into the buffer the first one left.
    for (int round = 0; round < 2; ++round)
    {
        const uint8_t* output = converter.Convert(input.data());
        ASSERT_NE(output, nullptr);
        EXPECT_EQ(FirstMismatch(output, c.outWidth, c.outHeight, geometry.picX, geometry.picY,
                                right, bottom, true, colour, 3),
                  "")
            << "picture, round " << round;
        EXPECT_EQ(FirstMismatch(output, c.outWidth, c.outHeight, geometry.picX, geometry.picY,
                                right, bottom, false, pad, 0),
                  "")
            << "padding, round " << round;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, TinyConverterTest,
    testing::Values(ConverterCase{"OnePixel", 1, 1, 0, 0, false, 2, 2},
                    ConverterCase{"OnePixelRow", 3, 1, 0, 0, false, 4, 2},
                    ConverterCase{"OnePixelColumn", 1, 7, 0, 0, false, 2, 8},
                    ConverterCase{"Odd7x5", 7, 5, 0, 0, false, 8, 6},
                    ConverterCase{"OddToOddWanted", 7, 5, 9, 3, false, 10, 4},
                    ConverterCase{"TwoByTwoStretched", 2, 2, 6, 4, false, 6, 4},
                    ConverterCase{"PillarBoxed", 5, 7, 16, 16, true, 16, 16},
                    ConverterCase{"LetterBoxed", 17, 9, 16, 16, true, 16, 16},
                    ConverterCase{"DownToTwoByTwo", 17, 9, 2, 2, false, 2, 2},
                    ConverterCase{"OnePixelBlownUp", 1, 1, 64, 48, false, 64, 48}),
    [](const testing::TestParamInfo<ConverterCase>& instance)
    { return std::string(instance.param.name); });

struct FileCase
{
    const char* name;
    int width, height;
    const char* pixelFormat; // the file's; anything but yuv420p goes through the decoder's scaler
    int outWidth, outHeight;
};

void PrintTo(const FileCase& c, std::ostream* out)
{
    *out << c.name;
}

class TinyFileTest : public testing::TestWithParam<FileCase>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Media::Get().Ready()) << "the ffmpeg program does not run";
    }

    CChain m_chain;
};

// Decoded, converted to I420 by the decoder where the file holds another format, and brought
// to an even size by the transform: every picture arrives whole and in the file's colour.
TEST_P(TinyFileTest, ConvertsThroughTheWholeChain)
{
    const FileCase& c = GetParam();
    const std::string file = "solid_" + std::to_string(c.width) + "x" + std::to_string(c.height) +
                             "_" + c.pixelFormat + ".avi";
    MediaFileInfo info = MakeInfo(Media::Get() / file);
    ASSERT_EQ(m_chain.Build(info), 0);
    m_chain.Run();
    ASSERT_TRUE(m_chain.WaitForEnd()) << "the stream did not end";
    EXPECT_TRUE(m_chain.m_graph.Calls().empty()) << "no failure reported";

    std::lock_guard lock(m_chain.m_sink.m_mutex);
    const MMBitmapInfoHeader& format = m_chain.m_sink.m_videoPin.m_video;
    EXPECT_EQ(format.width, c.outWidth);
    EXPECT_EQ(format.height, c.outHeight);
    ASSERT_EQ(m_chain.m_sink.m_videoSamples.size(), 5u);
    for (const ReceivedSample& sample : m_chain.m_sink.m_videoSamples)
        EXPECT_EQ(sample.size, c.outWidth * c.outHeight * 3 / 2);
    const std::vector<uint8_t>& picture = m_chain.m_sink.m_firstPicture;
    ASSERT_EQ(picture.size(), size_t(c.outWidth * c.outHeight * 3 / 2));
    EXPECT_EQ(FirstMismatch(picture.data(), c.outWidth, c.outHeight, 0, 0, c.outWidth, c.outHeight,
                            true, YuvOf(kSolidColour), 6),
              "");
}

INSTANTIATE_TEST_SUITE_P(Files, TinyFileTest,
                         testing::Values(FileCase{"OnePixelI420", 1, 1, "yuv420p", 2, 2},
                                         FileCase{"OnePixelRgb", 1, 1, "bgr0", 2, 2},
                                         FileCase{"OnePixelRowRgb", 3, 1, "bgr0", 4, 2},
                                         FileCase{"OnePixelColumnI420", 1, 7, "yuv420p", 2, 8},
                                         FileCase{"Odd7x5I420", 7, 5, "yuv420p", 8, 6},
                                         FileCase{"Odd7x5Rgb", 7, 5, "bgr0", 8, 6},
                                         FileCase{"Odd17x9Rgb", 17, 9, "rgb24", 18, 10}),
                         [](const testing::TestParamInfo<FileCase>& instance)
                         { return std::string(instance.param.name); });
} // namespace
