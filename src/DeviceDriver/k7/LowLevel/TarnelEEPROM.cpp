/*
 * Models the instrument's EEPROM in memory and keeps its usage log in step with the instrument.
 * The constructor reads the 8192-byte image in two halves and parses the allocation table from the
 * second half. It then builds the log and the calibration set from the image; both are located
 * through the table, so the table must be parsed first. Typed reads and writes by property id go
 * to the log or the calibration set according to ConfigurationDataConverter. The log and the
 * binary blocks are the only things written back to the instrument, through the command facade,
 * and Store runs writes that need the unlocked state inside an Unlock/Lock pair.
 */
#include "DeviceDriver/k7/LowLevel/TarnelEEPROM.h"

#include "DeviceDriver/k7/LowLevel/ConfigurationDataConverter.h"
#include "Utilities/Exceptions/TraceGuard.h"
#include "Utilities/Tools/lexical_cast.h"

#include <string>

namespace Vandrel::DeviceDriver::k7::LowLevel
{

using namespace Vandrel::Utilities::Exceptions;
using Vandrel::Utilities::Tools::lexical_cast;
using Vandrel::Utilities::Tools::SmartPointer;

namespace
{

constexpr std::uint32_t HalfImage = 4096;
constexpr std::uint32_t BackupLogOffset = 2048;
constexpr std::uint32_t TableEnd = 4608;
constexpr std::uint8_t UnreadFill = 0xAA;
constexpr std::uint8_t ErasedByte = 0xFF;

// The Corvane block is stored in two parts, after each copy of the usage log.
constexpr std::size_t CorvaneSize = 1702;
constexpr std::uint32_t CorvaneFirstAddress = 1064;
constexpr std::size_t CorvaneFirstSize = 984;
constexpr std::uint32_t CorvaneSecondAddress = 3112;
constexpr std::size_t CorvaneSecondSize = 718;
// Binary writes must end before the allocation table.
constexpr std::size_t LastBinaryAddress = 4095;
constexpr std::size_t BinarySlotSize = 4;

std::uint32_t BinarySlotAddress(std::uint16_t id)
{
    // Maps slot ids onto the 4-byte slots that start at 3836: id 10200 gives 40800 - 36964 = 3836,
    // and id 10263 gives 4088, whose slot ends at 4091.
    return static_cast<std::uint32_t>(id) * 4 - 36964;
}

bool IsBinarySlot(std::uint16_t id)
{
    return id >= TarnelEEPROM::FirstBinarySlotId && id <= TarnelEEPROM::LastBinarySlotId;
}

} // namespace

TarnelEEPROM::TarnelEEPROM(SmartPointer<TarnelFunctionality> device) : functionality(device)
{
    VANDREL_TRACED_BEGIN
    Bytes image(HalfImage, UnreadFill);
    Bytes second(HalfImage, UnreadFill);
    functionality->ReadEEPROM(0, image);
    functionality->ReadEEPROM(HalfImage, second);
    if (image.size() != HalfImage || second.size() != HalfImage)
        VANDREL_THROW(IOException, "EEPROM image read incompletely");
    image.insert(image.end(), second.begin(), second.end());

    // The table starts at 4096, the first byte of the second half. It is parsed before the log and
    // the calibration set because both are located through it.
    eat = SmartPointer<TarnelEAT>(new TarnelEAT(image.data() + TarnelEAT::ImageOffset));
    log = SmartPointer<TarnelLog>(new TarnelLog(*eat, image.data()));
    SetupCalibrationData(image);
    VANDREL_TRACED_END
}

TarnelEEPROM::~TarnelEEPROM()
{
    VANDREL_TRACED_BEGIN
    DumpLog();
    VANDREL_TRACED_DESTRUCTOR_END
}

TarnelLog& TarnelEEPROM::Log()
{
    return *log;
}

TarnelLog& TarnelEEPROM::GetLog(bool dumpIfRecommended)
{
    VANDREL_TRACED_BEGIN
    if (dumpIfRecommended && log->IsDumpRecommended())
        DumpLog();
    return *log;
    VANDREL_TRACED_END
}

TarnelEEPROM::Property& TarnelEEPROM::Load(std::uint16_t id)
{
    VANDREL_TRACED_BEGIN
    return GetProperty(id);
    VANDREL_TRACED_END
}

TarnelEEPROM::Properties& TarnelEEPROM::Load(Properties& set)
{
    VANDREL_TRACED_BEGIN
    if (set.GetItemCount() == 0)
    {
        // An empty set whose name matches none of the three is returned still empty.
        if (set.GetName() == "CalibrationData")
            set = calibration;
        else if (set.GetName() == "LogData")
            set = static_cast<const Properties&>(*log);
        else if (set.GetName() == "EATData")
            set = eat->GetDatastore();
        return set;
    }
    for (auto& [id, value] : set.GetDatastore())
        if (IsKnownId(id) && id != WriteThroughRequest && id != DumpLogRequest)
            value = GetProperty(id);
    return set;
    VANDREL_TRACED_END
}

void TarnelEEPROM::Store(Properties& set)
{
    VANDREL_TRACED_BEGIN
    const std::list<std::uint16_t> ids = set.GetPropertyKeys();
    // A set with no known id returns untouched, so none of the writes or requests below run for
    // it.
    bool anyKnown = false;
    for (const std::uint16_t id : ids)
        anyKnown = anyKnown || IsKnownId(id);
    if (!anyKnown)
        return;

    // SetProperty ignores ids that are neither log nor calibration parameters, including the
    // request ids.
    for (const auto& [id, value] : set.GetDatastore())
        SetProperty(id, value);

    // A dump request wins. The log is written, and a write-through request in the same set is
    // neither acted on nor reset.
    if (set.Contains(DumpLogRequest) && set.GetProperty(DumpLogRequest).AsLong() == 1)
    {
        DumpLog();
        return;
    }
    if (set.Contains(WriteThroughRequest) && set.GetProperty(WriteThroughRequest).AsLong() == 1)
    {
        // The request is cleared in the caller's set so that storing the same set again does not
        // repeat the write-through. WriteThrough throws while locked, hence the Unlock, and Unlock
        // itself throws if the EEPROM was already unlocked.
        set.SetProperty(WriteThroughRequest, Property(std::int32_t{0}));
        Unlock();
        try
        {
            WriteThrough();
        }
        catch (...)
        {
            // Relocking before rethrowing keeps the EEPROM locked after a failed write.
            Lock();
            throw;
        }
        Lock();
    }
    VANDREL_TRACED_END
}

void TarnelEEPROM::StoreBinary(std::uint16_t id, const Bytes& bytes)
{
    // An id that is neither the Corvane block nor a binary slot writes nothing and raises no
    // error.
    VANDREL_TRACED_BEGIN
    if (id == CorvaneId)
    {
        // The block must be exactly 984 + 718 = 1702 bytes so that it splits into the two fixed
        // parts.
        if (bytes.size() != CorvaneSize)
            VANDREL_THROW(ResourceException, "Wrong Corvane size");
        const Bytes first(bytes.begin(), bytes.begin() + CorvaneFirstSize);
        const Bytes second(bytes.begin() + CorvaneFirstSize, bytes.end());
        // Both parts end well before 4095 (1064 + 984 = 2048 and 3112 + 718 = 3830), so this check
        // passes for any block of the right size.
        if (CorvaneFirstAddress + first.size() > LastBinaryAddress ||
            CorvaneSecondAddress + second.size() > LastBinaryAddress)
            VANDREL_THROW(ResourceException, "EEPROM access denied");
        functionality->WriteEEPROM(CorvaneFirstAddress, first);
        functionality->WriteEEPROM(CorvaneSecondAddress, second);
    }
    else if (IsBinarySlot(id))
    {
        const std::uint32_t address = BinarySlotAddress(id);
        // The byte count is not limited to the slot size here; a write is refused only when it
        // would reach past 4095. Slot 10263 at 4088 therefore accepts up to 7 bytes (4088 + 7 =
        // 4095), and 8 bytes throw.
        if (address + bytes.size() > LastBinaryAddress)
            VANDREL_THROW(ResourceException, "EEPROM access denied");
        functionality->WriteEEPROM(address, bytes);
    }
    VANDREL_TRACED_END
}

TarnelEEPROM::Bytes TarnelEEPROM::LoadBinary(std::uint16_t id)
{
    VANDREL_TRACED_BEGIN
    Bytes result;
    if (id == CorvaneId)
    {
        // The two parts are read separately and joined, giving the 1702-byte block in the form
        // StoreBinary takes it.
        Bytes second(CorvaneSecondSize);
        result.resize(CorvaneFirstSize);
        functionality->ReadEEPROM(CorvaneFirstAddress, result);
        functionality->ReadEEPROM(CorvaneSecondAddress, second);
        result.insert(result.end(), second.begin(), second.end());
    }
    else if (IsBinarySlot(id))
    {
        result.resize(BinarySlotSize);
        functionality->ReadEEPROM(BinarySlotAddress(id), result);
    }
    // Any other id yields an empty vector.
    return result;
    VANDREL_TRACED_END
}

TarnelEEPROM::Bytes TarnelEEPROM::Dump()
{
    VANDREL_TRACED_BEGIN
    eat->EnsureConsistency(calibration);
    eat->EnsureConsistency(GetLog(true));

    // Starting from 0xFF leaves the Corvane block and the binary slots, which nothing below
    // writes, as 0xFF rather than as instrument contents.
    Bytes image(EEPROMImageSize, ErasedByte);
    // GetLog(true) may already have written the log to the instrument if a write-back was
    // recommended.
    TarnelLog& current = GetLog(true);
    EnsureLogFits();
    // The same log bytes go to both copies, each limited to 1064 bytes; EnsureLogFits has already
    // refused a larger log.
    current.Dump(image.begin(), image.begin() + LogArea);
    current.Dump(image.begin() + BackupLogOffset, image.begin() + BackupLogOffset + LogArea);
    eat->Dump(image.begin() + TarnelEAT::ImageOffset, image.begin() + TableEnd);
    calibration.Dump(image.begin() + TableEnd, image.end(), true, true);
    return image;
    VANDREL_TRACED_END
}

void TarnelEEPROM::Unlock()
{
    VANDREL_TRACED_BEGIN
    if (!locked)
        VANDREL_THROW(ResourceException, "EEPROM already unlocked");
    locked = false;
    VANDREL_TRACED_END
}

void TarnelEEPROM::Lock()
{
    VANDREL_TRACED_BEGIN
    if (locked)
        VANDREL_THROW(ResourceException, "EEPROM already locked");
    locked = true;
    VANDREL_TRACED_END
}

void TarnelEEPROM::ThrowIfLocked() const
{
    VANDREL_TRACED_BEGIN
    if (locked)
        VANDREL_THROW(ResourceException, "EEPROM access denied");
    VANDREL_TRACED_END
}

void TarnelEEPROM::WriteThrough()
{
    VANDREL_TRACED_BEGIN
    ThrowIfLocked();
    DumpLog();
    VANDREL_TRACED_END
}

bool TarnelEEPROM::IsKnownId(std::uint16_t id)
{
    // The request ids count as known so that a set carrying only a request still reaches the
    // request handling in Store.
    return ConfigurationDataConverter::IsLogParameter(id) ||
           ConfigurationDataConverter::IsCalibrationParameter(id) || id == WriteThroughRequest ||
           id == DumpLogRequest;
}

TarnelEEPROM::Property& TarnelEEPROM::GetProperty(std::uint16_t id)
{
    VANDREL_TRACED_BEGIN
    if (ConfigurationDataConverter::IsLogParameter(id))
        return Log().GetItem(id);
    if (ConfigurationDataConverter::IsCalibrationParameter(id))
        return calibration.GetProperty(id);
    VANDREL_THROW(ResourceException, "unknown property id = " + lexical_cast<std::string>(id));
    VANDREL_TRACED_END
}

void TarnelEEPROM::SetProperty(std::uint16_t id, const Property& value)
{
    VANDREL_TRACED_BEGIN
    if (ConfigurationDataConverter::IsLogParameter(id))
    {
        // The table is never written to the instrument: a log value must keep the size it has there,
        // or every later value of the written log would be read from the wrong place.
        std::int64_t allocated = -1;
        // The allocated size comes from the table when the id has an entry that is not the last
        // one, since the last has no size. Otherwise it comes from the log's current item, and
        // with neither, -1 lets any size through. For example, an entry at 100 followed by one at
        // 104 allows only 4-byte values.
        const std::list<std::uint16_t> tableIds = eat->GetDatastore().GetPropertyKeys();
        if (eat->GetDatastore().Contains(id) && tableIds.back() != id)
            allocated = eat->SizeOf(id);
        else if (log->Contains(id))
            allocated = log->GetItem(id).SizeOf();
        if (allocated >= 0 && value.SizeOf() != allocated)
            VANDREL_THROW(DataException, "size of log item " + lexical_cast<std::string>(id) + " is " +
                                             lexical_cast<std::string>(value.SizeOf()) + " bytes, not " +
                                             lexical_cast<std::string>(allocated));
        // GetLog(true) may write the log back before the new value is set.
        GetLog(true).SetItem(id, value);
    }
    else if (ConfigurationDataConverter::IsCalibrationParameter(id))
        calibration.SetProperty(id, value);
    VANDREL_TRACED_END
}

void TarnelEEPROM::DumpLog()
{
    VANDREL_TRACED_BEGIN
    EnsureLogFits();
    // The buffer holds exactly the log's bytes, so the Corvane part after each copy is not
    // overwritten.
    Bytes buffer(log->SizeOf());
    log->Dump(buffer.begin(), buffer.end());
    functionality->WriteEEPROM(0, buffer);
    functionality->WriteEEPROM(BackupLogOffset, buffer);
    VANDREL_TRACED_END
}

void TarnelEEPROM::SetupCalibrationData(const Bytes& image)
{
    VANDREL_TRACED_BEGIN
    if (image.size() != EEPROMImageSize)
        VANDREL_THROW(DataException, "EEPROM image of " + lexical_cast<std::string>(image.size()) + " bytes");
    calibration =
        ParsePropertiesFromImage(*eat, ConfigurationDataConverter::IsCalibrationParameter, image.data(), 0);
    calibration.SetName("CalibrationData");
    VANDREL_TRACED_END
}

SmartPointer<TarnelFunctionality> TarnelEEPROM::Functionality() const
{
    return functionality;
}

TarnelEEPROM::Properties& TarnelEEPROM::CalibrationSet()
{
    return calibration;
}

TarnelEAT& TarnelEEPROM::EAT()
{
    return *eat;
}

void TarnelEEPROM::EnsureLogFits()
{
    // The checksum is refreshed before every size check, so the dump that follows carries the
    // current value.
    log->UpdateChecksum();
    if (log->SizeOf() > LogArea)
        VANDREL_THROW(ResourceException, "Configuration data dump target too small");
}

} // namespace Vandrel::DeviceDriver::k7::LowLevel
