/*
 * Issues the instrument's vendor requests through a TarnelUSBDevice chosen by index among the
 * paths discovery finds. Each command fills the shared data buffer and request block through
 * PrepareBlock, SendData or ReceiveData. Results are copied out of data into the caller's
 * pointers. Commands with several stages (scan, measure, EEPROM write and read) hold the device
 * mutex from the request until the last transfer, so another thread's request cannot fall between
 * them. Scan records are queued in records and handed out one at a time by GetScanData.
 */
#include "DeviceDriver/k7/LowLevel/Win32/TarnelFunctionality_PC.h"

#include "Utilities/Exceptions/TraceGuard.h"
#include "Utilities/Multithreading/ScopedLock.h"

#include <algorithm>
#include <cstring>

namespace Vandrel::DeviceDriver::k7::LowLevel
{
namespace
{

using Vandrel::Utilities::Exceptions::LengthException;
using Vandrel::Utilities::Multithreading::ScopedLock;
using Vandrel::Utilities::Tools::SmartPointer;

constexpr std::uint8_t Out = 0;
constexpr std::uint8_t In = 1;
constexpr std::uint32_t MillisecondsPerSecond = 1000;
constexpr std::uint32_t WriteMsPerByte = 10;
const std::uint8_t markerByte = 0x00;

// Seconds as milliseconds, saturated at the largest 32-bit value.
std::uint32_t Milliseconds(int seconds)
{
    // The arithmetic is done in 64 bits so it cannot overflow. For example, -5 gives 0, 5 gives
    // 5000, and 5000000 gives 5000000000, which is capped at 4294967295.
    const std::int64_t milliseconds = std::int64_t{std::max(seconds, 0)} * MillisecondsPerSecond;
    return static_cast<std::uint32_t>(std::min<std::int64_t>(milliseconds, 0xFFFFFFFF));
}

} // namespace

TarnelFunctionality_PC::TarnelFunctionality_PC(Generic::EventListener* listener, int deviceIndex)
{
    VANDREL_TRACED_BEGIN
    const std::string path = GetDeviceAddress(deviceIndex);
    device = SmartPointer<TarnelUSBDevice>(new TarnelUSBDevice(listener, path));
    VANDREL_TRACED_END
}

TarnelFunctionality_PC::~TarnelFunctionality_PC()
{
    VANDREL_TRACED_BEGIN
    device = SmartPointer<TarnelUSBDevice>();
    ClearScanRecords();
    VANDREL_TRACED_DESTRUCTOR_END
}

std::string TarnelFunctionality_PC::GetDeviceAddress(int index)
{
    VANDREL_TRACED_BEGIN
    const std::vector<std::string> paths = TarnelUSBDevice::GetAllDevices();
    if (paths.empty())
        VANDREL_THROW(IOException, "No devices connected");
    // A negative index becomes a large unsigned value, so -1 also ends here.
    if (static_cast<unsigned>(index) >= paths.size())
        VANDREL_THROW(IOException, "No such device connected");
    return paths[static_cast<unsigned>(index)];
    VANDREL_TRACED_END
}

void TarnelFunctionality_PC::ClearScanRecords()
{
    VANDREL_TRACED_BEGIN
    records.clear();
    VANDREL_TRACED_END
}

void TarnelFunctionality_PC::PrepareBlock(std::uint8_t direction, std::uint8_t request, std::uint16_t value)
{
    // The block is value-initialised first, so no field from the previous request carries over.
    block = VendorRequestBlock{};
    block.direction = direction;
    block.request = request;
    block.value = value;
}

void TarnelFunctionality_PC::SendData(std::uint8_t request, std::uint32_t length)
{
    VANDREL_TRACED_BEGIN
    PrepareBlock(Out, request);
    device->PerformDeviceIOControl(block, data.data(), length);
    VANDREL_TRACED_END
}

void TarnelFunctionality_PC::ReceiveData(std::uint8_t request, std::uint32_t length)
{
    VANDREL_TRACED_BEGIN
    PrepareBlock(In, request);
    // Zeroed first, so no byte of an earlier command remains in the part the transfer does not
    // write.
    data.fill(0);
    device->PerformDeviceIOControl(block, data.data(), length);
    VANDREL_TRACED_END
}

void TarnelFunctionality_PC::RemoveListener(Generic::EventListener* listener)
{
    VANDREL_TRACED_BEGIN
    device->RemoveListener(listener);
    VANDREL_TRACED_END
}

void TarnelFunctionality_PC::StartScan(int recordLength, int timeoutSeconds, int totalBytes)
{
    VANDREL_TRACED_BEGIN
    if (totalBytes < 0)
        VANDREL_THROW(LengthException, "negative scan length");
    // Both the length checks come before any request is sent or earlier records are discarded.
    TarnelUSBDevice::CheckRecordLength(recordLength);
    PrepareBlock(Out, 0xC0);
    ClearScanRecords();
    // The lock is held through the whole read, so the records belong to this request alone.
    ScopedLock command(device->GetMutex());
    device->PerformDeviceIOControl(block, nullptr, 0);
    try
    {
        // A positive total reads a counted strip; 0 reads records until the strip ends or the
        // time-out passes.
        if (totalBytes > 0)
            device->ReadDataCountedStrip(records, recordLength, Milliseconds(timeoutSeconds), totalBytes);
        else
            device->ReadDataStrip(records, recordLength, Milliseconds(timeoutSeconds));
    }
    catch (...)
    {
        // Partial records from a failed read are dropped, so GetScanData returns nothing for a
        // failed scan.
        ClearScanRecords();
        throw;
    }
    VANDREL_TRACED_END
}

void TarnelFunctionality_PC::GetScanData(std::uint8_t* destination, int* length)
{
    VANDREL_TRACED_BEGIN
    if (records.empty() || *length < 0)
    {
        *length = 0;
        return;
    }
    const std::vector<std::uint8_t>& record = records.front();
    // Records are consumed oldest first, and any part beyond *length is lost. For example, a
    // 64-byte record with *length 16 copies 16 bytes, removes the record, and leaves *length at
    // 16.
    const auto copied = std::min<std::size_t>(static_cast<std::size_t>(*length), record.size());
    std::memcpy(destination, record.data(), copied);
    records.pop_front();
    *length = static_cast<int>(copied);
    VANDREL_TRACED_END
}

void TarnelFunctionality_PC::MeasureRequest(std::uint8_t* destination, int length, int timeoutSeconds)
{
    VANDREL_TRACED_BEGIN
    if (length < 0)
        VANDREL_THROW(LengthException, "negative length");
    // Uses the same request as StartScan, but a single read of length bytes goes straight into
    // destination.
    PrepareBlock(Out, 0xC0);
    ScopedLock command(device->GetMutex());
    device->PerformDeviceIOControl(block, nullptr, 0);
    device->ReadData(destination, static_cast<std::uint32_t>(length), Milliseconds(timeoutSeconds));
    VANDREL_TRACED_END
}

void TarnelFunctionality_PC::SetMeasureParameters(const std::uint8_t* first, const std::uint8_t* second,
                                                  const std::uint8_t* third, std::uint8_t fourth)
{
    VANDREL_TRACED_BEGIN
    data = {first[0], first[1], second[0], second[1], third[0], third[1], fourth, 0};
    SendData(0xC1, 8);
    VANDREL_TRACED_END
}

void TarnelFunctionality_PC::GetMeasureParameters(std::uint8_t* first, std::uint8_t* second,
                                                  std::uint8_t* third, std::uint8_t* fourth,
                                                  std::uint8_t* fifth)
{
    VANDREL_TRACED_BEGIN
    ReceiveData(0xC2, 8);
    std::memcpy(first, &data[0], 2);
    std::memcpy(second, &data[2], 2);
    std::memcpy(third, &data[4], 2);
    *fourth = data[6];
    *fifth = data[7];
    VANDREL_TRACED_END
}

void TarnelFunctionality_PC::SetMeasureMode(int mode)
{
    VANDREL_TRACED_BEGIN
    data = {static_cast<std::uint8_t>(mode & 0xFF)};
    SendData(0xCF, 1);
    VANDREL_TRACED_END
}

void TarnelFunctionality_PC::GetMeasureMode(std::uint8_t* first, std::uint8_t* second, std::uint8_t* third,
                                            std::uint8_t* fourth, std::uint8_t* fifth, std::uint8_t* sixth)
{
    VANDREL_TRACED_BEGIN
    ReceiveData(0xD1, 6);
    *first = data[0];
    *second = data[1];
    *third = data[2];
    *fourth = data[3];
    *fifth = data[4];
    *sixth = data[5];
    VANDREL_TRACED_END
}

void TarnelFunctionality_PC::WriteEEPROM(const std::uint8_t* address, const std::uint8_t* length,
                                         const std::uint8_t* source, int count)
{
    VANDREL_TRACED_BEGIN
    WriteEEPROM(0xC3, address, length, source, count);
    VANDREL_TRACED_END
}

void TarnelFunctionality_PC::WriteEEPROM(std::uint8_t code, const std::uint8_t* address,
                                         const std::uint8_t* length, const std::uint8_t* source, int count)
{
    VANDREL_TRACED_BEGIN
    if (!CheckDataLength(count))
        return;
    data = {address[0], address[1], address[2], address[3], length[0], length[1], 0, 0};
    const auto bytes = static_cast<std::uint32_t>(count);
    // The request and all three writes that follow stay together under one lock.
    ScopedLock command(device->GetMutex());
    SendData(code, 8);
    // The time-out grows with the size at 10 ms per byte, so 256 bytes allow 2560 ms.
    device->WriteData(source, bytes, bytes * WriteMsPerByte);
    // Two single zero bytes follow the data, each with a time-out of 0.
    device->WriteData(&markerByte, 1, 0);
    device->WriteData(&markerByte, 1, 0);
    VANDREL_TRACED_END
}

void TarnelFunctionality_PC::ReadEEPROM(const std::uint8_t* address, const std::uint8_t* length,
                                        std::uint8_t* destination, int count)
{
    VANDREL_TRACED_BEGIN
    if (!CheckDataLength(count))
        return;
    data = {address[0], address[1], address[2], address[3], length[0], length[1], 0, 0};
    const auto bytes = static_cast<std::uint32_t>(count);
    ScopedLock command(device->GetMutex());
    SendData(0xC4, 8);
    // The time-out is 1 ms per byte, so 512 bytes allow 512 ms.
    device->ReadData(destination, bytes, bytes);
    VANDREL_TRACED_END
}

void TarnelFunctionality_PC::WriteCPLD(const std::uint8_t* first, const std::uint8_t* second,
                                       const std::uint8_t* third)
{
    VANDREL_TRACED_BEGIN
    data = {first[0], first[1], second[0], second[1], third[0], third[1], 0, 0};
    // Only the first 6 of the 8 bytes filled are sent.
    SendData(0xC7, 6);
    VANDREL_TRACED_END
}

void TarnelFunctionality_PC::ReadCPLD(std::uint8_t* value)
{
    VANDREL_TRACED_BEGIN
    ReceiveData(0xC8, 2);
    std::memcpy(value, data.data(), 2);
    VANDREL_TRACED_END
}

void TarnelFunctionality_PC::DownloadRAMFirmware(std::uint16_t loadAddress, const std::uint8_t* source,
                                                 int count)
{
    VANDREL_TRACED_BEGIN
    if (!CheckDataLength(count))
        return;
    // The load address travels in the block's value field, and the firmware bytes are the data
    // stage.
    PrepareBlock(Out, 0xA0, loadAddress);
    // The driver only reads a data stage that goes to the device.
    device->PerformDeviceIOControl(block, const_cast<std::uint8_t*>(source),
                                   static_cast<std::uint32_t>(count));
    VANDREL_TRACED_END
}

void TarnelFunctionality_PC::DownloadEEPROMFirmware(const std::uint8_t* address, const std::uint8_t* length,
                                                    const std::uint8_t* source, int count)
{
    VANDREL_TRACED_BEGIN
    WriteEEPROM(0xCB, address, length, source, count);
    VANDREL_TRACED_END
}

void TarnelFunctionality_PC::GetMISC(std::uint8_t* first, std::uint8_t* second, std::uint8_t* third,
                                     std::uint8_t* fourth, std::uint8_t* fifth)
{
    VANDREL_TRACED_BEGIN
    ReceiveData(0xC9, 8);
    // The layout differs from GetMeasureParameters: the two-byte fields fill second, fourth and
    // fifth, and the single bytes at 6 and 7 fill first and third.
    std::memcpy(second, &data[0], 2);
    std::memcpy(fourth, &data[2], 2);
    std::memcpy(fifth, &data[4], 2);
    *first = data[6];
    *third = data[7];
    VANDREL_TRACED_END
}

void TarnelFunctionality_PC::Reset(const std::uint8_t* value)
{
    VANDREL_TRACED_BEGIN
    data = {value[1]};
    SendData(0xCA, 1);
    VANDREL_TRACED_END
}

} // namespace Vandrel::DeviceDriver::k7::LowLevel
