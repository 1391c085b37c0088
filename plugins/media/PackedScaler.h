#pragma once
// Scaling to and from tightly packed I420 pictures, through padded frames (see PaddedFrame.h)
// that the scaler may read and write beyond a row's end.

#include "plugins/media/FFUtil.h"
#include "plugins/picture/PaddedFrame.h"

#include <cstdint>

class CPackedScaler
{
public:
    // Scales srcHeight source rows into a width x height area of a packed I420 picture:
    // dst and dstLines are that area's plane pointers and the packed picture's line sizes.
    // The source must have FFmpeg's padding (a decoded frame has). False when the scaler
    // failed or memory could not be had.
    bool Scale(SwsContext* sws, const uint8_t* const src[4], const int srcLines[4], int srcHeight,
               uint8_t* const dst[4], const int dstLines[4], int width, int height);
    // The same from a packed I420 picture of srcWidth x srcHeight, which is copied into a
    // padded frame first.
    bool ScalePacked(SwsContext* sws, const uint8_t* src, int srcWidth, int srcHeight,
                     uint8_t* const dst[4], const int dstLines[4], int width, int height);
    // A copy of a packed I420 picture in a padded frame, valid until the next call; null
    // when memory could not be had. What swscale reads from must look like this.
    const AVFrame* PaddedCopy(const uint8_t* src, int width, int height);
    void Release();

private:
    FramePtr m_input;
    FramePtr m_output;
};
