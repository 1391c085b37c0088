#pragma once

// The RealMedia encoding SDK as the plug-in sees it: COM-style reference-counted objects
// reached from one exported job factory. encsession.so implements it over FFmpeg.
//
// Switches read from the environment when the factory is created:
//   QV_ENCSDK_RECORD=<file>  appends one line per call received, "<Role>.<Call> <args>",
//                            e.g. "EncJob.StartEncoding 0", "bag.SetString pluginType=videoStream",
//                            "EncAudience.SetUINT avgBitrate=1000000",
//                            "EncInputPin.EncodeSample size=.. start=.. end=.. flags=..".
//   QV_ENCSDK_FAIL=<call>:<hex HRESULT>[,<call>:<hex>...]  makes that call fail with that code,
//                            e.g. "EncJob.StartEncoding:80041903".
//   QV_ENCSDK_DISK_SPACE=<bytes>  the output file cannot grow past that size: a write that
//                            does not fit fails with ENOSPC, as on a full disk.
// The call names are listed in encsession/README.md.

#include "encsession/EncResult.h"

#include <cstdint>
#include <cstring>

struct GUID
{
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];
};
static_assert(sizeof(GUID) == 16);

inline bool operator==(const GUID& a, const GUID& b)
{
    return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}

// Interface ids. The three without a fixed value (factory, media sample, event manager) and
// the base are our own.
inline constexpr GUID IID_IEncUnknown = {
    0x5A0C1E11, 0x2F3B, 0x4D61, {0x9B, 0x44, 0x51, 0x0E, 0x7A, 0x21, 0xC3, 0x01}};
inline constexpr GUID IID_IEncJobFactory = {
    0x5A0C1E11, 0x2F3B, 0x4D61, {0x9B, 0x44, 0x51, 0x0E, 0x7A, 0x21, 0xC3, 0x02}};
inline constexpr GUID IID_IEncMediaSample = {
    0x5A0C1E11, 0x2F3B, 0x4D61, {0x9B, 0x44, 0x51, 0x0E, 0x7A, 0x21, 0xC3, 0x03}};
inline constexpr GUID IID_IEncEventManager = {
    0x5A0C1E11, 0x2F3B, 0x4D61, {0x9B, 0x44, 0x51, 0x0E, 0x7A, 0x21, 0xC3, 0x04}};
inline constexpr GUID IID_IEncJob = {
    0x06ADF590, 0x64C6, 0x48FC, {0xA5, 0xFB, 0xDA, 0x1A, 0xB6, 0xFB, 0x45, 0xF4}};
inline constexpr GUID IID_IEncPropertyBag = {
    0x4C959CF0, 0x35F9, 0x40F2, {0x84, 0xDD, 0x09, 0x15, 0x37, 0x70, 0x2C, 0x34}};
inline constexpr GUID IID_IEncInput = {
    0x8EF8B674, 0x85AA, 0x428A, {0xBD, 0xAD, 0x12, 0x55, 0x29, 0xE7, 0x47, 0x02}};
inline constexpr GUID IID_IEncDestination = {
    0xB09208E7, 0xA692, 0x4ACF, {0x9E, 0x59, 0x74, 0x64, 0xD7, 0xD5, 0x34, 0x89}};
inline constexpr GUID IID_IEncOutputProfile = {
    0x27F7E0E3, 0x6FD2, 0x11D5, {0x96, 0xE7, 0x00, 0xD0, 0xB7, 0x06, 0x8A, 0x6E}};
inline constexpr GUID IID_IEncMediaProfile = {
    0xACAB0452, 0x6FED, 0x11D5, {0x96, 0xE7, 0x00, 0xD0, 0xB7, 0x06, 0x8A, 0x6E}};
inline constexpr GUID IID_IEncAudience = {
    0xDBE83632, 0x6FED, 0x11D5, {0x96, 0xE7, 0x00, 0xD0, 0xB7, 0x06, 0x8A, 0x6E}};
inline constexpr GUID IID_IEncStream = {
    0x2BAAECD2, 0x7482, 0x11D5, {0x96, 0xE7, 0x00, 0xD0, 0xB7, 0x06, 0x8A, 0x6E}};
inline constexpr GUID IID_IEncInputPin = {
    0x4AEAA9E4, 0x0F44, 0x4F5C, {0xBD, 0x45, 0x82, 0x46, 0x61, 0x4D, 0x0C, 0x70}};
inline constexpr GUID IID_IEncVideoPinFormat = {
    0xDD001A92, 0x18CF, 0x410C, {0x91, 0xB6, 0x24, 0x1E, 0x74, 0xA4, 0xF5, 0x09}};
inline constexpr GUID IID_IEncAudioPinFormat = {
    0xC470BF41, 0xB24B, 0x4006, {0x97, 0xAA, 0xE7, 0xDD, 0xCA, 0x63, 0x2A, 0xEE}};
inline constexpr GUID IID_IEncSampleAllocator = {
    0x9F381347, 0x2A99, 0x4893, {0xB0, 0xD6, 0x85, 0xB1, 0xDE, 0xA2, 0x9B, 0x5E}};
inline constexpr GUID IID_IHXTEventSink = {
    0x7D8D5E8D, 0x9A0D, 0x459A, {0xB9, 0xC8, 0x73, 0x9B, 0x9F, 0xEE, 0xA8, 0x2F}};

// Job events delivered to IHXTEventSink::OnEvent.
inline constexpr uint32_t ENC_EVENT_STARTED = 0;
inline constexpr uint32_t ENC_EVENT_DONE = 1;
// A failure while encoding; the status argument carries the HRESULT, the text says what.
inline constexpr uint32_t ENC_EVENT_ERROR = 4;

// Pin-format values.
inline constexpr uint32_t ENC_COLOR_YV12 = 25;
inline constexpr uint32_t ENC_SAMPLE_PCM16 = 1032;
inline constexpr uint32_t ENC_CHANNELS_STEREO = 3;
inline constexpr uint32_t ENC_CHANNELS_MONO = 4;

// Media-sample flags.
inline constexpr uint32_t ENC_SAMPLE_END_OF_STREAM = 4;

class IEncUnknown
{
public:
    virtual HRESULT QueryInterface(const GUID& iid, void** object) = 0;
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;

protected:
    ~IEncUnknown() = default;
};

class IEncPropertyBag : public IEncUnknown
{
public:
    virtual HRESULT SetBool(const char* name, bool value) = 0;
    virtual HRESULT SetUINT(const char* name, uint32_t value) = 0;
    virtual HRESULT SetDouble(const char* name, double value) = 0;
    virtual HRESULT SetString(const char* name, const char* value) = 0;
    // The bag keeps its own reference to the nested bag.
    virtual HRESULT SetPropertyBag(const char* name, IEncPropertyBag* value) = 0;

protected:
    ~IEncPropertyBag() = default;
};

class IHXTEventSink : public IEncUnknown
{
public:
    // status, text and context are informative only; a sink may ignore them.
    virtual HRESULT OnEvent(uint32_t eventType, HRESULT status, const char* text,
                            void* context) = 0;

protected:
    ~IHXTEventSink() = default;
};

class IEncEventManager : public IEncUnknown
{
public:
    virtual HRESULT Subscribe(IHXTEventSink* sink) = 0;
    virtual HRESULT Unsubscribe(IHXTEventSink* sink) = 0;

protected:
    ~IEncEventManager() = default;
};

class IEncMediaSample : public IEncUnknown
{
public:
    // size may be null; the buffer stays valid while the sample is referenced.
    virtual HRESULT GetBuffer(uint8_t** data, uint32_t* size) = 0;
    virtual HRESULT SetFlags(uint32_t flags) = 0;
    // Milliseconds.
    virtual HRESULT SetTime(int64_t start, int64_t end) = 0;

protected:
    ~IEncMediaSample() = default;
};

class IEncSampleAllocator : public IEncUnknown
{
public:
    virtual HRESULT GetSample(uint32_t size, IEncMediaSample** sample) = 0;

protected:
    ~IEncSampleAllocator() = default;
};

class IEncInputPin : public IEncUnknown
{
public:
    // 1 takes the pin into the job; 0 leaves its stream out.
    virtual HRESULT Enable(uint32_t enabled) = 0;
    virtual HRESULT EncodeSample(IEncMediaSample* sample) = 0;

protected:
    ~IEncInputPin() = default;
};

class IEncVideoPinFormat : public IEncUnknown
{
public:
    virtual HRESULT SetFrameSize(uint32_t width, uint32_t height) = 0;
    virtual HRESULT SetColorFormat(uint32_t format) = 0;
    virtual HRESULT SetFrameRate(double framesPerSecond) = 0;

protected:
    ~IEncVideoPinFormat() = default;
};

class IEncAudioPinFormat : public IEncUnknown
{
public:
    virtual HRESULT SetSampleRate(uint32_t samplesPerSecond) = 0;
    virtual HRESULT SetSampleFormat(uint32_t format) = 0;
    virtual HRESULT SetChannelFormat(uint32_t channelCode) = 0;

protected:
    ~IEncAudioPinFormat() = default;
};

class IEncInput : public IEncUnknown
{
public:
    // "videoInputPin" or "audioInputPin"; the object answers IEncInputPin and its pin format.
    virtual HRESULT GetPin(const char* name, IEncUnknown** pin) = 0;

protected:
    ~IEncInput() = default;
};

class IEncDestination : public IEncUnknown
{
protected:
    ~IEncDestination() = default;
};

class IEncStream : public IEncUnknown
{
protected:
    ~IEncStream() = default;
};

class IEncAudience : public IEncPropertyBag
{
public:
    // Clears the audience; both arguments are reserved and must be 0.
    virtual HRESULT Initialize(uint32_t kind, uint32_t reserved) = 0;
    virtual HRESULT AddStream(IEncStream* stream) = 0;

protected:
    ~IEncAudience() = default;
};

class IEncMediaProfile : public IEncPropertyBag
{
public:
    virtual HRESULT AddAudience(IEncAudience* audience) = 0;

protected:
    ~IEncMediaProfile() = default;
};

class IEncOutputProfile : public IEncUnknown
{
public:
    virtual HRESULT AddDestination(IEncDestination* destination) = 0;
    virtual HRESULT SetMediaProfile(IEncMediaProfile* profile) = 0;
    virtual HRESULT GetMediaProfile(IEncMediaProfile** profile) = 0;

protected:
    ~IEncOutputProfile() = default;
};

class IEncJob : public IEncUnknown
{
public:
    virtual HRESULT SetInput(IEncInput* input) = 0;
    virtual HRESULT AddOutputProfile(IEncOutputProfile* profile) = 0;
    virtual HRESULT GetOutputProfile(uint32_t index, IEncOutputProfile** profile) = 0;
    virtual HRESULT GetInput(IEncInput** input) = 0;
    virtual HRESULT GetMetadata(IEncPropertyBag** metadata) = 0;
    virtual HRESULT GetEventManager(IEncEventManager** manager) = 0;
    virtual HRESULT StartEncoding(uint32_t flags) = 0;

protected:
    ~IEncJob() = default;
};

class IEncJobFactory : public IEncUnknown
{
public:
    // Job, property bag, audience, sample allocator (and every kind BuildInstance makes).
    virtual HRESULT CreateInstance(const GUID& iid, void** object) = 0;
    // Input, destination and stream from a bag; output and media profile with a null bag.
    // The two reserved arguments must be 0.
    virtual HRESULT BuildInstance(const GUID& iid, IEncPropertyBag* bag, void** object,
                                  uint32_t reserved1, uint32_t reserved2) = 0;

protected:
    ~IEncJobFactory() = default;
};

#define ENCSDK_EXPORT __attribute__((visibility("default")))

extern "C"
{
    // block: "name=value\0" entries ending with an empty entry; the SDK copies what it keeps.
    ENCSDK_EXPORT HRESULT SetDLLAccessPath(const char* block);
    ENCSDK_EXPORT HRESULT HXTCreateJobFactory(IEncJobFactory** factory);
}

using SetDLLAccessPathFunc = HRESULT (*)(const char* block);
using HXTCreateJobFactoryFunc = HRESULT (*)(IEncJobFactory** factory);
