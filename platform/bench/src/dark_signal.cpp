#include "dark_signal.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vistra::bench
{

DarkSignalGenerator::DarkSignalGenerator(const DarkSignal& darkSignal, std::size_t position)
    : signal(darkSignal), engine(darkSignal.seed + static_cast<std::uint32_t>(position) * 7919u)
{
}

// A standard normal number by the Box-Muller transform over the engine's raw output, so the values do not
// depend on the standard library's distributions.
double DarkSignalGenerator::normal()
{
    const double first = (static_cast<double>(engine()) + 1.0) / 4294967297.0;
    const double second = static_cast<double>(engine()) / 4294967296.0;
    return std::sqrt(-2.0 * std::log(first)) * std::cos(2.0 * std::numbers::pi * second);
}

std::vector<std::uint8_t> DarkSignalGenerator::nextReading()
{
    constexpr int words = 128;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(2 * words);
    for (int word = 0; word < words; ++word)
    {
        const double value = std::clamp(std::round(signal.level + signal.noise * normal()), -2047.0, 63488.0);
        const auto wire = static_cast<std::uint16_t>(value < 0.0 ? 65536.0 + value : value);
        bytes.push_back(static_cast<std::uint8_t>(wire >> 8));
        bytes.push_back(static_cast<std::uint8_t>(wire & 0xFF));
    }
    return bytes;
}

} // namespace vistra::bench
