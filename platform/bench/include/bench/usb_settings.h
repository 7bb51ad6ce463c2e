#pragma once
// The USB side of the bench file: per instrument its "usb" section, and the USB entries of "faults".

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vistra::bench
{

// The raw dark signal that request 0xC0 answers in measurement mode 0: 128 words, each the level plus
// normally distributed noise, drawn from a generator started from the seed (and the instrument's
// position), so a bench gives the same readings on every run.
struct DarkSignal
{
    double level = 120.0; // mean of the words
    double noise = 2.0;   // standard deviation of each word from one reading to the next
    std::uint32_t seed = 1;
};

// The strip that request 0xC0 streams in measurement mode 1 (a scan): records of recordLength bytes,
// streamed as one bulk-in answer, delay ms (scaled by the time scale) after the request.
struct ScanStream
{
    unsigned recordLength = 100;
    unsigned records = 25;
    unsigned delay = 0;
};

struct UsbSettings
{
    // The EEPROM at start: an image read from a file, or the default image with this serial number in
    // the place of property 1211. Neither: the default image with the instrument's serial number (when
    // it is a number).
    std::optional<std::vector<std::uint8_t>> eepromImage;
    std::optional<std::int32_t> eepromSerialNumber;
    DarkSignal dark;
    ScanStream scan;
    // The 8 bytes request 0xC9 answers; empty: firmware version, CPLD version (16 bits each, big-endian),
    // then four zero bytes.
    std::optional<std::vector<std::uint8_t>> misc;
};

// A fault of the USB side, for one instrument or all.
struct UsbFault
{
    enum class Kind
    {
        Stall,     // the request or transfer is refused
        Silence,   // it never ends until the host cancels it
        Short,     // it moves only `bytes` bytes
        Unplug,    // the instrument is unplugged as it arrives
        Unopenable // opening the instrument fails (counts opens, not transfers)
    };
    Kind kind = Kind::Stall;
    std::optional<std::size_t> instrument; // empty: every instrument
    // Which transfers count: control requests with this code, or transfers on this endpoint
    // (0x03, 0x82, 0x84); neither: every control request and bulk transfer (interrupt reads excluded).
    std::optional<std::uint8_t> request;
    std::optional<std::uint8_t> endpoint;
    // From the n-th counted transfer on (counted from 1), or, with `once`, that one alone.
    unsigned from = 1;
    bool once = false;
    std::optional<std::size_t> bytes; // Short: bytes moved; empty: half of those asked
};

} // namespace vistra::bench
