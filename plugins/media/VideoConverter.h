#pragma once
// Pictures into packed I420: plans the output geometry (size, where the picture sits,
// padding) and turns packed I420 pictures (the transform's input) or decoded frames of any
// pixel format (the decoder's) into packed I420 pictures of that geometry, scaling only when
// something changes.

#include "plugins/media/FFUtil.h"
#include "plugins/media/PackedScaler.h"

#include <cstdint>
#include <vector>

struct VideoGeometry
{
    int outWidth = 0;
    int outHeight = 0;
    // The scaled picture inside the output; the rest is padding.
    int picX = 0;
    int picY = 0;
    int picWidth = 0;
    int picHeight = 0;
};

// Output sizes are even so that a picture is exactly width*height*3/2 bytes. A wanted size of
// 0 keeps the input's (one side given: the other follows the input's shape). With keepAspect
// the picture is fitted inside the output and centred; otherwise it fills it. The input's
// pixel aspect (0/0: square) counts when fitting.
VideoGeometry PlanVideoGeometry(int inWidth, int inHeight, AVRational pixelAspect, int wantWidth,
                                int wantHeight, bool keepAspect);

// The Y, U and V values (limited-range BT.601) of a 0x00RRGGBB colour.
void RgbToYuv(uint32_t rgb, uint8_t& y, uint8_t& u, uint8_t& v);

// The whole picture at its own size: what the decoder hands on.
VideoGeometry FullPicture(int width, int height);

class CVideoConverter
{
public:
    // Prepares conversion from pictures of an input size and pixel format to a geometry, with
    // the scaler's filter chosen by swsFlags; false when it cannot.
    bool Configure(int inWidth, int inHeight, AVPixelFormat inFormat, const VideoGeometry& geometry,
                   uint32_t padColor, int swsFlags);
    // From packed I420 pictures, with bicubic scaling.
    bool Configure(int inWidth, int inHeight, const VideoGeometry& geometry, uint32_t padColor)
    {
        return Configure(inWidth, inHeight, AV_PIX_FMT_YUV420P, geometry, padColor, SWS_BICUBIC);
    }
    void Release();

    // Configured for input pictures of this size and pixel format.
    bool Takes(int width, int height, int format) const
    {
        return m_configured && width == m_inWidth && height == m_inHeight && format == m_inFormat;
    }
    // The input is I420 of the output's size and fills it: nothing to scale.
    bool PassThrough() const { return m_passThrough; }
    int64_t InputSize() const { return m_inSize; }
    int64_t OutputSize() const { return m_outSize; }
    const VideoGeometry& Geometry() const { return m_geometry; }

    // The output picture of a packed I420 input: the input itself when nothing changes,
    // otherwise the converter's own buffer, valid until the next call. Null when scaling
    // failed.
    uint8_t* Convert(uint8_t* input);
    // The output picture of an input with FFmpeg's row and buffer padding (a decoded frame),
    // always in the converter's own buffer, valid until the next call. Null on failure.
    uint8_t* ConvertPadded(const uint8_t* const planes[4], const int lines[4]);

private:
    bool m_configured = false;
    int m_inWidth = 0;
    int m_inHeight = 0;
    int m_inFormat = AV_PIX_FMT_NONE;
    int64_t m_inSize = 0;
    int64_t m_outSize = 0;
    VideoGeometry m_geometry;
    bool m_passThrough = true;
    SwsContextPtr m_sws;
    CPackedScaler m_scaler;
    std::vector<uint8_t> m_buffer;
};
