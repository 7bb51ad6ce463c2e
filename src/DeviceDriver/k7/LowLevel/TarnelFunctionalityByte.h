#pragma once

// The byte-level command interface of one opened instrument, implemented by the two USB back ends.
// Multi-byte arrays are already in wire order (big-endian): the facade does all byte-order work.

#include "DeviceDriver/Generic/EventListener.h"
#include "Utilities/Tools/SmartPointer.h"

#include <cstdint>

namespace Vandrel::DeviceDriver::k7::LowLevel
{

class TarnelFunctionalityByte
{
public:
    virtual ~TarnelFunctionalityByte() = default;

    // Detaches whatever listener is attached; the argument is not looked at.
    virtual void RemoveListener(Generic::EventListener* listener) = 0;
    virtual void StartScan(int recordLength, int timeoutSeconds, int totalBytes) = 0;
    virtual void GetScanData(std::uint8_t* destination, int* length) = 0;
    virtual void MeasureRequest(std::uint8_t* destination, int length, int timeoutSeconds) = 0;
    virtual void SetMeasureParameters(const std::uint8_t* first, const std::uint8_t* second,
                                      const std::uint8_t* third, std::uint8_t fourth) = 0;
    virtual void GetMeasureParameters(std::uint8_t* first, std::uint8_t* second, std::uint8_t* third,
                                      std::uint8_t* fourth, std::uint8_t* fifth) = 0;
    virtual void SetMeasureMode(int mode) = 0;
    virtual void GetMeasureMode(std::uint8_t* first, std::uint8_t* second, std::uint8_t* third,
                                std::uint8_t* fourth, std::uint8_t* fifth, std::uint8_t* sixth) = 0;
    virtual void WriteEEPROM(const std::uint8_t* address, const std::uint8_t* length,
                             const std::uint8_t* source, int count) = 0;
    virtual void ReadEEPROM(const std::uint8_t* address, const std::uint8_t* length,
                            std::uint8_t* destination, int count) = 0;
    virtual void WriteCPLD(const std::uint8_t* first, const std::uint8_t* second,
                           const std::uint8_t* third) = 0;
    virtual void ReadCPLD(std::uint8_t* value) = 0;
    virtual void DownloadRAMFirmware(std::uint16_t loadAddress, const std::uint8_t* source, int count) = 0;
    virtual void DownloadEEPROMFirmware(const std::uint8_t* address, const std::uint8_t* length,
                                        const std::uint8_t* source, int count) = 0;
    virtual void GetMISC(std::uint8_t* first, std::uint8_t* second, std::uint8_t* third, std::uint8_t* fourth,
                         std::uint8_t* fifth) = 0;
    virtual void Reset(const std::uint8_t* value) = 0;

    // The back end for this machine: USBIO on 64-bit Windows, the maker's driver otherwise. Opens
    // the instrument with the given index and starts its listener.
    static Vandrel::Utilities::Tools::SmartPointer<TarnelFunctionalityByte>
    Instance(Generic::EventListener* listener, int deviceIndex);

protected:
    // The byte count of a data stage or bulk phase of EEPROM and firmware transfers, whose length field
    // on the wire has 16 bits: negative or above 65535 is a LengthException. False for 0: both back ends
    // then send nothing.
    static bool CheckDataLength(int count);
};

} // namespace Vandrel::DeviceDriver::k7::LowLevel
