#include "plugins/media/PackedScaler.h"

#include <cstring>

extern "C"
{
#include <libavutil/imgutils.h>
}

namespace
{
// A frame of that size with FFmpeg's alignment and padding, all of it zero: what the scaler
// reads beyond a row is then defined, and stays so as only rows are copied in.
bool Prepare(FramePtr& frame, int width, int height)
{
    if (frame && frame->width == width && frame->height == height)
        return true;
    frame.reset(av_frame_alloc());
    if (!frame)
        return false;
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = width;
    frame->height = height;
    if (av_frame_get_buffer(frame.get(), 0) < 0)
    {
        frame.reset();
        return false;
    }
    for (AVBufferRef* buffer : frame->buf)
    {
        if (buffer)
            std::memset(buffer->data, 0, buffer->size);
    }
    return true;
}

void CopyPlanes(uint8_t* const dst[4], const int dstLines[4], const uint8_t* const src[4],
                const int srcLines[4], int width, int height)
{
    av_image_copy_plane(dst[0], dstLines[0], src[0], srcLines[0], width, height);
    for (int plane = 1; plane < 3; ++plane)
        av_image_copy_plane(dst[plane], dstLines[plane], src[plane], srcLines[plane],
                            (width + 1) / 2, (height + 1) / 2);
}
} // namespace

bool CPackedScaler::Scale(SwsContext* sws, const uint8_t* const src[4], const int srcLines[4],
                          int srcHeight, uint8_t* const dst[4], const int dstLines[4], int width,
                          int height)
{
    if (!sws || width <= 0 || height <= 0 || !Prepare(m_output, width, height))
        return false;
    if (sws_scale(sws, src, srcLines, 0, srcHeight, m_output->data, m_output->linesize) <= 0)
        return false;
    CopyPlanes(dst, dstLines, m_output->data, m_output->linesize, width, height);
    return true;
}

bool CPackedScaler::ScalePacked(SwsContext* sws, const uint8_t* src, int srcWidth, int srcHeight,
                                uint8_t* const dst[4], const int dstLines[4], int width, int height)
{
    const AVFrame* input = PaddedCopy(src, srcWidth, srcHeight);
    return input &&
           Scale(sws, input->data, input->linesize, srcHeight, dst, dstLines, width, height);
}

const AVFrame* CPackedScaler::PaddedCopy(const uint8_t* src, int width, int height)
{
    if (!src || width <= 0 || height <= 0 || !Prepare(m_input, width, height))
        return nullptr;
    uint8_t* planes[4] = {};
    int lines[4] = {};
    if (av_image_fill_arrays(planes, lines, src, AV_PIX_FMT_YUV420P, width, height, 1) < 0)
        return nullptr;
    CopyPlanes(m_input->data, m_input->linesize, planes, lines, width, height);
    return m_input.get();
}

void CPackedScaler::Release()
{
    m_input.reset();
    m_output.reset();
}
