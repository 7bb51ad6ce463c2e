#pragma once

// The byte-level command interface over the USBIO driver: the instrument's vendor requests on the
// device object, bulk data on the pipes of endpoints 0x03 (out) and 0x82 (in), and a listener thread on
// the interrupt endpoint 0x84. A system-wide mutex named after the device path keeps each command, from
// its request to the end of its bulk phase, apart from the commands of other users of the instrument in
// this process or another, as the driver back end's device mutex does.

#include "DeviceDriver/k7/LowLevel/TarnelFunctionalityByte.h"
#include "DeviceDriver/k7/LowLevel/Win64/InterruptListener_Win64.h"
#include "Utilities/Multithreading/Mutex.h"
#include "Utilities/Tools/SmartPointer.h"

#include <usbio/UsbIo.h>

#include <cstdint>
#include <vector>

namespace Vandrel::DeviceDriver::k7::LowLevel
{

class TarnelFunctionality_Win64 : public TarnelFunctionalityByte
{
public:
    // Opens the instrument at deviceIndex of the USBIO device list, configures it, binds its pipes and
    // starts the listener thread (listener may be null).
    TarnelFunctionality_Win64(Generic::EventListener* listener, int deviceIndex);
    ~TarnelFunctionality_Win64() override;
    TarnelFunctionality_Win64(const TarnelFunctionality_Win64&) = delete;
    TarnelFunctionality_Win64& operator=(const TarnelFunctionality_Win64&) = delete;

    void RemoveListener(Generic::EventListener* listener) override;
    // Receives the whole scan in one bulk read of at most 1,280,000 bytes (more is a LengthException);
    // recordLength and timeoutSeconds are not used here.
    void StartScan(int recordLength, int timeoutSeconds, int totalBytes) override;
    // Copies at most *length bytes of what remains of the scan and reports how many it copied; 0 once
    // the scan has been handed out (the scan is then freed).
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

private:
    void InitUSBIO(int deviceIndex);
    void VendorOutRequest(std::uint8_t request, const std::vector<std::uint8_t>& data,
                          std::uint16_t value = 0);
    void VendorInRequest(std::uint8_t request, std::vector<std::uint8_t>& data);
    // A bulk read of exactly length bytes, given timeoutMs + 5000 ms.
    void ReadData(std::uint8_t* buffer, int length, std::int64_t timeoutMs);
    // A bulk write of exactly length bytes, given length * 10 + 5000 ms.
    void WriteData(const std::uint8_t* buffer, int length);
    // Request 0xC3 or 0xCB: the 8-byte header, the bytes, then two single 0x00 markers.
    void WriteWithMarkers(std::uint8_t request, const std::uint8_t* address, const std::uint8_t* length,
                          const std::uint8_t* source, int count);

    // Named after the device path; a command holds it from its request to the end of its bulk phase.
    Vandrel::Utilities::Tools::SmartPointer<Vandrel::Utilities::Multithreading::Mutex> instrumentMutex;
    Vandrel::Utilities::Tools::SmartPointer<CUsbIo> device;
    Vandrel::Utilities::Tools::SmartPointer<CUsbIoPipe> outPipe;
    Vandrel::Utilities::Tools::SmartPointer<CUsbIoPipe> inPipe;
    Vandrel::Utilities::Tools::SmartPointer<CUsbIoPipe> interruptPipe;
    Vandrel::Utilities::Tools::SmartPointer<InterruptListener_Win64> interruptListener;
    std::vector<std::uint8_t> scanBuffer;
    std::int32_t scanPosition = 0;
    std::int32_t scanLength = 0;
};

} // namespace Vandrel::DeviceDriver::k7::LowLevel
