#pragma once
// A synthetic heart-rate signal as the ergometer samples it (200 a second): a steady level with a
// short dip at every beat, which the smoothed signal turns into one trough per beat.

#include <cstdint>
#include <vector>

struct HeartSignal {
    int level = 600;
    int depth = 200;
    int dipSamples = 25;

    // One sample per entry; a dip starts at every given beat sample.
    std::vector<int> fromBeats(const std::vector<uint32_t>& beats, uint32_t length) const
    {
        std::vector<int> s(length, level);
        for (uint32_t b : beats)
            for (uint32_t i = b; i < b + static_cast<uint32_t>(dipSamples) && i < length; ++i)
                s[i] = level - depth;
        return s;
    }

    // Regular beats every `period` samples from `start` on.
    std::vector<int> regular(uint32_t period, uint32_t length, uint32_t start = 0) const
    {
        std::vector<uint32_t> beats;
        for (uint32_t b = start; b < length; b += period)
            beats.push_back(b);
        return fromBeats(beats, length);
    }
};
