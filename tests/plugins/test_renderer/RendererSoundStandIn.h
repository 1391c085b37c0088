#pragma once
// The renderer's test build offers, beside its hand-moved clock, a stand-in for the sound
// device: a sound output of the test's own, reached by a run-time cast from the filter as the
// probe is. The shipped plug-in has no such role.

#include "plugins/renderer/SoundOutput.h"

class IRendererSoundStandIn
{
public:
    // Runs with a connected audio input play to what the factory makes instead of the sound
    // device (whatever QV_RENDERER_SOUND_DEVICE says); an empty factory brings the device
    // back. Switched between jobs, while stopped.
    virtual void UseSoundOutput(SoundOutputFactory factory) = 0;

protected:
    ~IRendererSoundStandIn() = default;
};
