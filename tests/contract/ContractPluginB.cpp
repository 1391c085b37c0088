// Test plug-in B: a source whose output pin reaches a downstream input pin of another
// library through a role cast and catches the text that pin throws, and a renderer.
#include "engine/interfaces/MMContract.h"

namespace
{
// An output pin offering fixed 64 x 48 I420 video at 25/1 frames per second.
class OutPinB final : public IMMPin
{
public:
    explicit OutPinB(IMMFilter* owner) : m_owner(owner)
    {
        m_format.size = sizeof(m_format);
        m_format.width = 64;
        m_format.height = 48;
        m_format.compression = MM_FOURCC_I420;
        m_type.majorType = MM_MAJOR_VIDEO;
        m_type.frameRateNum = 25;
        m_type.frameRateDen = 1;
        // The type points at this pin's own format, so the type is only valid while the pin
        // exists, and a receiver copying the type keeps a pointer into this pin.
        m_type.format = &m_format;
    }

    // Returns -1 if already connected and -2 if the receiver lacks the sample role or refuses the
    // type; the pointers are stored only on success, so a failed attempt leaves the pin
    // unconnected.
    int Connect(IMMPin* receiver) override
    {
        if (m_receiver)
            return -1;
        // This cast runs inside this library on a pin object created in another, so it succeeds
        // only if both agree on the IMMMemInputPin type.
        auto* input = dynamic_cast<IMMMemInputPin*>(receiver);
        if (!input || receiver->ReceiveConnection(this, &m_type) != 0)
            return -2;
        m_receiver = receiver;
        m_input = input;
        return 0;
    }
    // An output pin never accepts connections, and it rejects every media type in CheckMediaType.
    int ReceiveConnection(IMMPin*, const MMMediaType*) override { return -1; }
    int Disconnect() override
    {
        m_receiver = nullptr;
        m_input = nullptr;
        return 0;
    }
    int CheckMediaType(const MMMediaType*) override { return -1; }
    int GetOwner(IMMFilter** filter) override
    {
        *filter = m_owner;
        return 0;
    }
    int GetMediaType(MMMediaType** type) override
    {
        *type = &m_type;
        return 0;
    }
    int GetDirection(int* direction) override
    {
        *direction = MM_PIN_OUTPUT;
        return 0;
    }
    int EndOfStream() override { return 0; }
    int BeginFlush() override { return 0; }
    int EndFlush() override { return 0; }
    int NewSegment(int64_t, int64_t, double) override { return 0; }
    int IsConnected() override { return m_receiver ? 1 : 0; }

    // Pushes one sample; a text thrown downstream ends up in the file's error text.
    int Push(int32_t size, MediaFileInfo* file)
    {
        // An unconnected pin has nowhere to send, so it reports -1.
        if (!m_input)
            return -1;
        // A one-byte buffer is enough because the size is chosen by the caller, and a negative
        // size is meant to be refused downstream.
        uint8_t byte = 0;
        MMMediaSample sample{};
        sample.data = &byte;
        sample.size = size;
        try
        {
            return m_input->Receive(&sample);
        }
        catch (const wchar_t* text)
        {
            // Without a file record the text is dropped, but the call still reports
            // MM_E_STREAMING.
            if (file)
                file->SetErrorText(text);
            return MM_E_STREAMING;
        }
    }

private:
    IMMFilter* m_owner;
    IMMPin* m_receiver = nullptr;
    IMMMemInputPin* m_input = nullptr;
    MMBitmapInfoHeader m_format{};
    MMMediaType m_type{};
};

// Run pushes one sample of size -1, so when connected to plug-in A's input pin it returns
// MM_E_STREAMING with A's text in the opened file, and -1 when unconnected.
class SourceB final : public IMMFilter, public IMMSourceFilter, public IMMSeek
{
public:
    int SetGraph(IMMGraphManager*) override { return 0; }
    int GetState() override { return MM_STATE_STOPPED; }
    int Reset() override { return 0; }
    int Close() override { return 0; }
    int Run() override { return m_pin.Push(-1, m_file); }
    int Pause() override { return 0; }
    int Stop() override { return 0; }
    int GetPinCount(int* count) override
    {
        *count = 1;
        return 0;
    }
    int GetPin(int index, IMMPin** pin) override
    {
        *pin = index == 0 ? &m_pin : nullptr;
        return index == 0 ? 0 : -1;
    }
    int GetGraph(IMMGraphManager** graph) override
    {
        *graph = nullptr;
        return 0;
    }
    int SetParameter(IMMAVParameter*) override { return 0; }
    int Open(MediaFileInfo* file, int) override
    {
        // Keeps the caller's record without owning it; it must outlive any later Run.
        m_file = file;
        return 0;
    }
    int GetMediaFileInfo(MediaFileInfo** file) override
    {
        *file = m_file;
        // Fails with -1 until Open has given a file.
        return m_file ? 0 : -1;
    }
    // 11 differs from the transform's 21, showing which library's Seek was reached.
    int Seek(int64_t) override { return 11; }

private:
    OutPinB m_pin{this};
    MediaFileInfo* m_file = nullptr;
};

// A renderer with no pins; SetVolume echoes its argument and GetCurrentTime returns 4004, so the
// test can recognise each slot.
class RendererB final : public IMMFilter, public IMMRenderFilter
{
public:
    int SetGraph(IMMGraphManager*) override { return 0; }
    int GetState() override { return MM_STATE_STOPPED; }
    int Reset() override { return 0; }
    int Close() override { return 0; }
    int Run() override { return 0; }
    int Pause() override { return 0; }
    int Stop() override { return 0; }
    int GetPinCount(int* count) override
    {
        *count = 0;
        return 0;
    }
    int GetPin(int, IMMPin** pin) override
    {
        *pin = nullptr;
        return -1;
    }
    int GetGraph(IMMGraphManager** graph) override
    {
        *graph = nullptr;
        return 0;
    }
    int SetVideoWindow(MMVideoWindow*) override { return 0; }
    int SetVolume(int volume) override { return volume; }
    int64_t GetCurrentTime() override { return 4004; }
};

// Offers only the source and the renderer; other kinds give null.
class InfoB final : public IMMPlugInInfo
{
public:
    IMMFilter* GetFilter(int kind) override
    {
        switch (kind)
        {
        case MM_FILTER_SOURCE:
            return &m_source;
        case MM_FILTER_RENDERER:
            return &m_renderer;
        default:
            return nullptr;
        }
    }

private:
    SourceB m_source;
    RendererB m_renderer;
};

InfoB g_info;
} // namespace

// Hands out the library-wide info object; nothing is allocated, so it lives as long as the library
// stays loaded.
MM_PLUGIN_EXPORT int Init(IMMPlugInInfo** info)
{
    *info = &g_info;
    return 0;
}
