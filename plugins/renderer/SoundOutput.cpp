#include "plugins/renderer/SoundOutput.h"

#include <alsa/asoundlib.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>

namespace
{
// Sound the device holds: enough to ride out a busy moment, short enough that pause, seek
// and volume are heard at once.
constexpr unsigned kLatencyMicroseconds = 100000;

void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

// ALSA reports every device it cannot open on standard error; the renderer falls back to its
// clock, which is no error.
void QuietAlsa()
{
    static const bool quiet = [] { return snd_lib_error_set_handler(&IgnoreAlsaError) == 0; }();
    (void)quiet;
}
// ALSA reads its configuration into a global cache on the first open and keeps it until told
// to free it. The renderer is a plug-in the host may unload, taking ALSA with it and leaving
// the cache behind unreachable, so the cache is freed whenever no device of this plug-in is
// open. Opens and the freeing go under one lock, so the cache is never freed while one of our
// opens reads it.
class CAlsaUsers
{
public:
    static CAlsaUsers& Get()
    {
        static CAlsaUsers users;
        return users;
    }

    int Open(snd_pcm_t** pcm, const std::string& device)
    {
        std::lock_guard lock(m_mutex);
        const int result = snd_pcm_open(pcm, device.c_str(), SND_PCM_STREAM_PLAYBACK, 0);
        if (result >= 0)
            ++m_open;
        else
            FreeCacheIfUnused();
        return result;
    }

    void Close(snd_pcm_t* pcm)
    {
        std::lock_guard lock(m_mutex);
        snd_pcm_close(pcm);
        --m_open;
        FreeCacheIfUnused();
    }

private:
    void FreeCacheIfUnused()
    {
        if (m_open == 0)
            snd_config_update_free_global();
    }

    std::mutex m_mutex;
    int m_open = 0;
};
} // namespace

struct CSoundOutput::State
{
    snd_pcm_t* pcm = nullptr;
    int channels = 0;
    int rate = 0;
    int64_t bufferFrames = 0;
};

CSoundOutput::CSoundOutput() : m_state(std::make_unique<State>()) {}

CSoundOutput::~CSoundOutput()
{
    Close();
}

std::string CSoundOutput::DeviceName()
{
    const char* name = std::getenv("QV_RENDERER_SOUND_DEVICE");
    return name && *name ? name : "default";
}

bool CSoundOutput::Open(const std::string& device, int channels, int rate)
{
    Close();
    if (channels <= 0 || rate <= 0)
        return false;
    QuietAlsa();
    snd_pcm_t* pcm = nullptr;
    if (CAlsaUsers::Get().Open(&pcm, device) < 0)
        return false;
    snd_pcm_uframes_t buffer = 0;
    snd_pcm_uframes_t period = 0;
    if (snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED,
                           unsigned(channels), unsigned(rate), 1, kLatencyMicroseconds) < 0 ||
        snd_pcm_get_params(pcm, &buffer, &period) < 0)
    {
        CAlsaUsers::Get().Close(pcm);
        return false;
    }
    m_state->pcm = pcm;
    m_state->channels = channels;
    m_state->rate = rate;
    m_state->bufferFrames = int64_t(buffer);
    return true;
}

void CSoundOutput::Close()
{
    if (m_state->pcm)
    {
        snd_pcm_drop(m_state->pcm);
        CAlsaUsers::Get().Close(m_state->pcm);
    }
    *m_state = State{};
}

bool CSoundOutput::IsOpen() const
{
    return m_state->pcm != nullptr;
}

int64_t CSoundOutput::BufferTime() const
{
    return m_state->rate > 0 ? m_state->bufferFrames * 1000000 / m_state->rate : 0;
}

bool CSoundOutput::Write(const int16_t* samples, int frames)
{
    snd_pcm_t* pcm = m_state->pcm;
    if (!pcm)
        return false;
    while (frames > 0)
    {
        snd_pcm_sframes_t written = snd_pcm_writei(pcm, samples, snd_pcm_uframes_t(frames));
        if (written == -EAGAIN || written == -EINTR)
            continue;
        if (written < 0)
        {
            // An underrun (the device ran dry) or a suspend is recovered; anything else ends
            // the sound.
            if (snd_pcm_recover(pcm, int(written), 1) < 0)
            {
                Close();
                return false;
            }
            continue;
        }
        samples += written * m_state->channels;
        frames -= int(written);
    }
    return true;
}

int64_t CSoundOutput::Delay()
{
    snd_pcm_sframes_t delay = 0;
    if (!m_state->pcm || snd_pcm_delay(m_state->pcm, &delay) < 0 || delay < 0)
        return 0;
    return int64_t(delay) * 1000000 / m_state->rate;
}

void CSoundOutput::Drop()
{
    if (!m_state->pcm)
        return;
    snd_pcm_drop(m_state->pcm);
    snd_pcm_prepare(m_state->pcm);
}
