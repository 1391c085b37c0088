/*
 * Copies a sender's packed I420 picture into the frame's padded storage.
 */
#include "plugins/renderer/VideoFrame.h"

bool CVideoFrame::Assign(const uint8_t* packed, int width, int height)
{
    return CopyPackedI420(m_frame, packed, width, height);
}
