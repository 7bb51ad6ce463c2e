#pragma once
// Inside the bench library: the raw dark readings an instrument answers to a measurement request.

#include "bench/usb_settings.h"

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace vistra::bench
{

class DarkSignalGenerator
{
public:
    // The generator starts from the signal's seed and the instrument's position, so every run of a
    // bench reads the same values.
    DarkSignalGenerator(const DarkSignal& signal, std::size_t position);

    // The next reading: 128 words, big-endian, each the level plus noise, rounded and kept within what
    // a word carries (-2047 as F801 up to 63488 as F800).
    std::vector<std::uint8_t> nextReading();

private:
    double normal();

    DarkSignal signal;
    std::mt19937 engine;
};

} // namespace vistra::bench
