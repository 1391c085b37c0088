#pragma once
// The picture side of the transform: plans the output geometry (size, where the picture
// sits, padding) and turns packed I420 input pictures into packed I420 output pictures,
// scaling only when something changes.

#include "tests/plugins/ffmpeg/common/FFUtil.h"
#include "tests/plugins/ffmpeg/common/PackedScaler.h"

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

class CVideoConverter
{
public:
    // Prepares scaling from an input size to a geometry; false when it cannot.
    bool Configure(int inWidth, int inHeight, const VideoGeometry& geometry, uint32_t padColor);
    void Release();

    bool PassThrough() const { return m_passThrough; }
    int64_t InputSize() const { return m_inSize; }
    int64_t OutputSize() const { return m_outSize; }
    const VideoGeometry& Geometry() const { return m_geometry; }

    // The output picture: the input itself when nothing changes, otherwise the converter's
    // own buffer, valid until the next call. Null when scaling failed.
    uint8_t* Convert(uint8_t* input);

private:
    int m_inWidth = 0;
    int m_inHeight = 0;
    int64_t m_inSize = 0;
    int64_t m_outSize = 0;
    VideoGeometry m_geometry;
    bool m_passThrough = true;
    SwsContextPtr m_sws;
    CPackedScaler m_scaler;
    std::vector<uint8_t> m_buffer;
};
