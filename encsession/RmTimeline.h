#pragma once

#include <array>
#include <cstdint>

namespace encsession
{

// Maps each stream's sample times onto one output time line starting at 0. When a stream's
// times jump back (the next file of a merged run starts again at its beginning) or far ahead,
// the stream continues where the longest stream ended, and the other stream follows it into
// the same segment so both stay in step. Streams are 0 (the picture) and 1 (the sound).
class Timeline
{
public:
    // The output time of a sample of the stream, in milliseconds like its own times.
    int64_t Map(int stream, int64_t start, int64_t end);
    // The output time of the stream's end.
    int64_t MapEnd(int stream, int64_t end) const;

private:
    struct Clock
    {
        bool started = false;
        int64_t offset = 0;
        unsigned epoch = 0;
        int64_t lastStart = 0;
        int64_t lastEnd = 0;
    };

    static bool Jumped(const Clock& clock, int64_t time);

    bool haveOrigin_ = false;
    int64_t offset_ = 0;
    unsigned epoch_ = 0;
    std::array<Clock, 2> clocks_;
};

} // namespace encsession
