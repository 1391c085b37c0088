#pragma once
// One I420 picture kept by the renderer until its time comes: the sender's packed picture
// copied into a padded frame that the scaler reads whole, with the picture's media times.

#include "plugins/picture/PaddedFrame.h"

#include <cstdint>

class CVideoFrame
{
public:
    // Copies a packed I420 picture; false when the memory for it cannot be had.
    bool Assign(const uint8_t* packed, int width, int height);

    int Width() const { return m_frame ? m_frame->width : 0; }
    int Height() const { return m_frame ? m_frame->height : 0; }
    const uint8_t* Plane(int index) const { return m_frame->data[index]; }
    int Stride(int index) const { return m_frame->linesize[index]; }

    int64_t m_start = 0;
    int64_t m_end = 0;

private:
    FramePtr m_frame;
};
