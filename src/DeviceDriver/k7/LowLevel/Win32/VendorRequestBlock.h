#pragma once

// What the maker's 32-bit USB driver offers its callers: the device interface class, the pipes and the
// device I/O controls with their 10-byte request block.

#include <windows.h>

#include <cstdint>

namespace Vandrel::DeviceDriver::k7::LowLevel
{

// The interface class under which the driver registers one interface per instrument.
inline constexpr GUID DriverInterfaceGuid{
    0x00873FDF, 0x61A8, 0x11D1, {0xAA, 0x5E, 0x00, 0xC0, 0x4F, 0xB1, 0x72, 0x8B}};

// Pipe numbers: the device path itself is the control handle, path + "\PIPE0" + n the pipe n.
enum DriverPipe
{
    ControlPipe = 0,
    BulkInPipe = 1,
    BulkOutPipe = 2,
    InterruptInPipe = 3,
};

// One vendor request; the output buffer of the call is the data stage.
inline constexpr DWORD VendorRequestIoctl = 0x22000D;
// The two requests sent when a device is closed without its button having been pressed.
inline constexpr DWORD CloseUntouchedIoctl = 0x220009;
inline constexpr DWORD CloseUntouchedVendorIoctl = 0x220011;

// The 10-byte input of the driver's vendor-request call.
#pragma pack(push, 1)
struct VendorRequestBlock
{
    std::uint8_t direction = 0; // 0: data stage to the device, 1: from the device
    std::uint8_t requestType = 2;
    std::uint8_t recipient = 0;
    std::uint8_t reserved = 0;
    std::uint8_t request = 0xC0;
    std::uint8_t pad = 0;
    std::uint16_t value = 0; // little-endian, as the driver reads it
    std::uint16_t index = 0;
};
#pragma pack(pop)
static_assert(sizeof(VendorRequestBlock) == 10);

} // namespace Vandrel::DeviceDriver::k7::LowLevel
