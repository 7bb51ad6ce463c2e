#pragma once

// The instrument's usage log: counters and records stored twice in the EEPROM image (a main copy and a
// backup copy) and guarded by a checksum held in the log itself (item 10000). Read through the
// allocation table; falls back to the backup copy and then to zero values; counts changes towards a
// recommended write-back and produces the bytes of one copy.

#include "DeviceDriver/Generic/Configuration/Properties.h"

#include <cstdint>
#include <list>

namespace Vandrel::DeviceDriver::k7::LowLevel
{

class TarnelEAT;

class TarnelLog : public Generic::Configuration::Properties
{
public:
    using Property = Generic::Configuration::Property;

    static constexpr std::uint16_t ChecksumId = 10000;
    // Changes since the last dump from which a write-back is recommended.
    static constexpr std::int32_t DumpThreshold = 20;

    // Reads the log out of the 8192-byte image: the main copy when its checksum holds, else the backup
    // copy when its checksum holds, else zero values (with every default item the copies lack added).
    TarnelLog(const TarnelEAT& table, const std::uint8_t* image);
    ~TarnelLog();

    // Replaces all items with those read at the addresses of the log ids plus idOffset.
    void ParseBuffer(const TarnelEAT& table, const std::uint8_t* image, std::uint16_t idOffset);
    void RestoreLogData(const TarnelEAT& table, const std::uint8_t* image);

    bool HasValidChecksum() const;
    void UpdateChecksum();
    // The 32-bit wrapping sum of every element of every item but the checksum, floats by their bit pattern.
    std::int32_t CalculateChecksum() const;

    void SetItem(std::uint16_t id, const Property& value);
    Property& GetItem(std::uint16_t id);
    const Property& GetItem(std::uint16_t id) const;
    void Increment(std::uint16_t id, std::int32_t delta);
    void Increment(std::uint16_t id, float delta);

    bool IsDumpRecommended() const;
    // The values-only size of the items: the bytes of one copy.
    std::uint32_t SizeOf() const;
    // Resets the change counter, updates the checksum and writes one copy into [begin, end).
    void Dump(ByteIterator begin, ByteIterator end);
    void ResetPendingItems();

private:
    std::int32_t dumpCounter = 0;
    std::list<std::uint16_t> pendingItems;
};

} // namespace Vandrel::DeviceDriver::k7::LowLevel
