/*
 * Plans the output geometry and converts pictures into packed I420 of that geometry. Configure
 * stores sizes and decides on pass-through. Otherwise it builds a scaler whose target is only the
 * picture area and fills the whole output buffer with the pad colour. Convert and ConvertPadded
 * then point the destination planes at picX,picY and scale into that area, so the padding painted
 * by Configure is never touched again. Each Configure starts with Release.
 */
#include "plugins/media/VideoConverter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

extern "C"
{
#include <libavutil/imgutils.h>
}

namespace
{
int EvenAtLeastTwo(double value)
{
    // Rounds to the nearest even value, with halves going away from zero: 5 gives 2.5, rounded to
    // 3, giving 6; 4.9 gives 4. The result is kept within 2..kMaxPictureSide.
    const int rounded = int(std::lround(value / 2.0)) * 2;
    return std::clamp(rounded, 2, kMaxPictureSide);
}

// Plane pointers of a packed I420 picture of the given size.
void I420Planes(uint8_t* base, int width, int height, uint8_t* planes[4], int lines[4])
{
    av_image_fill_arrays(planes, lines, base, AV_PIX_FMT_YUV420P, width, height, 1);
}
} // namespace

VideoGeometry PlanVideoGeometry(int inWidth, int inHeight, AVRational pixelAspect, int wantWidth,
                                int wantHeight, bool keepAspect)
{
    // This is the displayed shape. For example, 720x576 with pixel aspect 16/15 gives 1.25 * 16/15
    // ≈ 1.333.
    double aspect = double(inWidth) / inHeight;
    if (pixelAspect.num > 0 && pixelAspect.den > 0)
        aspect *= av_q2d(pixelAspect);

    VideoGeometry g;
    if (wantWidth <= 0 && wantHeight <= 0)
    {
        // For example, 641x480 becomes 642x480, since 320.5 rounds to 321.
        g.outWidth = EvenAtLeastTwo(inWidth);
        g.outHeight = EvenAtLeastTwo(inHeight);
        // Rounding an odd size to even only stretches by a pixel; nothing to fit.
        g.picWidth = g.outWidth;
        g.picHeight = g.outHeight;
        return g;
    }
    // One side is derived from the other. For example, wantHeight 360 at aspect 16/9 gives width
    // 640.
    if (wantWidth <= 0)
        wantWidth = int(std::lround(wantHeight * aspect));
    else if (wantHeight <= 0)
        wantHeight = int(std::lround(wantWidth / aspect));
    g.outWidth = EvenAtLeastTwo(wantWidth);
    g.outHeight = EvenAtLeastTwo(wantHeight);
    g.picWidth = g.outWidth;
    g.picHeight = g.outHeight;
    if (keepAspect)
    {
        // For example, a 640x480 output (1.333) is narrower than 16/9 content, so the else branch
        // gives picHeight = EvenAtLeastTwo(640 / 1.778) = 360 and picY = 60. The min keeps
        // rounding from exceeding the output.
        if (double(g.outWidth) / g.outHeight > aspect)
            g.picWidth = std::min(EvenAtLeastTwo(g.outHeight * aspect), g.outWidth);
        else
            g.picHeight = std::min(EvenAtLeastTwo(g.outWidth / aspect), g.outHeight);
        // Even offsets keep the picture on whole chroma samples.
        g.picX = ((g.outWidth - g.picWidth) / 2) & ~1;
        g.picY = ((g.outHeight - g.picHeight) / 2) & ~1;
    }
    return g;
}

VideoGeometry FullPicture(int width, int height)
{
    VideoGeometry g;
    g.outWidth = g.picWidth = width;
    g.outHeight = g.picHeight = height;
    return g;
}

void RgbToYuv(uint32_t rgb, uint8_t& y, uint8_t& u, uint8_t& v)
{
    // Uses fixed-point coefficients over 256, with +128 for rounding. White 0xFFFFFF gives y = 16
    // + ((220 * 255 + 128) >> 8) = 235. u and v stay at 128 because each of their coefficient rows
    // sums to zero.
    const int r = int((rgb >> 16) & 0xFF);
    const int g = int((rgb >> 8) & 0xFF);
    const int b = int(rgb & 0xFF);
    y = uint8_t(std::clamp(16 + ((66 * r + 129 * g + 25 * b + 128) >> 8), 0, 255));
    u = uint8_t(std::clamp(128 + ((-38 * r - 74 * g + 112 * b + 128) >> 8), 0, 255));
    v = uint8_t(std::clamp(128 + ((112 * r - 94 * g - 18 * b + 128) >> 8), 0, 255));
}

bool CVideoConverter::Configure(int inWidth, int inHeight, AVPixelFormat inFormat,
                                const VideoGeometry& geometry, uint32_t padColor, int swsFlags)
{
    Release();
    m_inWidth = inWidth;
    m_inHeight = inHeight;
    m_inFormat = inFormat;
    m_inSize = I420FrameSize(inWidth, inHeight);
    m_geometry = geometry;
    m_outSize = I420FrameSize(geometry.outWidth, geometry.outHeight);
    // Pass-through needs I420 input of exactly the output size, with the picture filling it (no
    // padding to place).
    m_passThrough = inFormat == AV_PIX_FMT_YUV420P && inWidth == geometry.outWidth &&
                    inHeight == geometry.outHeight && geometry.picWidth == geometry.outWidth &&
                    geometry.picHeight == geometry.outHeight;
    m_configured = true;
    if (m_passThrough)
        return true;

    // The scaler targets picWidth x picHeight, not the output size. Convert places the result by
    // offsetting the destination pointers.
    m_sws.reset(sws_getContext(inWidth, inHeight, inFormat, geometry.picWidth, geometry.picHeight,
                               AV_PIX_FMT_YUV420P, swsFlags, nullptr, nullptr, nullptr));
    if (!m_sws)
    {
        // On failure the sizes stay recorded, but Takes and ConvertPadded refuse.
        m_configured = false;
        return false;
    }
    m_buffer.resize(size_t(m_outSize));
    // The padding never changes, so it is painted once here rather than for every picture.
    uint8_t colour[3];
    RgbToYuv(padColor, colour[0], colour[1], colour[2]);
    uint8_t* planes[4] = {};
    int lines[4] = {};
    I420Planes(m_buffer.data(), geometry.outWidth, geometry.outHeight, planes, lines);
    // Output sides are even, so (h + 1) / 2 is exactly half. With alignment 1, lines equals the
    // plane width, so each memset covers one whole plane.
    const int heights[3] = {geometry.outHeight, (geometry.outHeight + 1) / 2,
                            (geometry.outHeight + 1) / 2};
    for (int plane = 0; plane < 3; ++plane)
        std::memset(planes[plane], colour[plane], size_t(lines[plane]) * heights[plane]);
    return true;
}

void CVideoConverter::Release()
{
    m_configured = false;
    m_sws.reset();
    m_scaler.Release();
    m_buffer.clear();
    m_buffer.shrink_to_fit();
    // After Release, Convert hands its input straight back.
    m_passThrough = true;
}

uint8_t* CVideoConverter::Convert(uint8_t* input)
{
    // Nothing is copied; the caller gets its own buffer back.
    if (m_passThrough)
        return input;
    uint8_t* dst[4] = {};
    int dstLines[4] = {};
    I420Planes(m_buffer.data(), m_geometry.outWidth, m_geometry.outHeight, dst, dstLines);
    // Chroma offsets are half the luma offsets because picX and picY are even. For example, picY =
    // 60 at 640 wide starts luma 60 * 640 bytes in and each chroma plane 30 * 320 bytes in.
    dst[0] += m_geometry.picY * dstLines[0] + m_geometry.picX;
    dst[1] += (m_geometry.picY / 2) * dstLines[1] + m_geometry.picX / 2;
    dst[2] += (m_geometry.picY / 2) * dstLines[2] + m_geometry.picX / 2;
    if (!m_scaler.ScalePacked(m_sws.get(), input, m_inWidth, m_inHeight, dst, dstLines,
                              m_geometry.picWidth, m_geometry.picHeight))
        return nullptr;
    return m_buffer.data();
}

uint8_t* CVideoConverter::ConvertPadded(const uint8_t* const planes[4], const int lines[4])
{
    if (!m_configured)
        return nullptr;
    // A pass-through Configure returns before sizing the buffer, so it is sized here on first use.
    if (m_buffer.size() != size_t(m_outSize))
        m_buffer.resize(size_t(m_outSize));
    uint8_t* dst[4] = {};
    int dstLines[4] = {};
    I420Planes(m_buffer.data(), m_geometry.outWidth, m_geometry.outHeight, dst, dstLines);
    if (m_passThrough)
    {
        // Even without scaling, the padded rows must be copied out tightly, because the caller
        // wants a packed picture.
        av_image_copy(dst, dstLines, const_cast<const uint8_t**>(planes), lines, AV_PIX_FMT_YUV420P,
                      m_inWidth, m_inHeight);
        return m_buffer.data();
    }
    dst[0] += m_geometry.picY * dstLines[0] + m_geometry.picX;
    dst[1] += (m_geometry.picY / 2) * dstLines[1] + m_geometry.picX / 2;
    dst[2] += (m_geometry.picY / 2) * dstLines[2] + m_geometry.picX / 2;
    if (!m_scaler.Scale(m_sws.get(), planes, lines, m_inHeight, dst, dstLines, m_geometry.picWidth,
                        m_geometry.picHeight))
        return nullptr;
    return m_buffer.data();
}
