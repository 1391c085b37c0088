#pragma once
// One stream of the input that the decoder decodes and hands on through its output pin.

#include "pluginkit/MMBaseOutPin.h"
#include "plugins/media/FFUtil.h"

struct CDecodedStream
{
    int index = -1; // in the input's format context; -1 when the input has no such stream
    AVStream* stream = nullptr;
    CodecContextPtr codec;
    CMMBaseOutPin* pin = nullptr;
    bool done = false; // past the range end, or the receiver wants no more

    // A stream nobody listens to is not decoded at all.
    bool Listened() const { return pin && pin->IsConnected(); }
};
