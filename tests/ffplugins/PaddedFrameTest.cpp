// The padded frames every plug-in that scales works on: rows aligned and a whole block of
// room after the last row of each plane, for the scaler's vector reads and stores; the frame
// kept while its size and format stay; packed I420 pictures copied in row by row.
#include "plugins/picture/PaddedFrame.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

extern "C"
{
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

namespace
{
// The scaler's vector code reads and stores this many bytes at a time at the most.
constexpr size_t kBlock = 64;

struct PlaneShape
{
    int rowBytes;
    int rows;
};

std::vector<PlaneShape> Planes(AVPixelFormat format, int width, int height)
{
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    int lines[4] = {};
    av_image_fill_linesizes(lines, format, width);
    std::vector<PlaneShape> planes;
    for (int plane = 0; plane < av_pix_fmt_count_planes(format); ++plane)
    {
        const bool chroma = plane == 1 || plane == 2;
        const int rows = chroma ? -((-height) >> desc->log2_chroma_h) : height;
        planes.push_back({lines[plane], rows});
    }
    return planes;
}

// The buffer of the frame that holds the plane's first byte, or null.
const AVBufferRef* BufferOf(const AVFrame& frame, const uint8_t* data)
{
    for (const AVBufferRef* buffer : frame.buf)
    {
        if (buffer && data >= buffer->data && data < buffer->data + buffer->size)
            return buffer;
    }
    return nullptr;
}

struct FrameCase
{
    int width;
    int height;
    AVPixelFormat format;
};

std::string Name(const FrameCase& c)
{
    return std::to_string(c.width) + "x" + std::to_string(c.height) + "_" +
           av_get_pix_fmt_name(c.format);
}

void PrintTo(const FrameCase& c, std::ostream* out)
{
    *out << Name(c);
}

class PaddedFrameTest : public testing::TestWithParam<FrameCase>
{
};

TEST_P(PaddedFrameTest, LeavesRoomForWholeBlocksPastEveryRowAndIsZero)
{
    const FrameCase& c = GetParam();
    FramePtr frame;
    ASSERT_TRUE(PreparePaddedFrame(frame, c.width, c.height, c.format));
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->width, c.width);
    EXPECT_EQ(frame->height, c.height);
    EXPECT_EQ(frame->format, c.format);

    const std::vector<PlaneShape> planes = Planes(c.format, c.width, c.height);
    for (size_t plane = 0; plane < planes.size(); ++plane)
    {
        SCOPED_TRACE("plane " + std::to_string(plane));
        const uint8_t* data = frame->data[plane];
        const int line = frame->linesize[plane];
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(data) % 16, 0u);
        EXPECT_EQ(line % 16, 0);
        EXPECT_GE(line, planes[plane].rowBytes);
        const AVBufferRef* buffer = BufferOf(*frame, data);
        ASSERT_NE(buffer, nullptr);
        // A block read or stored at the end of the last row stays inside the buffer.
        const size_t lastRowEnd = size_t(data - buffer->data) +
                                  size_t(line) * size_t(planes[plane].rows - 1) +
                                  size_t(planes[plane].rowBytes);
        EXPECT_LE(lastRowEnd + kBlock, size_t(buffer->size));
    }
    for (const AVBufferRef* buffer : frame->buf)
    {
        if (!buffer)
            continue;
        const std::vector<uint8_t> zeros(buffer->size, 0);
        EXPECT_EQ(std::memcmp(buffer->data, zeros.data(), zeros.size()), 0)
            << "what the scaler reads past a row is defined";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, PaddedFrameTest,
    testing::Values(FrameCase{1, 1, AV_PIX_FMT_YUV420P}, FrameCase{3, 1, AV_PIX_FMT_YUV420P},
                    FrameCase{1, 7, AV_PIX_FMT_YUV420P}, FrameCase{7, 5, AV_PIX_FMT_YUV420P},
                    FrameCase{640, 360, AV_PIX_FMT_YUV420P}, FrameCase{1, 1, AV_PIX_FMT_BGRA},
                    FrameCase{5, 3, AV_PIX_FMT_BGRA}, FrameCase{7, 2, AV_PIX_FMT_RGB24},
                    FrameCase{9, 4, AV_PIX_FMT_RGB565LE}, FrameCase{640, 360, AV_PIX_FMT_BGRA}),
    [](const testing::TestParamInfo<FrameCase>& instance) { return Name(instance.param); });

// A frame of the size and format asked for is kept with its pixels; any other is made anew.
TEST(PaddedFrameReuseTest, KeepsAFrameOfTheSameSizeAndFormatOnly)
{
    struct Case
    {
        const char* name;
        int width;
        int height;
        AVPixelFormat format;
        bool kept;
    };
    const Case cases[] = {
        {"same", 8, 6, AV_PIX_FMT_YUV420P, true},
        {"wider", 10, 6, AV_PIX_FMT_YUV420P, false},
        {"taller", 8, 8, AV_PIX_FMT_YUV420P, false},
        {"other format", 8, 6, AV_PIX_FMT_BGRA, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        FramePtr frame;
        ASSERT_TRUE(PreparePaddedFrame(frame, 8, 6, AV_PIX_FMT_YUV420P));
        const AVFrame* before = frame.get();
        frame->data[0][0] = 0x5A;
        ASSERT_TRUE(PreparePaddedFrame(frame, c.width, c.height, c.format));
        EXPECT_EQ(frame.get() == before, c.kept);
        EXPECT_EQ(frame->data[0][0], c.kept ? 0x5A : 0);
        EXPECT_EQ(frame->width, c.width);
        EXPECT_EQ(frame->format, c.format);
    }
}

TEST(PaddedFrameReuseTest, RefusesASizeWithoutArea)
{
    for (const auto& [width, height] : {std::pair{0, 4}, std::pair{4, 0}, std::pair{-2, 3}})
    {
        FramePtr frame;
        EXPECT_FALSE(PreparePaddedFrame(frame, width, height, AV_PIX_FMT_YUV420P));
        EXPECT_FALSE(CopyPackedI420(frame, reinterpret_cast<const uint8_t*>("x"), width, height));
    }
    FramePtr frame;
    EXPECT_FALSE(CopyPackedI420(frame, nullptr, 4, 4));
}

// Each row of each plane lands at its line in the frame; what lies past a row stays zero.
TEST(PaddedFrameCopyTest, CopiesAPackedPictureRowByRow)
{
    for (const auto& [width, height] : {std::pair{1, 1}, std::pair{7, 5}, std::pair{33, 3}})
    {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        const std::vector<PlaneShape> planes = Planes(AV_PIX_FMT_YUV420P, width, height);
        std::vector<uint8_t> packed;
        for (const PlaneShape& plane : planes)
        {
            for (int i = 0; i < plane.rowBytes * plane.rows; ++i)
                packed.push_back(uint8_t(1 + packed.size() % 251));
        }
        FramePtr frame;
        ASSERT_TRUE(CopyPackedI420(frame, packed.data(), width, height));
        const uint8_t* source = packed.data();
        for (size_t plane = 0; plane < planes.size(); ++plane)
        {
            for (int row = 0; row < planes[plane].rows; ++row)
            {
                const uint8_t* line = frame->data[plane] + row * frame->linesize[plane];
                EXPECT_EQ(std::memcmp(line, source, size_t(planes[plane].rowBytes)), 0)
                    << "plane " << plane << " row " << row;
                for (int x = planes[plane].rowBytes; x < frame->linesize[plane]; ++x)
                    ASSERT_EQ(line[x], 0) << "plane " << plane << " row " << row << " x " << x;
                source += planes[plane].rowBytes;
            }
        }
    }
}
} // namespace
