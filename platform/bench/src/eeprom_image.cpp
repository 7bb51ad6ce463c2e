// The EEPROM image of a new instrument, laid out as the memory model's image dump writes it for the
// default allocation table: both usage-log copies (zeros, so their checksum 0 holds) at 0 and 2048, the
// allocation table at 4096, the calibration values (-1 and -1.0) from 4608, 0xFF everywhere else.

#include "bench/usb.h"

#include <array>

namespace vistra::bench::usb
{
namespace
{

// Decides how an item is filled when unset: Long gets all-ones (-1), and Float gets the bit
// pattern of -1.0.
enum class ValueType
{
    Long,
    Float
};

// elements counts 4-byte values, so an item takes 4 × elements bytes; a 128-element array takes
// 512.
struct Item
{
    std::uint16_t id;
    ValueType type;
    unsigned elements;
};

// Log items in address order: ten single values and two 128-element arrays, 266 words or 1064
// bytes. Both log copies use this list.
constexpr std::array<Item, 12> logItems{{{10000, ValueType::Long, 1},
                                         {10001, ValueType::Float, 1},
                                         {10002, ValueType::Long, 1},
                                         {10003, ValueType::Long, 1},
                                         {10004, ValueType::Float, 1},
                                         {10005, ValueType::Long, 1},
                                         {10010, ValueType::Long, 128},
                                         {10011, ValueType::Long, 128},
                                         {10012, ValueType::Long, 1},
                                         {10013, ValueType::Float, 1},
                                         {10020, ValueType::Long, 1},
                                         {10021, ValueType::Long, 1}}};

// Calibration items in the order they are laid out from 4608, not sorted by id. They hold 37
// words, so they run from 4608 to 4755.
constexpr std::array<Item, 28> calibrationItems{
    {{1000, ValueType::Float, 2}, {1001, ValueType::Float, 2}, {1002, ValueType::Long, 2},
     {1003, ValueType::Long, 2},  {1004, ValueType::Float, 2}, {3001, ValueType::Long, 1},
     {1100, ValueType::Float, 2}, {1101, ValueType::Float, 2}, {3002, ValueType::Long, 1},
     {1102, ValueType::Float, 2}, {1221, ValueType::Float, 1}, {1222, ValueType::Float, 1},
     {1204, ValueType::Long, 1},  {1205, ValueType::Long, 1},  {1207, ValueType::Long, 1},
     {1208, ValueType::Long, 1},  {1213, ValueType::Float, 1}, {1211, ValueType::Long, 1},
     {4000, ValueType::Long, 1},  {1212, ValueType::Long, 1},  {3007, ValueType::Long, 1},
     {3014, ValueType::Float, 1}, {3008, ValueType::Long, 1},  {3009, ValueType::Long, 2},
     {3010, ValueType::Long, 1},  {3011, ValueType::Long, 1},  {3012, ValueType::Long, 1},
     {3013, ValueType::Long, 1}}};

constexpr std::size_t mainLogAddress = 0;
constexpr std::size_t backupLogAddress = 2048;
constexpr std::size_t tableAddress = 4096;
constexpr std::size_t calibrationAddress = 4608;
// Each end marker goes in the id field of the record that closes its section. That record's
// address is one past the section's last byte.
constexpr std::uint16_t mainLogSectionEnd = 1;
constexpr std::uint16_t calibrationSectionEnd = 2;
constexpr std::uint16_t backupLogSectionEnd = 3;
constexpr std::uint16_t serialNumberId = 1211;
constexpr std::uint32_t minusOne = 0xFFFFFFFFu;      // -1 as a 32-bit integer
constexpr std::uint32_t minusOneFloat = 0xBF800000u; // -1.0 as a single-precision float

// Writes big-endian, high byte first. The vector is indexed directly, so at + 1 must be below
// eepromSize.
void put16(std::vector<std::uint8_t>& image, std::size_t at, std::uint16_t value)
{
    image[at] = static_cast<std::uint8_t>(value >> 8);
    image[at + 1] = static_cast<std::uint8_t>(value);
}

void put32(std::vector<std::uint8_t>& image, std::size_t at, std::uint32_t value)
{
    // The high half goes first, so 0xBF800000 is stored as BF 80 00 00.
    put16(image, at, static_cast<std::uint16_t>(value >> 16));
    put16(image, at + 2, static_cast<std::uint16_t>(value));
}

// Appends one allocation record per item (id + idOffset, address) and the section end; returns where the
// next record goes.
template <std::size_t count>
std::size_t writeSection(std::vector<std::uint8_t>& image, std::size_t record,
                         const std::array<Item, count>& items, std::size_t base, std::uint16_t idOffset,
                         std::uint16_t sectionEnd)
{
    std::size_t address = base;
    for (const Item& item : items)
    {
        put16(image, record, static_cast<std::uint16_t>(item.id + idOffset));
        put32(image, record + 2, static_cast<std::uint32_t>(address));
        // Each record takes 6 bytes: a 2-byte id followed by a 4-byte address.
        record += 6;
        address += 4 * item.elements;
    }
    // The main log section ends with id 1 and address 1064.
    put16(image, record, sectionEnd);
    put32(image, record + 2, static_cast<std::uint32_t>(address));
    return record + 6;
}

} // namespace

std::vector<std::uint8_t> defaultEepromImage(std::optional<std::int32_t> serialNumber)
{
    // Any byte that no section claims keeps 0xFF.
    std::vector<std::uint8_t> image(eepromSize, 0xFF);

    std::size_t logBytes = 0;
    for (const Item& item : logItems)
        logBytes += 4 * item.elements;
    // Both log copies are zeroed, at 0–1063 and 2048–3111.
    std::fill_n(image.begin() + mainLogAddress, logBytes, std::uint8_t{0});
    std::fill_n(image.begin() + backupLogAddress, logBytes, std::uint8_t{0});

    // The table's first 4 bytes are its header, which is filled in last, once the table's length
    // is known.
    std::size_t record = tableAddress + 4;
    record = writeSection(image, record, logItems, mainLogAddress, 0, mainLogSectionEnd);
    // The backup reuses the log items with ids raised by 1000, so 10000 becomes 11000; its end
    // record points at 3112.
    record = writeSection(image, record, logItems, backupLogAddress, 1000, backupLogSectionEnd);
    // The calibration records follow both log sections and finish at byte 4430, well short of the
    // values at 4608.
    record = writeSection(image, record, calibrationItems, calibrationAddress, 0, calibrationSectionEnd);
    put16(image, tableAddress, 1);
    // The length counts from the table's start and includes the header: 4 bytes plus (13 + 13 +
    // 29) records × 6 bytes gives 334.
    put16(image, tableAddress + 2, static_cast<std::uint16_t>(record - tableAddress));

    // Walks the items in the same order as writeSection, so each value lands at the address its
    // record names.
    std::size_t address = calibrationAddress;
    for (const Item& item : calibrationItems)
        for (unsigned element = 0; element < item.elements; ++element, address += 4)
        {
            // Only item 1211 can take the serial, and a negative serial is stored as its
            // two's-complement bits. Without a serial, that item gets -1 like every other Long.
            const bool serial = item.id == serialNumberId && serialNumber.has_value();
            put32(image, address,
                  serial ? static_cast<std::uint32_t>(*serialNumber)
                         : (item.type == ValueType::Float ? minusOneFloat : minusOne));
        }
    return image;
}

} // namespace vistra::bench::usb
