#pragma once

// The command interface over the maker's 32-bit driver: one opened TarnelUSBDevice, one vendor request
// block and one 8-byte data area that every command fills and sends, and the records of the last scan.

#include "DeviceDriver/k7/LowLevel/TarnelFunctionalityByte.h"
#include "DeviceDriver/k7/LowLevel/Win32/TarnelUSBDevice.h"
#include "DeviceDriver/k7/LowLevel/Win32/VendorRequestBlock.h"
#include "Utilities/Tools/SmartPointer.h"

#include <array>
#include <cstdint>
#include <string>

namespace Vandrel::DeviceDriver::k7::LowLevel
{

class TarnelFunctionality_PC : public TarnelFunctionalityByte
{
public:
    TarnelFunctionality_PC(Generic::EventListener* listener, int deviceIndex);
    ~TarnelFunctionality_PC() override;

    TarnelFunctionality_PC(const TarnelFunctionality_PC&) = delete;
    TarnelFunctionality_PC& operator=(const TarnelFunctionality_PC&) = delete;

    void RemoveListener(Generic::EventListener* listener) override;
    void StartScan(int recordLength, int timeoutSeconds, int totalBytes) override;
    // Copies at most what the oldest record holds and reports the number copied; 0 when no record is left.
    void GetScanData(std::uint8_t* destination, int* length) override;
    void MeasureRequest(std::uint8_t* destination, int length, int timeoutSeconds) override;
    void SetMeasureParameters(const std::uint8_t* first, const std::uint8_t* second,
                              const std::uint8_t* third, std::uint8_t fourth) override;
    void GetMeasureParameters(std::uint8_t* first, std::uint8_t* second, std::uint8_t* third,
                              std::uint8_t* fourth, std::uint8_t* fifth) override;
    void SetMeasureMode(int mode) override;
    void GetMeasureMode(std::uint8_t* first, std::uint8_t* second, std::uint8_t* third, std::uint8_t* fourth,
                        std::uint8_t* fifth, std::uint8_t* sixth) override;
    void WriteEEPROM(const std::uint8_t* address, const std::uint8_t* length, const std::uint8_t* source,
                     int count) override;
    void ReadEEPROM(const std::uint8_t* address, const std::uint8_t* length, std::uint8_t* destination,
                    int count) override;
    void WriteCPLD(const std::uint8_t* first, const std::uint8_t* second, const std::uint8_t* third) override;
    void ReadCPLD(std::uint8_t* value) override;
    void DownloadRAMFirmware(std::uint16_t loadAddress, const std::uint8_t* source, int count) override;
    void DownloadEEPROMFirmware(const std::uint8_t* address, const std::uint8_t* length,
                                const std::uint8_t* source, int count) override;
    void GetMISC(std::uint8_t* first, std::uint8_t* second, std::uint8_t* third, std::uint8_t* fourth,
                 std::uint8_t* fifth) override;
    void Reset(const std::uint8_t* value) override;

    // 0xC3 and 0xCB: the 8-byte address and length block, the bytes, then two single zero bytes.
    virtual void WriteEEPROM(std::uint8_t code, const std::uint8_t* address, const std::uint8_t* length,
                             const std::uint8_t* source, int count);

    // The device path of the instrument with that index.
    static std::string GetDeviceAddress(int index);

private:
    void ClearScanRecords();
    // Sets the block for one command: direction, request code, value 0 unless given, index 0.
    void PrepareBlock(std::uint8_t direction, std::uint8_t request, std::uint16_t value = 0);
    // An out-command whose data stage is the first length bytes of the data area.
    void SendData(std::uint8_t request, std::uint32_t length);
    // An in-command: the data area cleared, then the answer received into it.
    void ReceiveData(std::uint8_t request, std::uint32_t length);

    VendorRequestBlock block;
    std::array<std::uint8_t, 8> data{};
    ScanRecords records;
    Vandrel::Utilities::Tools::SmartPointer<TarnelUSBDevice> device;
};

} // namespace Vandrel::DeviceDriver::k7::LowLevel
