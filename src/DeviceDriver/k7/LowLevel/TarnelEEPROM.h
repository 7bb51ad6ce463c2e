#pragma once

// The model of one instrument's 8192-byte EEPROM. Reads the image once through the command facade,
// interprets it through the allocation table into the usage log and the calibration set, serves typed
// reads and writes by property id, writes the usage log back (both copies), reads and writes the binary
// blocks straight on the instrument, and dumps the whole image.
//
// Image layout (big-endian):
//      0  1064  main copy of the usage log, values only
//   1064   984  Corvane block (id 10100), bytes 0 to 983
//   2048  1064  backup copy of the usage log
//   3112   718  Corvane block, bytes 984 to 1701
//   3836   256  64 binary slots of 4 bytes, ids 10200 to 10263
//   4096   512  allocation table
//   4608  3584  calibration values, values only
// The allocation table and the calibration values are never written to the instrument.

#include "DeviceDriver/Generic/Configuration/Properties.h"
#include "DeviceDriver/k7/LowLevel/TarnelEAT.h"
#include "DeviceDriver/k7/LowLevel/TarnelFunctionality.h"
#include "DeviceDriver/k7/LowLevel/TarnelLog.h"
#include "Utilities/Tools/SmartPointer.h"

#include <cstdint>
#include <vector>

namespace Vandrel::DeviceDriver::k7::LowLevel
{

class TarnelEEPROM
{
public:
    using Property = Generic::Configuration::Property;
    using Properties = Generic::Configuration::Properties;
    using Bytes = std::vector<std::uint8_t>;

    // Long items of a set handed to Store; the value 1 asks for the action.
    static constexpr std::uint16_t WriteThroughRequest = 20001;
    static constexpr std::uint16_t DumpLogRequest = 20002;
    static constexpr std::uint16_t CorvaneId = 10100;
    static constexpr std::uint16_t FirstBinarySlotId = 10200;
    static constexpr std::uint16_t LastBinarySlotId = 10263;
    // The room of one copy of the usage log, before the Corvane block.
    static constexpr std::uint32_t LogArea = 1064;

    // Reads and parses the image; a read error or a corrupt table leaves no object.
    explicit TarnelEEPROM(Utilities::Tools::SmartPointer<TarnelFunctionality> functionality);
    // Writes the usage log back; every error is swallowed.
    virtual ~TarnelEEPROM();

    TarnelEEPROM(const TarnelEEPROM&) = delete;
    TarnelEEPROM& operator=(const TarnelEEPROM&) = delete;

    virtual TarnelLog& Log();
    // Writes the log to the instrument first when asked and a write-back is recommended.
    virtual TarnelLog& GetLog(bool dumpIfRecommended);
    virtual Property& Load(std::uint16_t id);
    // An empty set named "CalibrationData", "LogData" or "EATData" is filled whole; otherwise every known
    // id of the set gets its stored value (the request ids keep theirs).
    virtual Properties& Load(Properties& set);
    virtual void Store(Properties& set);
    virtual void StoreBinary(std::uint16_t id, const Bytes& bytes);
    virtual Bytes LoadBinary(std::uint16_t id);
    virtual Bytes Dump();

    void Unlock();
    void Lock();
    void ThrowIfLocked() const;
    void WriteThrough();

    static bool IsKnownId(std::uint16_t id);
    Property& GetProperty(std::uint16_t id);
    void SetProperty(std::uint16_t id, const Property& value);
    // Writes both copies of the usage log to the instrument, at 0 and at 2048.
    void DumpLog();
    void SetupCalibrationData(const Bytes& image);

    Utilities::Tools::SmartPointer<TarnelFunctionality> Functionality() const;
    Properties& CalibrationSet();
    TarnelEAT& EAT();

private:
    // Updates the checksum and refuses a log that does not fit its area.
    void EnsureLogFits();

    Utilities::Tools::SmartPointer<TarnelFunctionality> functionality;
    bool locked = true;
    Utilities::Tools::SmartPointer<TarnelLog> log;
    Utilities::Tools::SmartPointer<TarnelEAT> eat;
    Properties calibration;
};

} // namespace Vandrel::DeviceDriver::k7::LowLevel
