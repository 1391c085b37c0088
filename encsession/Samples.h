#pragma once

#include "encsession/ComObject.h"

#include <map>
#include <mutex>
#include <vector>

struct AVBufferPool;
struct AVBufferRef;

namespace encsession
{

class SampleAllocator;

// One buffer handed to the caller to fill. Its memory comes from a reusable pool and may
// stay with the encoder after the sample is released; the sample object itself goes back to
// its allocator for the next request.
class MediaSample final : public ComObject<IEncMediaSample>
{
public:
    MediaSample() : ComObject("EncMediaSample") {}

    HRESULT GetBuffer(uint8_t** data, uint32_t* size) override;
    HRESULT SetFlags(uint32_t flags) override;
    HRESULT SetTime(int64_t start, int64_t end) override;

    const uint8_t* Data() const;
    AVBufferRef* Buffer() const { return buffer_; }
    uint32_t Size() const { return size_; }
    uint32_t Flags() const { return flags_; }
    bool Timed() const { return timed_; }
    int64_t Start() const { return start_; }
    int64_t End() const { return end_; }

private:
    friend class SampleAllocator;
    ~MediaSample() override;

    void* Find(const GUID& iid) override;
    void LastReleased() override;
    void HandOut(RefPtr<SampleAllocator> owner, AVBufferRef* buffer, uint32_t size);

    RefPtr<SampleAllocator> owner_;
    AVBufferRef* buffer_ = nullptr;
    uint32_t size_ = 0;
    uint32_t flags_ = 0;
    bool timed_ = false;
    int64_t start_ = 0;
    int64_t end_ = 0;
};

class SampleAllocator final : public ComObject<IEncSampleAllocator>
{
public:
    SampleAllocator() : ComObject("EncSampleAllocator") {}

    HRESULT GetSample(uint32_t size, IEncMediaSample** sample) override;

private:
    friend class MediaSample;
    ~SampleAllocator() override;

    void* Find(const GUID& iid) override;
    void Recycle(MediaSample* sample);

    std::mutex lock_;
    std::map<size_t, AVBufferPool*> pools_; // by rounded buffer size
    std::vector<MediaSample*> idle_;
};

} // namespace encsession
