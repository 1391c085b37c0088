#include "plugins/renderer/VideoFrame.h"

#include <cstring>

extern "C"
{
#include <libavutil/mem.h>
}

namespace
{
// Rows start on 64-byte boundaries so the scaler's vector code reads them whole.
constexpr int kRowAlign = 64;
// The scaler may read a little past the last row of a plane.
constexpr size_t kTailPadding = 64;

int AlignRow(int bytes)
{
    return (bytes + kRowAlign - 1) / kRowAlign * kRowAlign;
}
} // namespace

void CVideoFrame::FreeAligned::operator()(uint8_t* block) const
{
    av_free(block);
}

bool CVideoFrame::Assign(const uint8_t* packed, int width, int height)
{
    const int chromaWidth = (width + 1) / 2;
    const int chromaHeight = (height + 1) / 2;
    const int strides[3] = {AlignRow(width), AlignRow(chromaWidth), AlignRow(chromaWidth)};
    const size_t offsets[3] = {0, size_t(strides[0]) * height,
                               size_t(strides[0]) * height + size_t(strides[1]) * chromaHeight};
    const size_t needed = offsets[2] + size_t(strides[2]) * chromaHeight + kTailPadding;
    if (needed > m_capacity)
    {
        m_buffer.reset(static_cast<uint8_t*>(av_malloc(needed)));
        m_capacity = m_buffer ? needed : 0;
        if (!m_buffer)
            return false;
    }
    m_width = width;
    m_height = height;
    for (int plane = 0; plane < 3; ++plane)
    {
        m_strides[plane] = strides[plane];
        m_offsets[plane] = offsets[plane];
    }

    const int rowBytes[3] = {width, chromaWidth, chromaWidth};
    const int rows[3] = {height, chromaHeight, chromaHeight};
    const uint8_t* source = packed;
    for (int plane = 0; plane < 3; ++plane)
    {
        uint8_t* target = m_buffer.get() + offsets[plane];
        for (int row = 0; row < rows[plane]; ++row)
        {
            std::memcpy(target, source, size_t(rowBytes[plane]));
            target += strides[plane];
            source += rowBytes[plane];
        }
    }
    return true;
}
