#pragma once
// A merged output takes its streams from its first file. When that file has no sound but a
// later file of the run has, the converter connects the muxer's sound input to this pin for the
// first file: it offers the format the later file's sound will come in and sends nothing, so
// the output has a sound stream from its start and the muxer fills the time before that file's
// sound with silence, as it does for a file without sound in the middle of a run.

#include "engine/interfaces/MMContract.h"

class CPlannedSoundPin final : public IMMPin
{
public:
    // The format a file's sound of these channels and rate reaches the muxer in: the parameter
    // set's channels and rate where it gives them (0 keeps the file's), else the file's. No
    // channels plans nothing.
    void Plan(int channels, int rate, IMMAVParameter* params);
    // Whether a format was planned.
    bool IsPlanned() const { return m_wave.channels != 0; }
    // Connects the first unconnected input pin of the muxer that takes the planned format;
    // true when one did.
    bool ConnectTo(IMMFilter* muxer);

    int Connect(IMMPin* receiver) override;
    int ReceiveConnection(IMMPin* connector, const MMMediaType* type) override;
    int Disconnect() override;
    int CheckMediaType(const MMMediaType* type) override;
    int GetOwner(IMMFilter** filter) override;
    int GetMediaType(MMMediaType** type) override;
    int GetDirection(int* direction) override;
    int EndOfStream() override;
    int BeginFlush() override;
    int EndFlush() override;
    int NewSegment(int64_t start, int64_t stop, double rate) override;
    int IsConnected() override;

private:
    MMWaveFormat m_wave{};
    MMMediaType m_type{};
};
