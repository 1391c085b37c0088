#pragma once
// Pictures that swscale reads from and writes into. Its vector code reads and stores whole
// blocks, past the end of a row and of the last plane, which a packed picture of exactly its
// size has no room for; frames with FFmpeg's own alignment and padding have it, so the scaler
// works only on such frames and the picture's rows are copied in and out. Needs libavutil
// only.

extern "C"
{
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

#include <cstdint>
#include <memory>

struct AVFrameFreer
{
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
using FramePtr = std::unique_ptr<AVFrame, AVFrameFreer>;

// Makes frame a frame of that size and pixel format with FFmpeg's alignment and padding, all
// of it zero: what the scaler reads beyond a row is then defined, and stays so as only rows
// are copied in. A frame that is so already is kept with its pixels. False for a size without
// area or when memory could not be had (the frame is then null).
bool PreparePaddedFrame(FramePtr& frame, int width, int height, AVPixelFormat format);

// Copies the rows of an I420 picture of width x height from one set of planes to another.
void CopyI420Planes(uint8_t* const dst[4], const int dstLines[4], const uint8_t* const src[4],
                    const int srcLines[4], int width, int height);

// Copies a packed I420 picture (the three planes one after the other, rows without gaps) into
// frame, prepared for it first; false for no picture or a size without area, or when memory
// could not be had.
bool CopyPackedI420(FramePtr& frame, const uint8_t* packed, int width, int height);
