#pragma once

// The EEPROM allocation table: for every stored item its absolute address in the 8192-byte image, the
// size of an item following from the address of the next entry. Stored at image offset 4096 as a
// 4-byte header (version 1, size in bytes) and 6-byte records (16-bit id, 32-bit address), big-endian.
// Also holds the default table and the default contents of the usage log and the calibration set.

#include "DeviceDriver/Generic/Configuration/Properties.h"

#include <cstdint>
#include <functional>
#include <list>

namespace Vandrel::DeviceDriver::k7::LowLevel
{

class TarnelLog;

// The instrument's EEPROM holds 8192 bytes.
constexpr std::size_t EEPROMImageSize = 8192;

class TarnelEAT
{
public:
    using Properties = Generic::Configuration::Properties;

    // Section-end entries: the address just after the last item of their section.
    static constexpr std::uint16_t MainLogSectionEnd = 1;
    static constexpr std::uint16_t CalibrationSectionEnd = 2;
    static constexpr std::uint16_t BackupLogSectionEnd = 3;
    // The backup copy of the usage log is located by the log ids plus this offset.
    static constexpr std::uint16_t BackupIdOffset = 1000;
    // Where the table starts in the image, and the most bytes it may take there.
    static constexpr std::size_t ImageOffset = 4096;
    static constexpr std::size_t AreaSize = 512;

    // Parses the table at table, the first byte of the table within an image (up to 5 bytes past the
    // declared size may be read). A DataException "corrupt EAT detected!!" on a bad header.
    explicit TarnelEAT(const std::uint8_t* table);
    ~TarnelEAT();

    void ParseBuffer(const std::uint8_t* table);

    std::int32_t AddressOf(std::uint16_t id) const;
    // The address of the next entry in table order minus the id's own; the last entry has no size.
    std::int32_t SizeOf(std::uint16_t id) const;
    bool IsEntryInLogArea(std::uint16_t id, std::uint32_t length) const;

    // Brings the table in line with the real sizes of the set's items: after an item whose size differs,
    // the later items of the set, the section end that follows them and, for the usage log, the backup
    // copy's entries of the later items and its section end move by the difference. On failure (an id
    // the table lacks) the table stays exactly as it was.
    void EnsureConsistency(const Properties& set);
    void EnsureConsistency(const TarnelLog& log);

    // Header and records into [begin, end); nothing is written when they do not fit.
    void Dump(Properties::ByteIterator begin, Properties::ByteIterator end) const;

    // Adds the default sections (main log at 0, backup log at 2048, calibration at 4608).
    void InitializeEmtpyEAT();
    void CreateSection(const Properties& set, std::int32_t base, std::uint16_t sectionEndId,
                       std::uint16_t idOffset);

    Properties& GetDatastore();
    const Properties& GetDatastore() const;

    // The process-wide default sets, read-only.
    static const Properties& GetDefaultLogData();
    static const Properties& GetDefaultCalibrationData();

    std::uint16_t GetVersion() const { return version; }
    std::uint16_t GetSize() const { return size; }

private:
    void MoveEntry(std::uint16_t id, std::int32_t difference);

    std::uint16_t version = 0;
    std::uint16_t size = 0;
    Properties datastore;
};

using IdPredicate = std::function<bool(std::uint16_t)>;

// Reads every table id that predicate accepts out of the 8192-byte image: the bytes at the address of
// id + idOffset, as many as that entry's size, into the id's default type. Items that cannot be read
// (no entry, a negative size, a range outside the image) are left out. The result is unnamed.
Generic::Configuration::Properties ParsePropertiesFromImage(const TarnelEAT& table,
                                                            const IdPredicate& predicate,
                                                            const std::uint8_t* image,
                                                            std::uint16_t idOffset);

// The table's ids in table order that predicate accepts.
std::list<std::uint16_t> FilterIds(const TarnelEAT& table, const IdPredicate& predicate);

} // namespace Vandrel::DeviceDriver::k7::LowLevel
