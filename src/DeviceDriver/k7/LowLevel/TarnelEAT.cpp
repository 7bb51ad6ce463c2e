/*
 * Holds the instrument's address table. It starts with a big-endian header of version and total
 * byte size, followed by 6-byte records, each a 16-bit id and a 32-bit address, and keeps the
 * entries in a Properties set. An item's size is the gap to the address of the entry that follows
 * it, so each section closes with an end-marker entry. EnsureConsistency shifts later addresses
 * when stored items change size, and ParsePropertiesFromImage uses the table to cut item bytes out
 * of a memory image. InitializeEmtpyEAT builds a fresh table from the default log and calibration
 * sets.
 */
#include "DeviceDriver/k7/LowLevel/TarnelEAT.h"

#include "DeviceDriver/k7/LowLevel/ConfigurationDataConverter.h"
#include "DeviceDriver/k7/LowLevel/EndianConversion.h"
#include "DeviceDriver/k7/LowLevel/TarnelLog.h"
#include "Utilities/Exceptions/TraceGuard.h"
#include "Utilities/Tools/lexical_cast.h"

#include <algorithm>
#include <iterator>
#include <string>

namespace Vandrel::DeviceDriver::k7::LowLevel
{

using namespace Vandrel::Utilities::Exceptions;
using Generic::Configuration::Property;
using Vandrel::Utilities::Tools::lexical_cast;

namespace
{

// These are the only accepted version, the smallest accepted total size, and the header and record
// widths. A size of 304 holds records at offsets 4, 10, ..., 298, which is 50 records.
constexpr std::uint16_t TableVersion = 1;
constexpr std::uint16_t SmallestTableSize = 300;
constexpr std::size_t HeaderSize = 4;
constexpr std::size_t RecordSize = 6;

// Addresses are 32-bit signed and may hold anything a table was written with: add and subtract
// modulo 2^32.
std::int32_t WrappingAdd(std::int32_t a, std::int32_t b)
{
    // Wrapping arithmetic: 0x7FFFFFFF + 1 gives -2147483648 instead of undefined signed overflow.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

std::int32_t WrappingSubtract(std::int32_t a, std::int32_t b)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

std::string MissingIdText(std::uint16_t id)
{
    return "id " + lexical_cast<std::string>(id) + " doesn't exist";
}

bool IsSectionEnd(std::uint16_t id)
{
    return id == TarnelEAT::MainLogSectionEnd || id == TarnelEAT::CalibrationSectionEnd ||
           id == TarnelEAT::BackupLogSectionEnd;
}

struct DefaultItem
{
    std::uint16_t id;
    Property value;
};

// Builds a named set from the listed defaults, with one SetProperty per item in listed order.
Generic::Configuration::Properties MakeSet(const char* name, std::initializer_list<DefaultItem> items)
{
    Generic::Configuration::Properties set(name);
    for (const DefaultItem& item : items)
        set.SetProperty(item.id, item.value);
    return set;
}

} // namespace

TarnelEAT::TarnelEAT(const std::uint8_t* table)
{
    VANDREL_TRACED_BEGIN
    ParseBuffer(table);
    VANDREL_TRACED_END
}

TarnelEAT::~TarnelEAT() = default;

void TarnelEAT::ParseBuffer(const std::uint8_t* table)
{
    VANDREL_TRACED_BEGIN
    ByteArrayToShort(table, version, true);
    ByteArrayToShort(table + 2, size, true);
    if (version != TableVersion || size < SmallestTableSize || size > AreaSize)
        VANDREL_THROW(DataException, "corrupt EAT detected!!");
    // Reads records until the offset reaches size; each id is stored with its address as a 32-bit
    // Property.
    for (std::size_t offset = HeaderSize; offset < size; offset += RecordSize)
    {
        std::uint16_t id = 0;
        std::int32_t address = 0;
        ByteArrayToShort(table + offset, id, true);
        ByteArrayToLong(table + offset + 2, address, true);
        datastore.SetProperty(id, Property(address));
    }
    VANDREL_TRACED_END
}

std::int32_t TarnelEAT::AddressOf(std::uint16_t id) const
{
    VANDREL_TRACED_BEGIN
    return datastore.GetProperty(id).AsLong();
    VANDREL_TRACED_END
}

std::int32_t TarnelEAT::SizeOf(std::uint16_t id) const
{
    VANDREL_TRACED_BEGIN
    const auto& items = datastore.GetDatastore();
    const auto entry =
        std::find_if(items.begin(), items.end(), [id](const auto& item) { return item.first == id; });
    // An unknown id has no size, and neither does the last entry, which has no successor. Both
    // throw ResourceException "id <id> doesn't exist".
    if (entry == items.end() || std::next(entry) == items.end())
        VANDREL_THROW(ResourceException, MissingIdText(id));
    // For example, entries 10000 at 0 and 10001 at 4 give SizeOf(10000) = 4.
    return WrappingSubtract(std::next(entry)->second.AsLong(), entry->second.AsLong());
    VANDREL_TRACED_END
}

bool TarnelEAT::IsEntryInLogArea(std::uint16_t id, std::uint32_t length) const
{
    VANDREL_TRACED_BEGIN
    return static_cast<std::uint32_t>(AddressOf(id)) + length < ImageOffset;
    VANDREL_TRACED_END
}

void TarnelEAT::EnsureConsistency(const Properties& set)
{
    VANDREL_TRACED_BEGIN
    const Properties saved = datastore;
    try
    {
        const std::list<std::uint16_t> ids = set.GetPropertyKeys();
        for (auto current = ids.begin(); current != ids.end(); ++current)
        {
            // The difference is the item's needed size minus its gap in the table. An item needing
            // 12 bytes in an 8-byte gap gives 4, and the later entries move up by 4.
            const auto real = static_cast<std::int32_t>(set.GetProperty(*current).SizeOf());
            const std::int32_t difference = WrappingSubtract(real, SizeOf(*current));
            if (difference == 0)
                continue;

            // Only items after the current one in the set's order move. The current item keeps its
            // address, and its gap grows by the difference.
            std::list<std::uint16_t> moving(std::next(current), ids.end());
            // The section end right after the set's last item in table order.
            const std::list<std::uint16_t> tableIds = datastore.GetPropertyKeys();
            const auto last = std::find(tableIds.begin(), tableIds.end(), ids.back());
            // The section end moves too, so the last item's gap follows its new size.
            if (last != tableIds.end() && std::next(last) != tableIds.end() && IsSectionEnd(*std::next(last)))
                moving.push_back(*std::next(last));
            // The backup copy of the usage log mirrors the main copy from its own start.
            if (ConfigurationDataConverter::IsLogParameter(*current))
            {
                // A resized log item also shifts the backup copies of the later log items and the
                // backup end marker by the same amount, keeping the backup section in step with
                // the main one.
                for (auto later = std::next(current); later != ids.end(); ++later)
                    if (ConfigurationDataConverter::IsLogParameter(*later) &&
                        datastore.Contains(static_cast<std::uint16_t>(*later + BackupIdOffset)))
                        moving.push_back(static_cast<std::uint16_t>(*later + BackupIdOffset));
                if (datastore.Contains(BackupLogSectionEnd))
                    moving.push_back(BackupLogSectionEnd);
            }

            // An id gathered twice is moved only once.
            std::list<std::uint16_t> moved;
            for (const std::uint16_t id : moving)
            {
                if (std::find(moved.begin(), moved.end(), id) != moved.end())
                    continue;
                MoveEntry(id, difference);
                moved.push_back(id);
            }
        }
    }
    catch (...)
    {
        // Restores the saved table before rethrowing.
        datastore = saved;
        throw;
    }
    VANDREL_TRACED_END
}

void TarnelEAT::EnsureConsistency(const TarnelLog& log)
{
    VANDREL_TRACED_BEGIN
    const Properties items(log);
    EnsureConsistency(items);
    VANDREL_TRACED_END
}

void TarnelEAT::Dump(Properties::ByteIterator begin, Properties::ByteIterator end) const
{
    VANDREL_TRACED_BEGIN
    const auto room = end - begin;
    if (room < 0 || HeaderSize + datastore.SizeOf(false) > static_cast<std::size_t>(room))
        VANDREL_THROW(ResourceException, "Configuration data dump target too small");
    std::uint8_t header[HeaderSize];
    ShortToByteArray(version, header, true);
    ShortToByteArray(size, header + 2, true);
    // The header goes first, and the records then start four bytes in.
    std::copy(header, header + HeaderSize, begin);
    datastore.Dump(begin + HeaderSize, end, false, true);
    VANDREL_TRACED_END
}

void TarnelEAT::InitializeEmtpyEAT()
{
    VANDREL_TRACED_BEGIN
    CreateSection(GetDefaultLogData(), 0, MainLogSectionEnd, 0);
    CreateSection(GetDefaultLogData(), 2048, BackupLogSectionEnd, BackupIdOffset);
    CreateSection(GetDefaultCalibrationData(), 4608, CalibrationSectionEnd, 0);
    version = TableVersion;
    // The size covers the records plus the 4-byte header, as ParseBuffer expects, and is truncated
    // to 16 bits.
    size = static_cast<std::uint16_t>(datastore.SizeOf(false) + HeaderSize);
    VANDREL_TRACED_END
}

void TarnelEAT::CreateSection(const Properties& set, std::int32_t base, std::uint16_t sectionEndId,
                              std::uint16_t idOffset)
{
    VANDREL_TRACED_BEGIN
    std::int32_t address = base;
    for (const auto& [id, value] : set.GetDatastore())
    {
        datastore.SetProperty(static_cast<std::uint16_t>(id + idOffset), Property(address));
        // Each item starts where the previous one ended, so an item of size 4 at address 0 puts
        // the next at 4.
        address = WrappingAdd(address, static_cast<std::int32_t>(value.SizeOf()));
    }
    // The end marker holds the address after the last item, which gives that item a size.
    datastore.SetProperty(sectionEndId, Property(address));
    VANDREL_TRACED_END
}

TarnelEAT::Properties& TarnelEAT::GetDatastore()
{
    return datastore;
}

const TarnelEAT::Properties& TarnelEAT::GetDatastore() const
{
    return datastore;
}

const TarnelEAT::Properties& TarnelEAT::GetDefaultLogData()
{
    VANDREL_TRACED_BEGIN
    using LongElements = Property::LongElements;
    static const Properties defaults = MakeSet("LogData", {{10000, Property(std::int32_t{0})},
                                                           {10001, Property(0.0F)},
                                                           {10002, Property(std::int32_t{0})},
                                                           {10003, Property(std::int32_t{0})},
                                                           {10004, Property(0.0F)},
                                                           {10005, Property(std::int32_t{0})},
                                                           {10010, Property(LongElements(128, 0))},
                                                           {10011, Property(LongElements(128, 0))},
                                                           {10012, Property(std::int32_t{0})},
                                                           {10013, Property(0.0F)},
                                                           {10020, Property(std::int32_t{0})},
                                                           {10021, Property(std::int32_t{0})}});
    return defaults;
    VANDREL_TRACED_END
}

const TarnelEAT::Properties& TarnelEAT::GetDefaultCalibrationData()
{
    VANDREL_TRACED_BEGIN
    static const Properties defaults = []
    {
        // Each default fixes an item's type and element count, and so the room CreateSection
        // leaves for it.
        const Property floats(Property::FloatElements(2, -1.0F));
        const Property longs(Property::LongElements(2, -1));
        const Property singleFloat(-1.0F);
        const Property singleLong(std::int32_t{-1});
        return MakeSet("CalibrationData",
                       {{1000, floats},      {1001, floats},      {1002, longs},       {1003, longs},
                        {1004, floats},      {3001, singleLong},  {1100, floats},      {1101, floats},
                        {3002, singleLong},  {1102, floats},      {1221, singleFloat}, {1222, singleFloat},
                        {1204, singleLong},  {1205, singleLong},  {1207, singleLong},  {1208, singleLong},
                        {1213, singleFloat}, {1211, singleLong},  {4000, singleLong},  {1212, singleLong},
                        {3007, singleLong},  {3014, singleFloat}, {3008, singleLong},  {3009, longs},
                        {3010, singleLong},  {3011, singleLong},  {3012, singleLong},  {3013, singleLong}});
    }();
    return defaults;
    VANDREL_TRACED_END
}

void TarnelEAT::MoveEntry(std::uint16_t id, std::int32_t difference)
{
    // Shifts one entry's address by the difference, wrapping modulo 2^32.
    datastore.SetProperty(id, Property(WrappingAdd(AddressOf(id), difference)));
}

Generic::Configuration::Properties ParsePropertiesFromImage(const TarnelEAT& table,
                                                            const IdPredicate& predicate,
                                                            const std::uint8_t* image, std::uint16_t idOffset)
{
    Generic::Configuration::Properties set;
    // Only ids the predicate accepts are read. idOffset selects the table entry, such as the
    // backup copy, while the result keeps the plain id.
    for (const std::uint16_t id : FilterIds(table, predicate))
    {
        try
        {
            const auto entry = static_cast<std::uint16_t>(id + idOffset);
            const std::int64_t address = table.AddressOf(entry);
            const std::int64_t length = table.SizeOf(entry);
            // The default fixes the item's type. An id without a default throws, and the item is
            // left out.
            Property value = ConfigurationDataConverter::GetDefaultProperty(id);
            const auto imageSize = static_cast<std::int64_t>(EEPROMImageSize);
            // Items that would reach outside the image are skipped; comparing in 64 bits keeps
            // address plus length from overflowing. Address 4600 with length 8 passes only if the
            // image holds at least 4608 bytes.
            if (length < 0 || address < 0 || address > imageSize || length > imageSize - address)
                continue;
            value.Assign(Property::Bytes(image + address, image + address + length), true);
            set.SetProperty(id, value);
        }
        catch (const std::exception&)
        {
            // An item that cannot be read is left out.
        }
    }
    return set;
}

std::list<std::uint16_t> FilterIds(const TarnelEAT& table, const IdPredicate& predicate)
{
    std::list<std::uint16_t> ids = table.GetDatastore().GetPropertyKeys();
    // The table's key order is kept; ids the predicate rejects are removed.
    ids.remove_if([&predicate](std::uint16_t id) { return !predicate(id); });
    return ids;
}

} // namespace Vandrel::DeviceDriver::k7::LowLevel
