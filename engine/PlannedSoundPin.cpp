/*
 * Stands in for an audio output pin that has no real source yet, so a muxer can get an audio input
 * from the planned format. Plan derives a 16-bit PCM format from the file's channel count and
 * rate, with nonzero parameter values taking precedence. ConnectTo then offers that type to the
 * muxer. m_type.format points at this object's own m_wave, so the type is usable only while the
 * pin lives. Every operation that would carry data or change the link returns MM_E_FAIL.
 */
#include "engine/PlannedSoundPin.h"

#include "engine/interfaces/MMLimits.h"

void CPlannedSoundPin::Plan(int fileChannels, int fileRate, IMMAVParameter* params)
{
    // Clearing both first means any early return leaves no format from an earlier Plan.
    m_wave = MMWaveFormat{};
    m_type = MMMediaType{};
    if (fileChannels <= 0)
        return;
    const int channels =
        params && params->GetAudioChannels() > 0 ? params->GetAudioChannels() : fileChannels;
    const int rate =
        params && params->GetAudioSampleRate() > 0 ? params->GetAudioSampleRate() : fileRate;
    // Values outside the MMLimits bounds leave the pin unplanned rather than building a format the
    // muxer would reject.
    if (channels <= 0 || channels > MM_MAX_AUDIO_CHANNELS || rate <= 0 || rate > MM_MAX_SAMPLE_RATE)
        return;
    m_wave.formatTag = MM_WAVE_FORMAT_PCM;
    m_wave.channels = uint16_t(channels);
    m_wave.samplesPerSec = uint32_t(rate);
    m_wave.bitsPerSample = 16;
    // Two bytes per sample per channel. For example, 2 channels at 44100 Hz give blockAlign 4 and
    // avgBytesPerSec 176400.
    m_wave.blockAlign = uint16_t(channels * 2);
    m_wave.avgBytesPerSec = uint32_t(rate) * m_wave.blockAlign;
    m_type.majorType = MM_MAJOR_AUDIO;
    m_type.format = &m_wave;
}

bool CPlannedSoundPin::ConnectTo(IMMFilter* muxer)
{
    int count = 0;
    if (!IsPlanned() || !muxer || muxer->GetPinCount(&count) != 0)
        return false;
    for (int index = 0; index < count; ++index)
    {
        IMMPin* pin = nullptr;
        int direction = -1;
        // Pins that cannot be read, outputs, pins already connected, and pins that refuse the
        // planned type are skipped.
        if (muxer->GetPin(index, &pin) != 0 || !pin || pin->GetDirection(&direction) != 0 ||
            direction != MM_PIN_INPUT || pin->IsConnected() != 0 ||
            pin->CheckMediaType(&m_type) != 0)
            continue;
        // The first acceptable pin decides the result. A refusal from its ReceiveConnection
        // returns false without trying later pins.
        return pin->ReceiveConnection(this, &m_type) == 0;
    }
    return false;
}

int CPlannedSoundPin::Connect(IMMPin*)
{
    return MM_E_FAIL;
}

int CPlannedSoundPin::ReceiveConnection(IMMPin*, const MMMediaType*)
{
    return MM_E_FAIL;
}

int CPlannedSoundPin::Disconnect()
{
    return 0;
}

int CPlannedSoundPin::CheckMediaType(const MMMediaType* type)
{
    return type && type->majorType == MM_MAJOR_AUDIO ? 0 : MM_E_FAIL;
}

int CPlannedSoundPin::GetOwner(IMMFilter** filter)
{
    if (filter)
        *filter = nullptr;
    return MM_E_FAIL;
}

int CPlannedSoundPin::GetMediaType(MMMediaType** type)
{
    if (!type || !IsPlanned())
        return MM_E_FAIL;
    *type = &m_type;
    return 0;
}

int CPlannedSoundPin::GetDirection(int* direction)
{
    if (!direction)
        return MM_E_FAIL;
    *direction = MM_PIN_OUTPUT;
    return 0;
}

int CPlannedSoundPin::EndOfStream()
{
    return MM_E_FAIL;
}

int CPlannedSoundPin::BeginFlush()
{
    return MM_E_FAIL;
}

int CPlannedSoundPin::EndFlush()
{
    return MM_E_FAIL;
}

int CPlannedSoundPin::NewSegment(int64_t, int64_t, double)
{
    return MM_E_FAIL;
}

int CPlannedSoundPin::IsConnected()
{
    // The pin keeps no link state, so it always reports itself unconnected, even after a
    // successful ConnectTo.
    return 0;
}
