#pragma once

// Builds EEPROM images for the memory-model tests from the documented default layout, written out
// here record by record so that the code under test is checked against it rather than against itself.

#include <algorithm>
#include <bit>
#include <cstdint>
#include <ostream>
#include <utility>
#include <vector>

namespace EepromImages
{

using Bytes = std::vector<std::uint8_t>;

struct Record
{
    std::uint16_t id;
    std::int32_t address;
    bool operator==(const Record&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Record& record)
{
    return out << record.id << "@" << record.address;
}

// The usage log's ids and main-copy addresses; the backup copy is at +2048 under id + 1000.
inline const std::vector<Record> LogLayout = {
    {10000, 0},  {10001, 4},   {10002, 8},    {10003, 12},   {10004, 16},   {10005, 20},
    {10010, 24}, {10011, 536}, {10012, 1048}, {10013, 1052}, {10020, 1056}, {10021, 1060},
};

// The calibration ids in table order, with their addresses and whether their values are floats.
struct CalibrationSlot
{
    std::uint16_t id;
    std::int32_t address;
    int elements;
    bool floats;
};
inline const std::vector<CalibrationSlot> CalibrationLayout = {
    {1000, 4608, 2, true},  {1001, 4616, 2, true},  {1002, 4624, 2, false}, {1003, 4632, 2, false},
    {1004, 4640, 2, true},  {3001, 4648, 1, false}, {1100, 4652, 2, true},  {1101, 4660, 2, true},
    {3002, 4668, 1, false}, {1102, 4672, 2, true},  {1221, 4680, 1, true},  {1222, 4684, 1, true},
    {1204, 4688, 1, false}, {1205, 4692, 1, false}, {1207, 4696, 1, false}, {1208, 4700, 1, false},
    {1213, 4704, 1, true},  {1211, 4708, 1, false}, {4000, 4712, 1, false}, {1212, 4716, 1, false},
    {3007, 4720, 1, false}, {3014, 4724, 1, true},  {3008, 4728, 1, false}, {3009, 4732, 2, false},
    {3010, 4740, 1, false}, {3011, 4744, 1, false}, {3012, 4748, 1, false}, {3013, 4752, 1, false},
};

// The 55 records of the default table.
inline std::vector<Record> DefaultRecords()
{
    std::vector<Record> records = LogLayout;
    records.push_back({1, 1064});
    for (const Record& r : LogLayout)
        records.push_back({static_cast<std::uint16_t>(r.id + 1000), r.address + 2048});
    records.push_back({3, 3112});
    for (const CalibrationSlot& slot : CalibrationLayout)
        records.push_back({slot.id, slot.address});
    records.push_back({2, 4756});
    return records;
}

inline void PutShort(Bytes& bytes, std::size_t offset, std::uint16_t value)
{
    bytes[offset] = static_cast<std::uint8_t>(value >> 8);
    bytes[offset + 1] = static_cast<std::uint8_t>(value);
}

inline void PutLong(Bytes& bytes, std::size_t offset, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

inline std::uint32_t GetLong(const Bytes& bytes, std::size_t offset)
{
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value = value << 8 | bytes[offset + i];
    return value;
}

// The table's bytes: header (version, size) and the records; size defaults to 4 + 6 per record.
inline Bytes TableBytes(const std::vector<Record>& records, std::uint16_t version = 1, int size = -1)
{
    Bytes table(4 + 6 * records.size());
    PutShort(table, 0, version);
    PutShort(table, 2, static_cast<std::uint16_t>(size < 0 ? table.size() : size));
    for (std::size_t k = 0; k < records.size(); ++k)
    {
        PutShort(table, 4 + 6 * k, records[k].id);
        PutLong(table, 6 + 6 * k, static_cast<std::uint32_t>(records[k].address));
    }
    return table;
}

// An image of 0xFF bytes with the table at 4096.
inline Bytes ImageWithTable(const Bytes& table)
{
    Bytes image(8192, 0xFF);
    std::copy(table.begin(), table.end(), image.begin() + 4096);
    return image;
}

// A copy of the usage log at base: every value 0 except those given (as raw 32-bit words at their
// offset within the copy), with the checksum at base fixed to match unless told otherwise.
inline void PutLogCopy(Bytes& image, std::size_t base,
                       const std::vector<std::pair<std::size_t, std::uint32_t>>& words,
                       bool validChecksum = true)
{
    std::fill(image.begin() + base, image.begin() + base + 1064, 0);
    std::uint32_t sum = 0;
    for (const auto& [offset, word] : words)
    {
        PutLong(image, base + offset, word);
        sum += word;
    }
    PutLong(image, base, validChecksum ? sum : sum + 1);
}

// The default image: the default table, both log copies zero (a valid checksum of 0) and every
// calibration value -1; every other byte 0xFF.
inline Bytes DefaultImage()
{
    Bytes image = ImageWithTable(TableBytes(DefaultRecords()));
    PutLogCopy(image, 0, {});
    PutLogCopy(image, 2048, {});
    for (const CalibrationSlot& slot : CalibrationLayout)
        for (int e = 0; e < slot.elements; ++e)
            PutLong(image, slot.address + 4 * e,
                    slot.floats ? std::bit_cast<std::uint32_t>(-1.0F) : 0xFFFFFFFF);
    return image;
}

} // namespace EepromImages
