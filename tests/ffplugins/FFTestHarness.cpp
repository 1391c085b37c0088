#include "tests/ffplugins/FFTestHarness.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <stdexcept>

namespace fftest
{
// A library that cannot be opened, a missing init symbol, a negative init result or a null info
// each throw std::runtime_error naming the library; otherwise the result is whatever GetFilter
// returns for kind.
IMMFilter* LoadFilter(const char* library, int kind)
{
    // Loaded like the host does: local binding, resolved now; never unloaded here.
    void* handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        throw std::runtime_error(std::string("cannot load ") + library + ": " + dlerror());
    auto init = reinterpret_cast<MMInitFunction>(dlsym(handle, MM_INIT_SYMBOL));
    IMMPlugInInfo* info = nullptr;
    if (!init || init(&info) < 0 || !info)
        throw std::runtime_error(std::string("no plug-in in ") + library);
    return info->GetFilter(kind);
}

IMMFilter* Decoder()
{
    // A function-local static is initialised once even with several threads; if LoadFilter throws,
    // nothing is stored and the next call tries again.
    static IMMFilter* filter = LoadFilter(QV_FF_DECODER, MM_FILTER_SOURCE);
    return filter;
}

IMMFilter* Transform()
{
    static IMMFilter* filter = LoadFilter(QV_FF_TRANSFORM, MM_FILTER_TRANSFORM);
    return filter;
}

IMMSourceFilter* DecoderRole()
{
    // Null when the decoder object does not also implement IMMSourceFilter.
    return dynamic_cast<IMMSourceFilter*>(Decoder());
}

IMMTransFilter* TransformRole()
{
    return dynamic_cast<IMMTransFilter*>(Transform());
}

bool RunFfmpeg(const std::string& arguments)
{
    // -nostdin keeps ffmpeg from reading the terminal and -y overwrites an existing output; any
    // nonzero status from std::system, including a shell that could not run, counts as failure.
    const std::string command = "ffmpeg -nostdin -hide_banner -v error -y " + arguments;
    return std::system(command.c_str()) == 0;
}

namespace
{
const std::string kPicture = "-f lavfi -i testsrc=size=320x240:rate=25 ";
const std::string kTone = "-f lavfi -i sine=frequency=440:sample_rate=44100 ";
const std::string kH264 = "-c:v libx264 -preset ultrafast -pix_fmt yuv420p ";

// Single quotes make the shell pass a path containing spaces as one argument.
std::string Quoted(const fs::path& path)
{
    return "'" + path.string() + "'";
}
} // namespace

Media::Media()
{
    // Only records whether the program starts; Make does not consult it, so callers check Ready
    // before relying on generated files.
    m_ready = std::system("ffmpeg -nostdin -hide_banner -version > /dev/null 2>&1") == 0;
}

const Media& Media::Get()
{
    static Media media;
    return media;
}

fs::path Media::operator/(const std::string& name) const
{
    // The lock is held across Ensure and Make, including Make's own nested Ensure for
    // truncated.mp4, which is why neither of them locks again (std::mutex is not recursive).
    std::lock_guard lock(m_mutex);
    Ensure(name);
    // The path is returned even when generation failed, so the caller finds no file there.
    return m_dir.Path() / name;
}

bool Media::Ensure(const std::string& name) const
{
    // Only successes are recorded, so a name whose generation failed is tried again on its next
    // request.
    if (m_made.count(name))
        return true;
    if (!Make(name))
        return false;
    m_made.insert(name);
    return true;
}

bool Media::Make(const std::string& name) const
{
    const fs::path dir = m_dir.Path();
    const std::string out = Quoted(dir / name);
    // Each name maps to one recipe; ffmpeg picks the container from the output file's extension.
    if (name == "h264_aac.mp4")
        return RunFfmpeg(kPicture + kTone + "-t 2 " + kH264 + "-c:a aac -ac 2 " + out);
    if (name == "mpeg4_mp3.avi")
        return RunFfmpeg(kPicture + kTone + "-t 2 -c:v mpeg4 -q:v 4 -c:a libmp3lame -ac 2 " + out);
    if (name == "tone.wav")
        return RunFfmpeg("-f lavfi -i sine=frequency=440:sample_rate=48000 -t 2 -c:a pcm_s16le "
                         "-ac 2 " +
                         out);
    if (name == "video_only.mp4")
        return RunFfmpeg(kPicture + "-t 2 " + kH264 + "-an " + out);
    if (name == "audio_only.mp3")
        return RunFfmpeg(kTone + "-t 2 -c:a libmp3lame -ac 1 " + out);
    if (name == "odd_322x242.mp4")
        return RunFfmpeg("-f lavfi -i testsrc=size=322x242:rate=25 -t 2 " + kH264 + out);
    if (name == "ntsc.mp4")
        return RunFfmpeg("-f lavfi -i testsrc=size=320x240:rate=30000/1001 -t 2 " + kH264 + out);
    // Every picture packet damaged (the parameter sets in the header are whole): each of its
    // 300 packets is refused in turn, more in a row than the decoder's limit, and it never
    // makes a picture.
    if (name == "damaged.mp4")
        return RunFfmpeg("-f lavfi -i testsrc2=size=160x90:rate=25 -t 12 " + kH264 +
                         "-bsf:v noise=amount=2 " + out);
    // No container: nothing records how long it lasts.
    if (name == "raw.h264")
        return RunFfmpeg(kPicture + "-t 1 " + kH264 + "-f h264 " + out);
    // Sound a little longer than the pictures, so the streams end apart and the container's
    // length need not reach the end of the last sound frame.
    if (name.rfind("uneven.", 0) == 0)
    {
        // uneven.flv gets flv1 with MP3, uneven.ts gets MPEG-2 video with MP2, and any other
        // "uneven." name gets H.264 with AAC.
        const std::string codecs = name == "uneven.flv"  ? "-c:v flv1 -c:a libmp3lame "
                                   : name == "uneven.ts" ? "-c:v mpeg2video -c:a mp2 "
                                                         : kH264 + "-c:a aac ";
        // The durations are set on the sources themselves: 2 s of pictures against 2.07 s of
        // sound.
        return RunFfmpeg("-f lavfi -i testsrc=size=320x240:rate=25:duration=2 "
                         "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=2.07 " +
                         codecs + "-ac 2 " + out);
    }
    // Beyond what can be converted: a rate above the highest, more channels than are
    // converted with no layout to mix them down by, a picture wider than the widest.
    if (name == "rate_400k.wav")
        return RunFfmpeg("-f lavfi -i sine=frequency=440:sample_rate=400000 -t 0.2 "
                         "-c:a pcm_s16le " +
                         out);
    if (name == "channels_10.wav" || name == "channels_64.wav")
    {
        // Written directly instead of through ffmpeg, with 10 or 64 channels chosen from the name.
        qvtest::WriteBytes(dir / name,
                           qvtest::PlainWav(name == "channels_10.wav" ? 10 : 64, 8000, 1600));
        return true;
    }
    if (name == "wide_20000x16.mkv")
        return RunFfmpeg("-f lavfi -i testsrc=size=20000x16:rate=25 -frames:v 2 -c:v ffv1 " + out);
    if (name == "odd_321x241.mkv")
        return RunFfmpeg("-f lavfi -i testsrc=size=321x241:rate=25 -t 1 -c:v ffv1 " + out);
    // "solid_<w>x<h>_<pixel format>.avi": five pictures of kSolidColour, lossless.
    int width = 0, height = 0;
    char format[16] = {};
    // sscanf returns 3 only when width, height and format all parse; %15 keeps the format within
    // the 16-byte buffer plus terminator. For "solid_2x2_yuv420p.avi" the result is width 2,
    // height 2, format "yuv420p".
    if (std::sscanf(name.c_str(), "solid_%dx%d_%15[a-z0-9].avi", &width, &height, format) == 3)
    {
        char colour[16];
        // Prints "0x" and six uppercase hex digits, so kSolidColour becomes 0xC03060.
        std::snprintf(colour, sizeof colour, "0x%06X", unsigned(kSolidColour));
        // The colour source refuses the smallest sizes, so they come from scaling down.
        return RunFfmpeg(std::string("-f lavfi -i color=c=") + colour +
                         ":size=32x32:rate=25 -vf scale=" + std::to_string(width) + ":" +
                         std::to_string(height) + ":flags=neighbor -frames:v 5 -c:v ffv1 " +
                         "-pix_fmt " + format + " " + out);
    }

    // Bad inputs, made from good ones.
    std::mt19937 random(20240611);
    // The generator is seeded with a constant and created anew on each Make call, so random.mp4
    // and damaged.ts come out byte-identical whichever file was made first.
    if (name == "truncated.mp4")
    {
        // Generates and records the good file first when it is not yet made; this runs under the
        // lock already held by operator/.
        if (!Ensure("h264_aac.mp4"))
            return false;
        const std::string whole = qvtest::ReadBytes(dir / "h264_aac.mp4");
        // Keeps the first half of the bytes, rounded down: a 100001-byte file leaves 50000.
        qvtest::WriteBytes(dir / name, whole.substr(0, whole.size() / 2));
        return true;
    }
    if (name == "random.mp4")
    {
        // 64 KiB of noise; char() keeps the low 8 bits of each 32-bit draw.
        std::string noise(64 * 1024, '\0');
        for (char& c : noise)
            c = char(random());
        qvtest::WriteBytes(dir / name, noise);
        return true;
    }
    if (name == "empty.mp4")
    {
        // A zero-length file.
        qvtest::WriteBytes(dir / name, "");
        return true;
    }
    if (name == "unknown_codec.avi")
    {
        // A FOURCC nobody knows in place of the MPEG-4 one.
        if (!RunFfmpeg("-f lavfi -i testsrc=size=320x240:rate=25 -t 1 -c:v mpeg4 -an " + out))
            return false;
        std::string avi = qvtest::ReadBytes(dir / name);
        // Each replacement keeps the same length, so offsets stay valid; the search resumes at the
        // same spot, where "QVXX" no longer matches, and moves on to the next occurrence.
        for (size_t at = avi.find("FMP4"); at != std::string::npos; at = avi.find("FMP4", at))
            avi.replace(at, 4, "QVXX");
        qvtest::WriteBytes(dir / name, avi);
        return true;
    }
    if (name == "damaged.ts")
    {
        // Garbage over a stretch in the middle of a transport stream: decoding must skip it.
        if (!RunFfmpeg(kPicture + kTone + "-t 2 -c:v mpeg2video -q:v 4 -c:a mp2 -f mpegts " + out))
            return false;
        std::string ts = qvtest::ReadBytes(dir / name);
        // Overwrites the bytes from 40% up to 50% of the file: a 10000-byte stream gets indices
        // 4000 to 4999 replaced.
        for (size_t i = ts.size() * 2 / 5; i < ts.size() / 2; ++i)
            ts[i] = char(random());
        qvtest::WriteBytes(dir / name, ts);
        return true;
    }
    return false; // "missing.mp4" and any other name stay missing
}

MediaFileInfo MakeInfo(const fs::path& path)
{
    MediaFileInfo info;
    // Every field starts at zero; then the path is set and the range end is left open with
    // MM_TIME_NONE.
    std::memset(&info, 0, sizeof(info));
    const std::wstring wide = qvtest::Wx(path).ToStdWstring();
    info.SetSourcePath(wide.c_str());
    info.rangeEnd = MM_TIME_NONE;
    return info;
}

bool Signal::WaitUntil(const std::function<bool()>& done, std::chrono::seconds limit)
{
    std::unique_lock lock(mutex);
    // The predicate is checked before waiting and after each wake-up, and its last value is
    // returned, so the result is true whenever done held by the deadline.
    return changed.wait_for(lock, limit, done);
}

int CFakeGraph::Notify(int senderKind, int code, int, int)
{
    {
        std::lock_guard lock(m_mutex);
        // The call is logged under the graph's own mutex and that mutex is released before the
        // shared signal is notified.
        m_calls.push_back({senderKind, code});
    }
    m_signal.Notify();
    // Only a transform's MM_NOTIFY_COMPLETE gets the configurable answer; every other notification
    // gets 0.
    return senderKind == MM_FILTER_TRANSFORM && code == MM_NOTIFY_COMPLETE ? m_mergeAnswer.load()
                                                                           : 0;
}

std::vector<NotifyCall> CFakeGraph::Calls()
{
    std::lock_guard lock(m_mutex);
    // A copy is returned so the caller can inspect it without holding the lock.
    return m_calls;
}

bool CFakeGraph::Has(int kind, int code)
{
    std::lock_guard lock(m_mutex);
    for (const NotifyCall& call : m_calls)
        if (call.kind == kind && call.code == code)
            return true;
    return false;
}

CRecordingSink::CRecordingSink(Signal& signal) : m_signal(signal) {}

int CRecordingSink::Pin::ReceiveConnection(IMMPin*, const MMMediaType* type)
{
    // A kept muxer is connected again for each merged file, so a new connection replaces
    // the old one.
    if (CheckMediaType(type) != 0)
        return -1;
    // The type and its format block are copied into pin-owned storage and format is repointed at
    // the copy, so GetMediaType never refers to the upstream pin's memory; type->format must hold
    // at least a full header of the pin's kind.
    m_type = *type;
    if (m_major == MM_MAJOR_VIDEO)
    {
        std::memcpy(&m_video, type->format, sizeof(m_video));
        m_type.format = &m_video;
    }
    else
    {
        std::memcpy(&m_audio, type->format, sizeof(m_audio));
        m_type.format = &m_audio;
    }
    m_connected = true;
    return 0;
}

int CRecordingSink::Pin::Disconnect()
{
    m_connected = false;
    return 0;
}

int CRecordingSink::Pin::CheckMediaType(const MMMediaType* type)
{
    // Accepts only a non-null type of this pin's major type with a non-null format block.
    return type && type->majorType == m_major && type->format ? 0 : -1;
}

int CRecordingSink::Pin::GetOwner(IMMFilter** filter)
{
    *filter = &m_owner;
    return 0;
}

int CRecordingSink::Pin::GetMediaType(MMMediaType** type)
{
    *type = &m_type;
    return 0;
}

int CRecordingSink::Pin::GetDirection(int* direction)
{
    *direction = MM_PIN_INPUT;
    return 0;
}

int CRecordingSink::Pin::EndOfStream()
{
    {
        std::lock_guard lock(m_owner.m_mutex);
        // The counter is chosen by the pin's major type.
        ++(m_major == MM_MAJOR_VIDEO ? m_owner.m_videoEnds : m_owner.m_audioEnds);
    }
    m_owner.m_signal.Notify();
    return 0;
}

int CRecordingSink::Pin::Receive(MMMediaSample* sample)
{
    std::unique_lock lock(m_owner.m_mutex);
    // One count covers samples on both pins, so the throw and hold thresholds apply to the
    // combined sequence.
    ++m_owner.m_received;
    // With m_throwAfter 3, the fourth sample throws the text as a const wchar_t*; unwinding
    // releases the lock.
    if (m_owner.m_throwText && m_owner.m_received > m_owner.m_throwAfter)
        throw m_owner.m_throwText;
    if (m_owner.m_holdAfter > 0 && m_owner.m_received > m_owner.m_holdAfter)
    {
        m_owner.m_holding = true;
        // The waiting test takes the signal's lock before the sink's, so never the reverse.
        lock.unlock();
        m_owner.m_signal.Notify();
        lock.lock();
        // Stop sets the state under this same mutex, so the wake-up cannot be lost between the
        // predicate check and the wait; the held sample is refused with -1 and not recorded.
        m_owner.m_released.wait(lock, [this] { return m_owner.m_state == MM_STATE_STOPPED; });
        return -1;
    }
    const ReceivedSample record{sample->startTime, sample->duration, sample->size};
    if (m_major == MM_MAJOR_VIDEO)
    {
        // Only the bytes of the first video sample are kept.
        if (m_owner.m_videoSamples.empty())
            m_owner.m_firstPicture.assign(sample->data, sample->data + sample->size);
        m_owner.m_videoSamples.push_back(record);
    }
    else
    {
        m_owner.m_audioSamples.push_back(record);
        m_owner.m_audioBytes += sample->size;
        // The scan stops at the first nonzero byte; once m_audioAllZero is false it stays false
        // for later samples.
        for (int32_t i = 0; i < sample->size && m_owner.m_audioAllZero; ++i)
            m_owner.m_audioAllZero = sample->data[i] == 0;
    }
    return 0;
}

int CRecordingSink::Close()
{
    m_videoPin.Disconnect();
    m_audioPin.Disconnect();
    return 0;
}

int CRecordingSink::Run()
{
    m_state = MM_STATE_RUNNING;
    return 0;
}

int CRecordingSink::Pause()
{
    m_state = MM_STATE_PAUSED;
    return 0;
}

int CRecordingSink::Stop()
{
    {
        std::lock_guard lock(m_mutex);
        // Setting the state under m_mutex pairs with the predicate wait in Receive.
        m_state = MM_STATE_STOPPED;
    }
    m_released.notify_all();
    return 0;
}

int CRecordingSink::GetPinCount(int* count)
{
    *count = m_offerVideo ? 2 : 1;
    return 0;
}

int CRecordingSink::GetPin(int index, IMMPin** pin)
{
    if (!m_offerVideo)
        ++index;
    *pin = index == 0   ? static_cast<IMMPin*>(&m_videoPin)
           : index == 1 ? static_cast<IMMPin*>(&m_audioPin)
                        : nullptr;
    return *pin ? 0 : -1;
}

int CRecordingSink::GetGraph(IMMGraphManager** graph)
{
    *graph = nullptr;
    return 0;
}

bool CRecordingSink::Ended()
{
    std::lock_guard lock(m_mutex);
    // An unconnected pin counts as ended: with only audio connected, one audio end of stream is
    // enough.
    return (!m_videoPin.IsConnected() || m_videoEnds > 0) &&
           (!m_audioPin.IsConnected() || m_audioEnds > 0);
}

int CRecordingSink::EndCount(int major)
{
    std::lock_guard lock(m_mutex);
    return major == MM_MAJOR_VIDEO ? m_videoEnds : m_audioEnds;
}

int ConnectFilters(IMMFilter* up, IMMFilter* down)
{
    int upCount = 0;
    // Output pins that fail any query, are not outputs or have no media type are skipped.
    if (up->GetPinCount(&upCount) != 0)
        return -1;
    for (int i = 0; i < upCount; ++i)
    {
        IMMPin* out = nullptr;
        int direction = -1;
        MMMediaType* type = nullptr;
        if (up->GetPin(i, &out) != 0 || !out || out->GetDirection(&direction) != 0 ||
            direction != MM_PIN_OUTPUT || out->GetMediaType(&type) != 0)
            continue;
        int downCount = 0;
        // The result is ignored; on failure downCount stays 0 and no input is tried.
        down->GetPinCount(&downCount);
        for (int j = 0; j < downCount && !out->IsConnected(); ++j)
        {
            IMMPin* in = nullptr;
            if (down->GetPin(j, &in) != 0 || !in || in->GetDirection(&direction) != 0 ||
                direction != MM_PIN_INPUT)
                continue;
            if (in->CheckMediaType(type) == 0)
                out->Connect(in);
        }
    }
    int downCount = 0;
    down->GetPinCount(&downCount);
    // Succeeds when any input of down is connected, including one connected before this call.
    for (int j = 0; j < downCount; ++j)
    {
        IMMPin* in = nullptr;
        int direction = -1;
        if (down->GetPin(j, &in) == 0 && in && in->GetDirection(&direction) == 0 &&
            direction == MM_PIN_INPUT && in->IsConnected())
            return 0;
    }
    return -1;
}

// Both pointers are the process-wide plug-in filters, so chains alive at the same time share them.
CChain::CChain() : m_source(Decoder()), m_transform(Transform()) {}

CChain::~CChain()
{
    Teardown();
}

int CChain::Build(MediaFileInfo& file, bool appendMerged)
{
    IMMSourceFilter* source = DecoderRole();
    IMMTransFilter* transform = TransformRole();
    // When appending a merged file, the source's SetParameter and the transform's Reset are
    // skipped; the transform still receives the parameters.
    if (!appendMerged && source->SetParameter(&m_params) < 0)
        return -1;
    if (int result = source->Open(&file, MM_OPEN_RUN); result < 0)
        return result;
    if (!appendMerged)
        transform->Reset();
    if (int result = transform->SetParameter(&m_params); result < 0)
        return result;
    // A failed decoder-to-transform connection yields -2 and a failed transform-to-sink connection
    // -3, distinct from the plug-ins' own negative results.
    if (ConnectFilters(m_source, m_transform) != 0)
        return -2;
    if (ConnectFilters(m_transform, &m_sink) != 0)
        return -3;
    // The graph is set only after both connections succeed, so an earlier failure leaves the
    // filters without one.
    m_source->SetGraph(&m_graph);
    m_transform->SetGraph(&m_graph);
    return 0;
}

void CChain::Run()
{
    // Started against the data flow, sink first, so each filter is running before its upstream
    // starts sending.
    m_sink.Run();
    m_transform->Run();
    m_source->Run();
}

bool CChain::WaitForEnd()
{
    return m_signal.WaitUntil(
        [this]
        {
            // Ends on the sink's own end of stream, on a stream error from either plug-in, or on
            // the transform reporting completion; false after the 60 s default limit.
            return m_sink.Ended() || m_graph.Has(MM_FILTER_SOURCE, MM_NOTIFY_STREAM_ERROR) ||
                   m_graph.Has(MM_FILTER_TRANSFORM, MM_NOTIFY_STREAM_ERROR) ||
                   m_graph.Has(MM_FILTER_TRANSFORM, MM_NOTIFY_COMPLETE);
        });
}

void CChain::Teardown(bool keepSink)
{
    // Stopping the sink first releases a Receive held by m_holdAfter, so the streaming thread can
    // return before transform and source are stopped.
    m_sink.Stop();
    m_transform->Stop();
    m_source->Stop();
    m_source->Close();
    m_source->Reset();
    m_transform->Close();
    m_transform->Reset();
    // A kept sink stays connected for the next Build with appendMerged, where ReceiveConnection
    // replaces the old connection.
    if (!keepSink)
        m_sink.Close();
}
} // namespace fftest
