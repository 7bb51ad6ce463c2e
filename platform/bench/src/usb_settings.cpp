/*
 * Validates the USB side of a bench file's JSON. An instrument's "usb" section becomes
 * UsbSettings, and the "faults" entries that carry a "fault" key become UsbFault records. Each
 * parser walks an object's keys, dispatches on the key name to a checker for that value's type and
 * range, and throws UsbSettingsError at the first unknown key, wrong type or out-of-range value.
 * The message names the path, such as "faults"[2].endpoint. Checks that involve several keys run
 * after the loop, and keys left out keep their defaults.
 */
#include "regular_file.h"
#include "usb_settings_reader.h"

#include "bench/usb.h"

#include <cmath>
#include <filesystem>
#include <sstream>

namespace vistra::bench
{
namespace
{

using nlohmann::json;

// The largest scan strip the bench streams, in bytes.
constexpr unsigned long long largestStrip = 16ull << 20;

// All validation failures go through here, so parsers never return a partial result.
[[noreturn]] void fail(const std::string& problem)
{
    throw UsbSettingsError(problem);
}

// The value comes back so the caller can iterate its items straight after the check.
const json& object(const json& value, const std::string& where)
{
    if (!value.is_object())
        fail(where + " must be an object");
    return value;
}

// Only JSON unsigned integers pass, so -1 and 2.0 fail even when in range; both bounds are
// inclusive.
unsigned long long wholeNumber(const json& value, const std::string& where, unsigned long long lowest,
                               unsigned long long highest)
{
    if (!value.is_number_unsigned() || value.get<unsigned long long>() < lowest ||
        value.get<unsigned long long>() > highest)
        fail(where + " must be a whole number from " + std::to_string(lowest) + " to " +
             std::to_string(highest));
    return value.get<unsigned long long>();
}

// Integers and floats both pass, within inclusive bounds; NaN and infinities are refused. The
// stream prints bounds such as 63488 without trailing zeros.
double number(const json& value, const std::string& where, double lowest, double highest)
{
    if (!value.is_number() || !std::isfinite(value.get<double>()) || value.get<double>() < lowest ||
        value.get<double>() > highest)
    {
        std::ostringstream text;
        text << where << " must be a number from " << lowest << " to " << highest;
        fail(text.str());
    }
    return value.get<double>();
}

// A byte given as a number or as a text "0xNN".
std::uint8_t byteValue(const json& value, const std::string& where)
{
    // An unsigned number up to 255 is taken as is; 256 falls through to the failure.
    if (value.is_number_unsigned() && value.get<unsigned long long>() <= 0xFF)
        return static_cast<std::uint8_t>(value.get<unsigned long long>());
    // The text must be exactly four characters, "0x" or "0X" and two hex digits, so "0x4" and
    // "0x004" both fail.
    if (value.is_string())
    {
        const std::string text = value.get<std::string>();
        if (text.size() == 4 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X') &&
            std::isxdigit(static_cast<unsigned char>(text[2])) &&
            std::isxdigit(static_cast<unsigned char>(text[3])))
            return static_cast<std::uint8_t>(std::stoul(text.substr(2), nullptr, 16));
    }
    fail(where + " must be a byte, such as \"0xC4\"");
}

// Bytes as pairs of hexadecimal digits, blanks allowed between the pairs.
std::vector<std::uint8_t> hexBytes(const json& value, const std::string& where, std::size_t count)
{
    std::vector<std::uint8_t> bytes;
    const std::string problem = where + " must be " + std::to_string(count) +
                                " bytes in hexadecimal, such as " + "\"02 05 00 03 00 00 00 00\"";
    if (!value.is_string())
        fail(problem);
    const std::string text = value.get<std::string>();
    // Blanks are skipped one at a time and are optional, so "0205" gives two bytes. A pair split
    // by a blank, such as "0 2", or a lone trailing digit fails.
    for (std::size_t at = 0; at < text.size();)
    {
        if (text[at] == ' ')
        {
            ++at;
            continue;
        }
        if (at + 1 >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[at])) ||
            !std::isxdigit(static_cast<unsigned char>(text[at + 1])))
            fail(problem);
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(text.substr(at, 2), nullptr, 16)));
        at += 2;
    }
    // The count is checked only after parsing, so too few and too many bytes fail alike.
    if (bytes.size() != count)
        fail(problem);
    return bytes;
}

std::vector<std::uint8_t> eepromFile(const std::string& name, const std::string& where,
                                     const std::string& benchSource)
{
    // A relative name is joined to the bench file's directory: bench /x/bench.json with "e.bin"
    // reads /x/e.bin. An absolute name is kept.
    std::filesystem::path path(name);
    if (path.is_relative())
        path = std::filesystem::path(benchSource).parent_path() / path;
    const std::string named = where + " \"" + path.string() + "\" ";
    try
    {
        const RegularFile file(path);
        // The size is checked before the contents are read. This UsbSettingsError is not a
        // RegularFileError, so it passes the catch below unchanged.
        if (file.size() != usb::eepromSize)
            fail(named + "holds " + std::to_string(file.size()) + " bytes; an EEPROM image holds exactly " +
                 std::to_string(usb::eepromSize));
        const std::string image = file.contents();
        return {image.begin(), image.end()};
    }
    catch (const RegularFileError& error)
    {
        // A file that cannot be opened or read is reported as a UsbSettingsError naming the
        // resolved path.
        fail(named + error.what());
    }
}

// Each key is optional; a key given twice cannot occur, as the JSON object holds one value per
// key.
DarkSignal parseDark(const json& section, const std::string& where)
{
    DarkSignal dark;
    for (const auto& [key, value] : object(section, where).items())
    {
        const std::string at = where + "." + key;
        if (key == "level")
            dark.level = number(value, at, -2047.0, 63488.0);
        else if (key == "noise")
            dark.noise = number(value, at, 0.0, 10000.0);
        else if (key == "seed")
            dark.seed = static_cast<std::uint32_t>(wholeNumber(value, at, 0, 0xFFFFFFFFull));
        else
            fail("unknown key " + at);
    }
    return dark;
}

// Each key is optional and range-checked on its own.
ScanStream parseScan(const json& section, const std::string& where)
{
    ScanStream scan;
    for (const auto& [key, value] : object(section, where).items())
    {
        const std::string at = where + "." + key;
        if (key == "recordLength")
            scan.recordLength = static_cast<unsigned>(wholeNumber(value, at, 1, 65535));
        else if (key == "records")
            scan.records = static_cast<unsigned>(wholeNumber(value, at, 0, largestStrip));
        else if (key == "delay")
            scan.delay = static_cast<unsigned>(wholeNumber(value, at, 0, 600000));
        else
            fail("unknown key " + at);
    }
    // The product is checked in 64 bits after the loop: recordLength 65535 with 256 records
    // (16776960 bytes) passes, but 257 records (16842495) fails, although each value alone is in
    // range.
    if (static_cast<unsigned long long>(scan.recordLength) * scan.records > largestStrip)
        fail(where + " streams more than " + std::to_string(largestStrip) + " bytes");
    return scan;
}

// The entry is not checked for being an object here, since isUsbFault has already ensured it and
// ensured that "fault" is present.
UsbFault parseUsbFault(const json& entry, const std::string& where)
{
    UsbFault fault;
    bool hasFrom = false;
    bool hasAt = false;
    for (const auto& [key, value] : entry.items())
    {
        const std::string at = where + "." + key;
        if (key == "fault")
        {
            // A non-string kind becomes empty text and gets the same message as an unknown name.
            const std::string kind = value.is_string() ? value.get<std::string>() : "";
            if (kind == "stall")
                fault.kind = UsbFault::Kind::Stall;
            else if (kind == "silence")
                fault.kind = UsbFault::Kind::Silence;
            else if (kind == "short")
                fault.kind = UsbFault::Kind::Short;
            else if (kind == "unplug")
                fault.kind = UsbFault::Kind::Unplug;
            else if (kind == "unopenable")
                fault.kind = UsbFault::Kind::Unopenable;
            else
                fail(at + " must be one of stall, silence, short, unplug, unopenable");
        }
        else if (key == "instrument")
            fault.instrument = static_cast<std::size_t>(wholeNumber(value, at, 0, 0xFFFFFFFFull));
        else if (key == "request")
            fault.request = byteValue(value, at);
        else if (key == "endpoint")
        {
            fault.endpoint = byteValue(value, at);
            // Only the three data endpoints are allowed; the control endpoint is not.
            if (*fault.endpoint != usb::bulkOutEndpoint && *fault.endpoint != usb::bulkInEndpoint &&
                *fault.endpoint != usb::interruptInEndpoint)
                fail(at + " must be \"0x03\", \"0x82\" or \"0x84\"");
        }
        else if (key == "from" || key == "at")
        {
            // "from" and "at" fill the same count, and "at" also sets once. The flags below catch
            // an entry giving both, even though the later key has overwritten the count.
            fault.from = static_cast<unsigned>(wholeNumber(value, at, 1, 0xFFFFFFFFull));
            fault.once = key == "at";
            (key == "at" ? hasAt : hasFrom) = true;
        }
        else if (key == "bytes")
            fault.bytes = static_cast<std::size_t>(wholeNumber(value, at, 0, 0xFFFFFFFFull));
        else
            fail("unknown key " + at);
    }
    if (hasFrom && hasAt)
        fail(where + " takes \"from\" or \"at\", not both");
    if (fault.request && fault.endpoint)
        fail(where + " takes \"request\" or \"endpoint\", not both");
    // Cross-key rules run once every key is read, so their outcome does not depend on key order.
    if (fault.kind == UsbFault::Kind::Unopenable && (fault.request || fault.endpoint))
        fail(where + ": \"unopenable\" counts opens; it takes no \"request\" or \"endpoint\"");
    if (fault.bytes && fault.kind != UsbFault::Kind::Short)
        fail(where + ".bytes applies to a \"short\" fault only");
    return fault;
}

} // namespace

// "eeprom" is either a file name, giving a full image, or an unsigned number up to 2147483647,
// giving a serial number; 2147483648 fails. "misc" must be exactly eight hex bytes.
UsbSettings parseUsbSettings(const json& section, const std::string& where, const std::string& benchSource)
{
    UsbSettings settings;
    for (const auto& [key, value] : object(section, where).items())
    {
        const std::string at = where + "." + key;
        if (key == "eeprom")
        {
            if (value.is_string())
                settings.eepromImage = eepromFile(value.get<std::string>(), at, benchSource);
            else if (value.is_number_unsigned() && value.get<unsigned long long>() <= 0x7FFFFFFFull)
                settings.eepromSerialNumber = static_cast<std::int32_t>(value.get<unsigned long long>());
            else
                fail(at + " must name an image file or be a serial number from 0 to 2147483647");
        }
        else if (key == "dark")
            settings.dark = parseDark(value, at);
        else if (key == "scan")
            settings.scan = parseScan(value, at);
        else if (key == "misc")
            settings.misc = hexBytes(value, at, 8);
        else
            fail("unknown key " + at);
    }
    return settings;
}

// Entries without "fault" are left for other readers and skipped here without error.
bool isUsbFault(const json& entry)
{
    return entry.is_object() && entry.contains("fault");
}

std::vector<UsbFault> parseUsbFaults(const json& faults)
{
    std::vector<UsbFault> usbFaults;
    // The index in messages counts every entry of the array, non-USB ones included, so "faults"[3]
    // is the fourth entry in the file.
    for (std::size_t index = 0; index < faults.size(); ++index)
        if (isUsbFault(faults[index]))
            usbFaults.push_back(parseUsbFault(faults[index], "\"faults\"[" + std::to_string(index) + "]"));
    return usbFaults;
}

} // namespace vistra::bench
