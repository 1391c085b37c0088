#pragma once
// The ranges of the parameter set's picture and sound values that the filters take (0 keeps
// the source's value), and of the media they convert. Host and plug-ins read them from here,
// so that the host can say which value a filter refused.

constexpr int MM_MAX_PICTURE_SIDE = 16384;
constexpr int MM_MAX_AUDIO_CHANNELS = 8;
constexpr int MM_MAX_SAMPLE_RATE = 384000;
