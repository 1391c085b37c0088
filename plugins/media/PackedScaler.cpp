/*
 * Scales through two padded frames that the scaler can safely overrun, then copies only the
 * picture's rows out. ScalePacked first copies a packed source into the input frame, then goes
 * through Scale. Scale writes into the output frame. Both frames are kept between calls and
 * rebuilt only when the size changes. Release frees them.
 */
#include "plugins/media/PackedScaler.h"

bool CPackedScaler::Scale(SwsContext* sws, const uint8_t* const src[4], const int srcLines[4],
                          int srcHeight, uint8_t* const dst[4], const int dstLines[4], int width,
                          int height)
{
    if (!sws || !PreparePaddedFrame(m_output, width, height, AV_PIX_FMT_YUV420P))
        return false;
    // sws_scale answers the height of the slice it wrote, so zero or less is failure.
    if (sws_scale(sws, src, srcLines, 0, srcHeight, m_output->data, m_output->linesize) <= 0)
        return false;
    // Only width x height luma and the rounded-up chroma are copied, so the caller's padding
    // around the area is left alone.
    CopyI420Planes(dst, dstLines, m_output->data, m_output->linesize, width, height);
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
    return CopyPackedI420(m_input, src, width, height) ? m_input.get() : nullptr;
}

void CPackedScaler::Release()
{
    m_input.reset();
    m_output.reset();
}
