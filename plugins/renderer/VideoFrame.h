#pragma once
// One I420 picture kept by the renderer until its time comes: the three planes copied out
// of the sender's sample into rows aligned for the scaler, with the picture's media times.

#include <cstddef>
#include <cstdint>
#include <memory>

class CVideoFrame
{
public:
    // Copies a packed I420 picture; false when the memory for it cannot be had.
    bool Assign(const uint8_t* packed, int width, int height);

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    const uint8_t* Plane(int index) const { return m_buffer.get() + m_offsets[index]; }
    int Stride(int index) const { return m_strides[index]; }

    int64_t m_start = 0;
    int64_t m_end = 0;

private:
    struct FreeAligned
    {
        void operator()(uint8_t* block) const;
    };
    std::unique_ptr<uint8_t, FreeAligned> m_buffer;
    size_t m_capacity = 0;
    int m_width = 0;
    int m_height = 0;
    int m_strides[3] = {};
    size_t m_offsets[3] = {};
};
