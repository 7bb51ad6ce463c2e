#pragma once

// The command facade of one connected instrument: opens it through the back end of this machine,
// resets it, and turns plain integers and byte vectors into the instrument's wire bytes.

#include "DeviceDriver/Generic/EventListener.h"
#include "DeviceDriver/k7/LowLevel/TarnelFunctionalityByte.h"
#include "Utilities/Tools/SmartPointer.h"

#include <cstdint>
#include <vector>

namespace Vandrel::DeviceDriver::k7::LowLevel
{

class TarnelFunctionality
{
public:
    TarnelFunctionality(Generic::EventListener* listener, int deviceIndex);
    ~TarnelFunctionality();

    void removeListener(Generic::EventListener* listener);
    void MeasureRequest(std::uint8_t* buffer, int length, int timeoutSeconds);
    void SetMeasureParameters(std::uint16_t first, std::uint16_t second, std::uint16_t third,
                              std::uint8_t fourth);
    void GetMeasureParameters(std::uint16_t* first, std::uint16_t* second, std::uint16_t* third,
                              std::uint8_t* fourth, std::uint8_t* fifth);
    void SetMeasureMode(int mode);
    void GetMeasureMode(std::uint8_t* first, std::uint8_t* second, std::uint8_t* third, std::uint8_t* fourth,
                        std::uint8_t* fifth, std::uint8_t* sixth);
    // In chunks of at most 256 bytes, in ascending address order.
    void WriteEEPROM(std::uint32_t address, const std::vector<std::uint8_t>& data);
    // Reads buffer.size() bytes from address into buffer.
    void ReadEEPROM(std::uint32_t address, std::vector<std::uint8_t>& buffer);
    void WriteCPLD(std::uint16_t first, std::uint16_t second, std::uint16_t third);
    void ReadCPLD(std::uint16_t* value);
    void DownloadFirmware(std::uint16_t address, const std::vector<std::uint8_t>& bytes, bool toEEPROM);
    void GetMISC(std::uint8_t* first, std::uint16_t* second, std::uint8_t* third, std::uint16_t* fourth,
                 std::uint16_t* fifth);
    void Reset(std::uint16_t value);
    void StartScan(int recordLength, int timeoutSeconds, int totalBytes);
    void GetScanData(std::uint8_t* destination, int* length);

    TarnelFunctionality(const TarnelFunctionality&) = delete;
    TarnelFunctionality& operator=(const TarnelFunctionality&) = delete;

private:
    Vandrel::Utilities::Tools::SmartPointer<TarnelFunctionalityByte> m_device;
};

} // namespace Vandrel::DeviceDriver::k7::LowLevel
