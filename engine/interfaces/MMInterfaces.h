#pragma once
// The filter interfaces. Operations are declared in slot order and nothing may be
// inserted before the last one: plug-ins built apart call through these vtables.
// The host reaches a filter's roles by dynamic_cast from IMMFilter*, so the class
// names are part of the contract too. The host never destroys filters or pins, so
// the interfaces have no virtual destructor.

#include "MMTypes.h"

class IMMAVParameter;
class IMMGraphManager;
class IMMPin;

class IMMUnknown
{
protected:
    ~IMMUnknown() = default;
};

class IMMFilter : public IMMUnknown
{
public:
    virtual int SetGraph(IMMGraphManager* graph) = 0;
    virtual int GetState() = 0;
    virtual int Reset() = 0;
    virtual int Close() = 0;
    virtual int Run() = 0;
    virtual int Pause() = 0;
    virtual int Stop() = 0;
    virtual int GetPinCount(int* count) = 0;
    virtual int GetPin(int index, IMMPin** pin) = 0;
    virtual int GetGraph(IMMGraphManager** graph) = 0;

protected:
    ~IMMFilter() = default;
};

class IMMSourceFilter
{
public:
    virtual int SetParameter(IMMAVParameter* params) = 0;
    virtual int Open(MediaFileInfo* file, int mode) = 0;
    virtual int GetMediaFileInfo(MediaFileInfo** file) = 0;

protected:
    ~IMMSourceFilter() = default;
};

class IMMTransFilter
{
public:
    virtual int SetParameter(IMMAVParameter* params) = 0;
    virtual int Reset() = 0;
    virtual int BeginSnapshot() = 0;
    virtual int SaveSnapshot(const wchar_t* path) = 0;
    virtual int EndSnapshot() = 0;

protected:
    ~IMMTransFilter() = default;
};

class IMMMuxerFilter : public IMMUnknown
{
public:
    virtual int SetOutputFile(const wchar_t* path) = 0;
    virtual int SetThumbnailFile(const wchar_t* path) = 0;
    virtual int SetParameter(IMMAVParameter* params) = 0;
    virtual int64_t GetCurrentTime() = 0;

protected:
    ~IMMMuxerFilter() = default;
};

class IMMRenderFilter
{
public:
    virtual int SetVideoWindow(MMVideoWindow* window) = 0;
    virtual int SetVolume(int volume) = 0; // 0..256, 256 unchanged
    virtual int64_t GetCurrentTime() = 0;

protected:
    ~IMMRenderFilter() = default;
};

class IMMSeek
{
public:
    virtual int Seek(int64_t position) = 0;

protected:
    ~IMMSeek() = default;
};

class IMMPin : public IMMUnknown
{
public:
    virtual int Connect(IMMPin* receiver) = 0;
    virtual int ReceiveConnection(IMMPin* connector, const MMMediaType* type) = 0;
    virtual int Disconnect() = 0;
    virtual int CheckMediaType(const MMMediaType* type) = 0;
    virtual int GetOwner(IMMFilter** filter) = 0;
    virtual int GetMediaType(MMMediaType** type) = 0;
    virtual int GetDirection(int* direction) = 0;
    virtual int EndOfStream() = 0;
    virtual int BeginFlush() = 0;
    virtual int EndFlush() = 0;
    virtual int NewSegment(int64_t start, int64_t stop, double rate) = 0;
    virtual int IsConnected() = 0;

protected:
    ~IMMPin() = default;
};

// Second base of an input pin. Receive comes on the upstream filter's streaming
// thread; a muxer may throw its failure text as a const wchar_t*.
class IMMMemInputPin : public IMMUnknown
{
public:
    virtual int Receive(MMMediaSample* sample) = 0;

protected:
    ~IMMMemInputPin() = default;
};

class IMMGraphListener;

class IMMGraphManager : public IMMUnknown
{
public:
    // From any thread: only records the command and wakes the graph. With
    // MM_NOTIFY_STREAM_ERROR, error may carry the system error number (errno) behind the
    // failure, or 0 when there is none.
    virtual int Notify(int senderKind, int code, int error, int unused) = 0;
    virtual int GetFilterCount() = 0;
    virtual int SetListener(IMMGraphListener* listener) = 0;
    virtual int SetParameter(IMMAVParameter* params) = 0;

protected:
    ~IMMGraphManager() = default;
};

class IMMPlugInInfo
{
public:
    // The plug-in's filter of that MMFilterKind, or null; kept for the program's life.
    virtual IMMFilter* GetFilter(int kind) = 0;

protected:
    ~IMMPlugInInfo() = default;
};

// The one export of a plug-in library: stores its IMMPlugInInfo, negative on failure.
using MMInitFunction = int (*)(IMMPlugInInfo** info);
#define MM_INIT_SYMBOL "Init"
#define MM_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))
