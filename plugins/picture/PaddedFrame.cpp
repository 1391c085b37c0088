/*
 * Prepares zeroed, FFmpeg-aligned frames that are reused while their size and format match, and
 * copies I420 rows between plane sets. CopyPackedI420 combines the two: it prepares the frame,
 * splits the packed buffer into planes with alignment 1, and copies only rows. This way the
 * frame's padding stays zero across calls.
 */
#include "plugins/picture/PaddedFrame.h"

#include <cstring>

extern "C"
{
#include <libavutil/imgutils.h>
}

bool PreparePaddedFrame(FramePtr& frame, int width, int height, AVPixelFormat format)
{
    if (width <= 0 || height <= 0)
        return false;
    // A matching frame is kept without zeroing again; its padding is still zero because only rows
    // were ever written.
    if (frame && frame->width == width && frame->height == height && frame->format == format)
        return true;
    frame.reset(av_frame_alloc());
    if (!frame)
        return false;
    frame->format = format;
    frame->width = width;
    frame->height = height;
    // Alignment 0 lets FFmpeg choose its own alignment and padding.
    if (av_frame_get_buffer(frame.get(), 0) < 0)
    {
        frame.reset();
        return false;
    }
    // Zeroes whole buffers, padding included, not just the visible rows.
    for (AVBufferRef* buffer : frame->buf)
    {
        if (buffer)
            std::memset(buffer->data, 0, buffer->size);
    }
    return true;
}

void CopyI420Planes(uint8_t* const dst[4], const int dstLines[4], const uint8_t* const src[4],
                    const int srcLines[4], int width, int height)
{
    av_image_copy_plane(dst[0], dstLines[0], src[0], srcLines[0], width, height);
    // Chroma planes are half size, rounded up: a 5x3 picture has 3x2 chroma.
    for (int plane = 1; plane < 3; ++plane)
        av_image_copy_plane(dst[plane], dstLines[plane], src[plane], srcLines[plane],
                            (width + 1) / 2, (height + 1) / 2);
}

bool CopyPackedI420(FramePtr& frame, const uint8_t* packed, int width, int height)
{
    if (!packed || !PreparePaddedFrame(frame, width, height, AV_PIX_FMT_YUV420P))
        return false;
    uint8_t* planes[4] = {};
    int lines[4] = {};
    if (av_image_fill_arrays(planes, lines, packed, AV_PIX_FMT_YUV420P, width, height, 1) < 0)
        return false;
    CopyI420Planes(frame->data, frame->linesize, planes, lines, width, height);
    return true;
}
