#pragma once
// Made on the stack just before the program talks to the instrument directly over USB: the SDK
// library lets go of the instrument first. Each reading and the memory write open the first instrument
// through the instrument library for the length of the call and close it again, also when they fail.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// The instrument's memory image, as the emergency restore writes it.
inline constexpr std::size_t eepromImageSize = 8192;
// One dark measurement: the instrument's answer and the values decoded from it.
inline constexpr std::size_t darkAnswerSize = 256;
inline constexpr std::size_t darkValueCount = 128;

class DeviceContext
{
public:
    DeviceContext();

    // One dark measurement of the first instrument into values (128 entries afterwards). Failures of
    // the instrument library leave as its exceptions, with the instrument closed.
    void readDarkValues(std::vector<int>& values);
    // The decoding of one answer: 128 big-endian words, above 0xF800 negative; the first and the last
    // value are copies of their neighbours.
    static void convertDarkValues(std::span<const std::uint8_t, darkAnswerSize> answer,
                                  std::vector<int>& values);

    // The instruments the USB layer lists now; the reading and the write open the first of them.
    std::size_t connectedInstrumentCount();

    // Writes the whole memory image to the first instrument, from address 0 up. A failure leaves the
    // chunks written so far on the instrument and the instrument closed.
    void writeEepromImage(std::span<const std::uint8_t, eepromImageSize> image);
};
