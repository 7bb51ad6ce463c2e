/*
 * Keeps the instrument's log as a set of properties read from two copies in an EEPROM image and
 * checks them against a checksum item stored among them. Construction parses the main copy and
 * falls back to the backup copy when the checksum does not match. If the backup also fails, the
 * items take their converter defaults, plus any default log items that are missing. SetItem and
 * Increment count changes and cross off a fixed list of pending ids, which drives
 * IsDumpRecommended. Dump resets that count, refreshes the checksum and serialises one copy.
 */
#include "DeviceDriver/k7/LowLevel/TarnelLog.h"

#include "DeviceDriver/k7/LowLevel/ConfigurationDataConverter.h"
#include "DeviceDriver/k7/LowLevel/TarnelEAT.h"
#include "Utilities/Exceptions/TraceGuard.h"

#include <bit>

namespace Vandrel::DeviceDriver::k7::LowLevel
{

using namespace Vandrel::Utilities::Exceptions;
using namespace Generic::Configuration;

TarnelLog::TarnelLog(const TarnelEAT& table, const std::uint8_t* image) : Properties("MainLogData")
{
    VANDREL_TRACED_BEGIN
    ParseBuffer(table, image, 0);
    // The main copy is read at offset 0, and the backup is read only when its checksum fails. The
    // pending list is filled last, so every listed id must be set again before the list forces a
    // dump recommendation.
    if (!HasValidChecksum())
        RestoreLogData(table, image);
    ResetPendingItems();
    VANDREL_TRACED_END
}

TarnelLog::~TarnelLog() = default;

void TarnelLog::ParseBuffer(const TarnelEAT& table, const std::uint8_t* image, std::uint16_t idOffset)
{
    VANDREL_TRACED_BEGIN
    const Properties read =
        ParsePropertiesFromImage(table, ConfigurationDataConverter::IsLogParameter, image, idOffset);
    // Only the datastore is taken from the parsed copy, so a second ParseBuffer replaces every
    // item rather than merging into the first read.
    GetDatastore() = read.GetDatastore();
    VANDREL_TRACED_END
}

void TarnelLog::RestoreLogData(const TarnelEAT& table, const std::uint8_t* image)
{
    VANDREL_TRACED_BEGIN
    ParseBuffer(table, image, TarnelEAT::BackupIdOffset);
    if (HasValidChecksum())
        return;
    // The backup failed too, so every item read keeps its id but takes
    // ConfigurationDataConverter's default value for it.
    for (auto& [id, value] : GetDatastore())
        value = ConfigurationDataConverter::GetDefaultProperty(id);
    // Neither copy is usable: complete the log with the default items it lacks, so that it can be
    // written back whole.
    for (const auto& [id, value] : TarnelEAT::GetDefaultLogData().GetDatastore())
        if (!Contains(id))
            SetProperty(id, value);
    VANDREL_TRACED_END
}

bool TarnelLog::HasValidChecksum() const
{
    VANDREL_TRACED_BEGIN
    try
    {
        // Any exception, such as a missing checksum item or one that cannot be read as a long,
        // counts as an invalid checksum rather than propagating.
        return GetItem(ChecksumId).AsLong() == CalculateChecksum();
    }
    catch (const std::exception&)
    {
        return false;
    }
    VANDREL_TRACED_END
}

void TarnelLog::UpdateChecksum()
{
    VANDREL_TRACED_BEGIN
    SetProperty(ChecksumId, Property(CalculateChecksum()));
    VANDREL_TRACED_END
}

std::int32_t TarnelLog::CalculateChecksum() const
{
    VANDREL_TRACED_BEGIN
    std::uint32_t sum = 0;
    for (const auto& [id, value] : GetDatastore())
    {
        if (id == ChecksumId)
            continue;
        switch (value.GetType())
        {
        case Long:
        case LongVector:
            // The sum wraps: elements 0x7FFFFFFF and 1 give 0x80000000, which is returned as
            // -2147483648.
            for (const std::int32_t element : value.AsLongVector())
                sum += static_cast<std::uint32_t>(element);
            break;
        case Float:
        case FloatVector:
            for (const float element : value.AsFloatVector())
                sum += std::bit_cast<std::uint32_t>(element);
            break;
        default:
            break;
        }
    }
    return static_cast<std::int32_t>(sum);
    VANDREL_TRACED_END
}

void TarnelLog::SetItem(std::uint16_t id, const Property& value)
{
    VANDREL_TRACED_BEGIN
    pendingItems.remove(id);
    SetProperty(id, value);
    if (pendingItems.empty())
    {
        dumpCounter = DumpThreshold;
        ResetPendingItems();
    }
    ++dumpCounter;
    VANDREL_TRACED_END
}

TarnelLog::Property& TarnelLog::GetItem(std::uint16_t id)
{
    VANDREL_TRACED_BEGIN
    return GetProperty(id);
    VANDREL_TRACED_END
}

const TarnelLog::Property& TarnelLog::GetItem(std::uint16_t id) const
{
    VANDREL_TRACED_BEGIN
    return GetProperty(id);
    VANDREL_TRACED_END
}

void TarnelLog::Increment(std::uint16_t id, std::int32_t delta)
{
    VANDREL_TRACED_BEGIN
    const auto sum = static_cast<std::uint32_t>(GetItem(id).AsLong()) + static_cast<std::uint32_t>(delta);
    SetItem(id, Property(static_cast<std::int32_t>(sum)));
    VANDREL_TRACED_END
}

void TarnelLog::Increment(std::uint16_t id, float delta)
{
    VANDREL_TRACED_BEGIN
    SetItem(id, Property(GetItem(id).AsFloat() + delta));
    VANDREL_TRACED_END
}

bool TarnelLog::IsDumpRecommended() const
{
    VANDREL_TRACED_BEGIN
    return dumpCounter >= DumpThreshold;
    VANDREL_TRACED_END
}

std::uint32_t TarnelLog::SizeOf() const
{
    VANDREL_TRACED_BEGIN
    return Properties::SizeOf(true);
    VANDREL_TRACED_END
}

void TarnelLog::Dump(ByteIterator begin, ByteIterator end)
{
    VANDREL_TRACED_BEGIN
    dumpCounter = 0;
    // The checksum is refreshed before serialising, so the copy written carries a checksum that
    // validates when it is read back.
    UpdateChecksum();
    Properties::Dump(begin, end, true, true);
    VANDREL_TRACED_END
}

void TarnelLog::ResetPendingItems()
{
    pendingItems = {10010, 10011, 10012, 10013, 10020, 10021};
}

} // namespace Vandrel::DeviceDriver::k7::LowLevel
