#pragma once
// A scripted instrument facade for judging exact dark readings that no simulated instrument gives on
// purpose. Linked in place of the instrument library's facade; it records what the program asks.

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace fake_tarnel
{

using Answer = std::array<std::uint8_t, 256>;

struct Script
{
    // MeasureRequest answers, one per call; a request without one fails as a transfer would.
    std::deque<Answer> answers;
    // Opening the instrument fails from this opening on (counted from 1).
    std::optional<unsigned> openFailsFrom;
    // WriteEEPROM fails after taking the data.
    bool writeFails = false;
};

Script& script();
// The facade calls since the last reset, as "name(arguments)": "open(0)", "close",
// "SetMeasureParameters(294, 0, 1, 6)", "MeasureRequest(256, 1)", "WriteEEPROM(0, 8192)".
std::vector<std::string>& calls();
// The data of the last WriteEEPROM.
std::vector<std::uint8_t>& written();
void reset();

// An answer whose 128 words are all word, big-endian.
Answer answerOf(std::uint16_t word);

} // namespace fake_tarnel
