// The discovery part of TarnelUSBDevice: the driver's device interfaces, walked through the SetupAPI
// compatibility layer.

#include "DeviceDriver/k7/LowLevel/Win32/SetupDiCompat.h"
#include "DeviceDriver/k7/LowLevel/Win32/TarnelUSBDevice.h"
#include "Utilities/Exceptions/TraceGuard.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <optional>

namespace Vandrel::DeviceDriver::k7::LowLevel
{
namespace
{

constexpr std::uint16_t MaxDevices = 127;
// How often a walk starts again after a failed enumeration or detail read before it gives up.
constexpr int WalkRestarts = 3;
constexpr DWORD DetailFixedPart = offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath) + 1;

// The device path of an enumerated interface; none when the size query or the read fails. The size
// query counts only when it succeeds or asks for a larger buffer, and names at least the fixed part.
std::optional<std::string> ReadDevicePath(HDEVINFO list, SP_DEVICE_INTERFACE_DATA& record)
{
    DWORD required = 0;
    if (!SetupDiGetDeviceInterfaceDetailCompat(list, &record, nullptr, 0, &required, nullptr) &&
        GetLastError() != ERROR_INSUFFICIENT_BUFFER)
        return std::nullopt;
    if (required < DetailFixedPart)
        return std::nullopt;
    const std::size_t bytes = std::max<std::size_t>(required, sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A));
    std::vector<DWORD> storage; // DWORD-aligned, as the record's size field needs
    try
    {
        storage.resize((bytes + sizeof(DWORD) - 1) / sizeof(DWORD));
    }
    catch (const std::bad_alloc&)
    {
        return std::nullopt;
    }
    auto* detail = reinterpret_cast<PSP_DEVICE_INTERFACE_DETAIL_DATA_A>(storage.data());
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
    if (!SetupDiGetDeviceInterfaceDetailCompat(list, &record, detail, required, nullptr, nullptr))
        return std::nullopt;
    const std::size_t pathRoom = required - offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath);
    return std::string(detail->DevicePath, strnlen(detail->DevicePath, pathRoom));
}

} // namespace

std::string TarnelUSBDevice::ScanDevice(std::uint16_t index)
{
    VANDREL_TRACED_BEGIN
    const HDEVINFO list = SetupDiGetClassDevsCompat(&DriverInterfaceGuid, nullptr, nullptr,
                                                    DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    SP_DEVICE_INTERFACE_DATA record{};
    record.cbSize = sizeof record;
    std::string path;
    int restarts = 0;
    for (DWORD member = 0; member <= index;)
    {
        if (!SetupDiEnumDeviceInterfacesCompat(list, nullptr, &DriverInterfaceGuid, member, &record))
        {
            if (GetLastError() == ERROR_NO_MORE_ITEMS || ++restarts > WalkRestarts)
                break;
            member = 0;
            continue;
        }
        if (member < index)
        {
            ++member;
            continue;
        }
        if (const auto found = ReadDevicePath(list, record))
        {
            path = *found;
            break;
        }
        if (++restarts > WalkRestarts)
            break;
        member = 0;
    }
    SetupDiDestroyDeviceInfoListCompat(list);
    return path;
    VANDREL_TRACED_END
}

std::vector<std::string> TarnelUSBDevice::GetAllDevices()
{
    VANDREL_TRACED_BEGIN
    std::vector<std::string> paths;
    for (std::uint16_t index = 0; index < MaxDevices; ++index)
    {
        std::string path = ScanDevice(index);
        if (path.empty())
            break;
        paths.push_back(std::move(path));
    }
    return paths;
    VANDREL_TRACED_END
}

} // namespace Vandrel::DeviceDriver::k7::LowLevel
