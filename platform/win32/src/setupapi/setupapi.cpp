// SetupAPI's device-interface lists, answered from the bench: every attached instrument shows the
// interfaces of its kind, as the USB stack of Windows would list them.

#include <bench/bench.h>
#include <bench/usb.h>
#include <setupapi.h>

#include <cstddef>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace vistra::win32::setupapi
{
namespace
{

constexpr GUID usbDeviceInterface{
    0xA5DCBF10, 0x6530, 0x11D2, {0x90, 0x1F, 0x00, 0xC0, 0x4F, 0xB9, 0x51, 0xED}};
constexpr GUID usbDeviceClass{0x36FC9E60, 0xC465, 0x11CF, {0x80, 0x56, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
// The instrument maker's USB driver: one interface per present instrument, in device index order.
constexpr GUID makerDriverInterface{
    0x00873FDF, 0x61A8, 0x11D1, {0xAA, 0x5E, 0x00, 0xC0, 0x4F, 0xB1, 0x72, 0x8B}};

struct DeviceInterface
{
    GUID interfaceClass;
    GUID deviceClass;
    std::string enumerator;
    std::string path;
    DWORD deviceInstance;
};

std::string guidText(const GUID& guid)
{
    char text[40];
    std::snprintf(text, sizeof(text), "{%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}",
                  static_cast<unsigned>(guid.Data1), guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1],
                  guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
    return text;
}

// The interfaces that the instrument at a bench position shows. The scanning table's USB bridge is a
// plain USB device (vendor 0971, product 2004); the path is spelled in lower case, as Windows does.
std::vector<DeviceInterface> interfacesOf(const vistra::bench::InstrumentConfig& instrument,
                                          std::size_t position)
{
    std::vector<DeviceInterface> interfaces;
    const DWORD deviceInstance = static_cast<DWORD>(position + 1);
    const std::string instance = "6&1a2b3c4d&0&" + std::to_string(position + 1);
    if (instrument.kind == vistra::bench::InstrumentKind::Trax)
        interfaces.push_back({usbDeviceInterface, usbDeviceClass, "USB",
                              "\\\\?\\usb#vid_0971&pid_2004#" + instance + "#" + guidText(usbDeviceInterface),
                              deviceInstance});
    return interfaces;
}

std::vector<DeviceInterface> driverInterfaces()
{
    std::vector<DeviceInterface> interfaces;
    for (const auto& device : vistra::bench::usb::devices())
        interfaces.push_back({makerDriverInterface, usbDeviceClass, "USB", device.driverPath,
                              static_cast<DWORD>(device.instrument + 1)});
    return interfaces;
}

struct DeviceList
{
    std::vector<DeviceInterface> interfaces;
};

std::mutex listsMutex;
std::map<std::uintptr_t, DeviceList> lists;
std::uintptr_t nextList = 0x20000;

bool fail(DWORD error)
{
    SetLastError(error);
    return false;
}

bool equalIgnoringCase(const char* first, const std::string& second)
{
    if (std::strlen(first) != second.size())
        return false;
    for (std::size_t index = 0; index < second.size(); ++index)
        if ((first[index] | 0x20) != (second[index] | 0x20))
            return false;
    return true;
}

} // namespace
} // namespace vistra::win32::setupapi

using namespace vistra::win32::setupapi;

extern "C" HDEVINFO WINAPI SetupDiGetClassDevsA(const GUID* classGuid, PCSTR enumerator, HWND parent,
                                                DWORD flags)
{
    (void)parent;
    if ((flags & DIGCF_DEVICEINTERFACE) == 0 || (flags & ~(DIGCF_DEFAULT | DIGCF_PRESENT | DIGCF_ALLCLASSES |
                                                           DIGCF_PROFILE | DIGCF_DEVICEINTERFACE)) != 0)
    {
        SetLastError(ERROR_INVALID_FLAGS);
        return INVALID_HANDLE_VALUE;
    }
    if (classGuid == nullptr && (flags & DIGCF_ALLCLASSES) == 0)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    DeviceList list;
    const auto instruments = vistra::bench::current().instruments;
    for (std::size_t position = 0; position < instruments.size(); ++position)
        for (auto& candidate : interfacesOf(instruments[position], position))
            if (((flags & DIGCF_ALLCLASSES) || candidate.interfaceClass == *classGuid) &&
                (enumerator == nullptr || equalIgnoringCase(enumerator, candidate.enumerator)))
                list.interfaces.push_back(std::move(candidate));
    for (auto& candidate : driverInterfaces())
        if (((flags & DIGCF_ALLCLASSES) || candidate.interfaceClass == *classGuid) &&
            (enumerator == nullptr || equalIgnoringCase(enumerator, candidate.enumerator)))
            list.interfaces.push_back(std::move(candidate));
    std::lock_guard lock(listsMutex);
    nextList += 4;
    lists.emplace(nextList, std::move(list));
    return reinterpret_cast<HDEVINFO>(nextList);
}

extern "C" BOOL WINAPI SetupDiEnumDeviceInterfaces(HDEVINFO deviceInfoSet, PSP_DEVINFO_DATA deviceInfoData,
                                                   const GUID* interfaceClassGuid, DWORD memberIndex,
                                                   PSP_DEVICE_INTERFACE_DATA deviceInterfaceData)
{
    std::lock_guard lock(listsMutex);
    const auto found = lists.find(reinterpret_cast<std::uintptr_t>(deviceInfoSet));
    if (found == lists.end())
        return fail(ERROR_INVALID_HANDLE);
    if (deviceInfoData != nullptr || interfaceClassGuid == nullptr || deviceInterfaceData == nullptr)
        return fail(ERROR_INVALID_PARAMETER);
    if (deviceInterfaceData->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA))
        return fail(ERROR_INVALID_USER_BUFFER);
    DWORD seen = 0;
    const auto& interfaces = found->second.interfaces;
    for (std::size_t position = 0; position < interfaces.size(); ++position)
    {
        if (!(interfaces[position].interfaceClass == *interfaceClassGuid) || seen++ != memberIndex)
            continue;
        deviceInterfaceData->InterfaceClassGuid = interfaces[position].interfaceClass;
        deviceInterfaceData->Flags = SPINT_ACTIVE;
        deviceInterfaceData->Reserved = position + 1;
        return TRUE;
    }
    return fail(ERROR_NO_MORE_ITEMS);
}

extern "C" BOOL WINAPI SetupDiGetDeviceInterfaceDetailA(
    HDEVINFO deviceInfoSet, PSP_DEVICE_INTERFACE_DATA deviceInterfaceData,
    PSP_DEVICE_INTERFACE_DETAIL_DATA_A deviceInterfaceDetailData, DWORD deviceInterfaceDetailDataSize,
    PDWORD requiredSize, PSP_DEVINFO_DATA deviceInfoData)
{
    std::lock_guard lock(listsMutex);
    const auto found = lists.find(reinterpret_cast<std::uintptr_t>(deviceInfoSet));
    if (found == lists.end())
        return fail(ERROR_INVALID_HANDLE);
    const auto& interfaces = found->second.interfaces;
    if (deviceInterfaceData == nullptr || deviceInterfaceData->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA) ||
        deviceInterfaceData->Reserved == 0 || deviceInterfaceData->Reserved > interfaces.size())
        return fail(ERROR_INVALID_PARAMETER);
    const DeviceInterface& device = interfaces[deviceInterfaceData->Reserved - 1];
    const DWORD needed =
        static_cast<DWORD>(offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath) + device.path.size() + 1);
    if (requiredSize != nullptr)
        *requiredSize = needed;
    if (deviceInterfaceDetailData == nullptr)
        return fail(deviceInterfaceDetailDataSize == 0 ? ERROR_INSUFFICIENT_BUFFER
                                                       : ERROR_INVALID_USER_BUFFER);
    if (deviceInterfaceDetailData->cbSize != sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A))
        return fail(ERROR_INVALID_USER_BUFFER);
    if (deviceInterfaceDetailDataSize < needed)
        return fail(ERROR_INSUFFICIENT_BUFFER);
    if (deviceInfoData != nullptr)
    {
        if (deviceInfoData->cbSize != sizeof(SP_DEVINFO_DATA))
            return fail(ERROR_INVALID_USER_BUFFER);
        deviceInfoData->ClassGuid = device.deviceClass;
        deviceInfoData->DevInst = device.deviceInstance;
        deviceInfoData->Reserved = 0;
    }
    char* devicePath = reinterpret_cast<char*>(deviceInterfaceDetailData) +
                       offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath);
    std::memcpy(devicePath, device.path.c_str(), device.path.size() + 1);
    return TRUE;
}

extern "C" BOOL WINAPI SetupDiDestroyDeviceInfoList(HDEVINFO deviceInfoSet)
{
    std::lock_guard lock(listsMutex);
    if (lists.erase(reinterpret_cast<std::uintptr_t>(deviceInfoSet)) == 0)
        return fail(ERROR_INVALID_HANDLE);
    return TRUE;
}
