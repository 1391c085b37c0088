/*
 * Hands callers reusable sample objects backed by pooled FFmpeg buffers. GetSample rounds the
 * requested size up to a pool size, takes a buffer from that size's pool, and pairs it with an
 * idle MediaSample or a new one; HandOut then resets the sample's fields and gives it a reference
 * to the allocator. When a sample's last reference goes, LastReleased drops its buffer reference
 * and returns the object to the allocator's idle list, which the allocator's lock guards. The
 * allocator's destructor deletes the idle samples and uninits every pool.
 */
#include "encsession/Samples.h"

extern "C"
{
#include <libavutil/buffer.h>
#include <libavutil/mem.h>
}

#include <cstring>
#include <new>

namespace encsession
{
namespace
{

// Samples larger than this are no frame or sound buffer any input produces.
constexpr uint32_t kMaxSampleBytes = 256u << 20;
// Room after the data that SIMD readers may touch.
constexpr size_t kPadding = 64;

// Few distinct pool sizes however the sound buffers vary.
size_t PoolSizeFor(uint32_t size)
{
    const size_t wanted = size_t(size) + kPadding;
    if (wanted <= 4096)
        return 4096;
    // Sizes round up to whole 64 KiB steps, e.g. 5000 bytes plus 64 padding is 5064, giving (5064
    // + 65535) / 65536 * 65536 = 65536; anything up to 4032 bytes shares the 4096 pool.
    return (wanted + 65535) / 65536 * 65536;
}

} // namespace

MediaSample::~MediaSample()
{
    av_buffer_unref(&buffer_);
}

void* MediaSample::Find(const GUID& iid)
{
    return iid == IID_IEncMediaSample ? static_cast<IEncMediaSample*>(this) : nullptr;
}

void MediaSample::HandOut(RefPtr<SampleAllocator> owner, AVBufferRef* buffer, uint32_t size)
{
    Revive();
    owner_ = std::move(owner);
    buffer_ = buffer;
    size_ = size;
    flags_ = 0;
    timed_ = false;
    start_ = end_ = 0;
}

void MediaSample::LastReleased()
{
    av_buffer_unref(&buffer_);
    // The allocator may go with this reference, and take the idle sample with it.
    RefPtr<SampleAllocator> owner = std::move(owner_);
    if (owner)
        owner->Recycle(this);
    else
        delete this;
}

const uint8_t* MediaSample::Data() const
{
    return buffer_ ? buffer_->data : nullptr;
}

HRESULT MediaSample::GetBuffer(uint8_t** data, uint32_t* size)
{
    HRESULT hr = CallLog::Enter(role_, "GetBuffer", {}, [] { return std::string(); });
    if (EncFailed(hr))
        return hr;
    if (!data)
        return E_POINTER;
    *data = buffer_ ? buffer_->data : nullptr;
    if (size)
        *size = size_;
    return S_OK;
}

HRESULT MediaSample::SetFlags(uint32_t flags)
{
    HRESULT hr = CallLog::Enter(role_, "SetFlags", {}, [&] { return std::to_string(flags); });
    if (EncFailed(hr))
        return hr;
    flags_ = flags;
    return S_OK;
}

HRESULT MediaSample::SetTime(int64_t start, int64_t end)
{
    HRESULT hr = CallLog::Enter(role_, "SetTime", {},
                                [&] { return std::to_string(start) + " " + std::to_string(end); });
    if (EncFailed(hr))
        return hr;
    // An empty interval, with end equal to start, is accepted.
    if (end < start)
        return E_INVALIDARG;
    timed_ = true;
    start_ = start;
    end_ = end;
    return S_OK;
}

SampleAllocator::~SampleAllocator()
{
    for (MediaSample* sample : idle_)
        delete sample;
    for (auto& [size, pool] : pools_)
        av_buffer_pool_uninit(&pool);
}

void* SampleAllocator::Find(const GUID& iid)
{
    return iid == IID_IEncSampleAllocator ? static_cast<IEncSampleAllocator*>(this) : nullptr;
}

HRESULT SampleAllocator::GetSample(uint32_t size, IEncMediaSample** sample)
{
    HRESULT hr = CallLog::Enter(role_, "GetSample", {}, [&] { return std::to_string(size); });
    // The null check comes before the logged failure so that, whenever sample is given, it is
    // cleared on every failing return.
    if (!sample)
        return E_POINTER;
    *sample = nullptr;
    if (EncFailed(hr))
        return hr;
    if (size > kMaxSampleBytes)
        return E_INVALIDARG;

    MediaSample* made = nullptr;
    AVBufferRef* buffer = nullptr;
    {
        std::lock_guard guard(lock_);
        // A zero size hands out a sample with no buffer, so its Data and GetBuffer give null.
        if (size > 0)
        {
            const size_t poolSize = PoolSizeFor(size);
            // The map's operator[] makes a null entry on first use; if init fails, a later request
            // for the same size tries again.
            AVBufferPool*& pool = pools_[poolSize];
            if (!pool)
                pool = av_buffer_pool_init(poolSize, nullptr);
            buffer = pool ? av_buffer_pool_get(pool) : nullptr;
            if (!buffer)
                return E_OUTOFMEMORY;
            // What the readers touch beyond the data must not be left over from an earlier
            // sample: it is zero, as FFmpeg expects of input padding.
            std::memset(buffer->data + size, 0, kPadding);
        }
        if (!idle_.empty())
        {
            made = idle_.back();
            idle_.pop_back();
        }
    }
    // The sample is constructed outside the lock, so other requests are not held up by the
    // allocation.
    if (!made)
        made = new (std::nothrow) MediaSample;
    if (!made)
    {
        av_buffer_unref(&buffer);
        return E_OUTOFMEMORY;
    }
    // The sample holds a reference to the allocator, so the allocator lives until its last
    // outstanding sample is released.
    made->HandOut(RefPtr<SampleAllocator>::Share(this), buffer, size);
    *sample = made;
    return S_OK;
}

void SampleAllocator::Recycle(MediaSample* sample)
{
    std::lock_guard guard(lock_);
    idle_.push_back(sample);
}

} // namespace encsession
