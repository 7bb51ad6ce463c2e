// SetupAPI's device-interface lists, answered from the bench: every attached instrument shows the
// interfaces of its kind, as the USB stack of Windows would list them.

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
constexpr GUID driverInterface{0x00873FDF, 0x61A8, 0x11D1, {0xAA, 0x5E, 0x00, 0xC0, 0x4F, 0xB1, 0x72, 0x8B}};
constexpr GUID usbioInterface{0x989D6515, 0xE122, 0x4442, {0xA3, 0x57, 0x75, 0x14, 0x57, 0xF1, 0x02, 0xA5}};
constexpr GUID usbDeviceClass{0x36FC9E60, 0xC465, 0x11CF, {0x80, 0x56, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};

// One entry of a list: `interfaceClass` is matched against the caller's class GUID, `deviceClass`
// and `deviceInstance` are handed out in SP_DEVINFO_DATA, and `path` is copied out as the
// interface's device path.
struct DeviceInterface
{
    GUID interfaceClass;
    GUID deviceClass;
    std::string enumerator;
    std::string path;
    DWORD deviceInstance;
};

// The interfaces of the present devices: every instrument under the maker's driver's class, the USBIO
// class and the USB device class with its own vendor and product id; a scanning table's USB bridge under
// the USB device class. Each device has its own device instance number.
std::vector<DeviceInterface> presentInterfaces()
{
    namespace usb = vistra::bench::usb;
    // Gives each instrument two device instance numbers: an odd one for its own device and the
    // next even one for its table bridge. Instrument 0 gets 1 and its bridge 2; instrument 3 gets
    // 7 and its bridge 8. No two devices share a number.
    const auto instanceOf = [](std::size_t instrument, bool bridge)
    { return static_cast<DWORD>(2 * instrument + (bridge ? 2 : 1)); };
    std::vector<DeviceInterface> interfaces;
    for (const auto& device : usb::devices())
    {
        // The driver and USBIO interfaces of one instrument carry the same instance number, so
        // both belong to one device.
        const DWORD instance = instanceOf(device.instrument, false);
        interfaces.push_back({driverInterface, usbDeviceClass, "USB", device.driverPath, instance});
        interfaces.push_back({usbioInterface, usbDeviceClass, "USB", device.usbioPath, instance});
    }
    for (const auto& device : usb::usbDeviceInterfaces())
        interfaces.push_back({usbDeviceInterface, usbDeviceClass, "USB", device.path,
                              instanceOf(device.instrument, device.tableBridge)});
    return interfaces;
}

// A snapshot taken when the handle is made; a device attached or detached later does not change
// it.
struct DeviceList
{
    std::vector<DeviceInterface> interfaces;
};

// Guards `lists` and `nextList` together.
std::mutex listsMutex;
std::map<std::uintptr_t, DeviceList> lists;
// Bumped by 4 before each use, so the first handle is 0x20004, the next 0x20008, and every handle
// is a multiple of 4.
std::uintptr_t nextList = 0x20000;

// Sets the thread's last error and returns false, so a BOOL entry point can fail in one statement.
bool fail(DWORD error)
{
    SetLastError(error);
    return false;
}

// Compares lengths first, so the loop never reads past the terminator of `first`. ORing 0x20 folds
// ASCII upper case to lower case, so "usb" matches "USB".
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

// Only device-interface lists are made; `parent` is unused. DIGCF_PRESENT and DIGCF_PROFILE are
// accepted but change nothing, since every listed interface belongs to an attached instrument.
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
    // Without DIGCF_ALLCLASSES the filter below dereferences `classGuid`, so a null class must be
    // refused here.
    if (classGuid == nullptr && (flags & DIGCF_ALLCLASSES) == 0)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    DeviceList list;
    for (auto& candidate : presentInterfaces())
        if (((flags & DIGCF_ALLCLASSES) || candidate.interfaceClass == *classGuid) &&
            (enumerator == nullptr || equalIgnoringCase(enumerator, candidate.enumerator)))
            list.interfaces.push_back(std::move(candidate));
    // The list is filtered before the lock is taken; the lock covers only the map and the counter.
    std::lock_guard lock(listsMutex);
    nextList += 4;
    lists.emplace(nextList, std::move(list));
    return reinterpret_cast<HDEVINFO>(nextList);
}

// Fills only the interface class, the flags and the position; the path comes from
// SetupDiGetDeviceInterfaceDetailA. `deviceInfoData` must be null.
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
        // `seen` counts only entries of the asked class, because `||` skips the increment on a
        // mismatch. For a list of driver, USBIO, driver, USBIO, member 1 of the USBIO class is at
        // position 3.
        if (!(interfaces[position].interfaceClass == *interfaceClassGuid) || seen++ != memberIndex)
            continue;
        deviceInterfaceData->InterfaceClassGuid = interfaces[position].interfaceClass;
        deviceInterfaceData->Flags = SPINT_ACTIVE;
        // Stores the position plus one, so a zero Reserved means "not filled by this call". The
        // detail call uses it to find the entry.
        deviceInterfaceData->Reserved = position + 1;
        return TRUE;
    }
    return fail(ERROR_NO_MORE_ITEMS);
}

// Supports the usual two calls: first with a null buffer and size 0 to learn the size, which fails
// with ERROR_INSUFFICIENT_BUFFER, then again with a buffer at least that large.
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
    // The fixed header up to DevicePath, the path, and its terminator. With cbSize taking 4 bytes,
    // a 20-character path needs 25.
    const DWORD needed =
        static_cast<DWORD>(offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath) + device.path.size() + 1);
    // Written before any buffer check, so the sizing call still reports the size.
    if (requiredSize != nullptr)
        *requiredSize = needed;
    if (deviceInterfaceDetailData == nullptr)
        return fail(deviceInterfaceDetailDataSize == 0 ? ERROR_INSUFFICIENT_BUFFER
                                                       : ERROR_INVALID_USER_BUFFER);
    if (deviceInterfaceDetailData->cbSize != sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A))
        return fail(ERROR_INVALID_USER_BUFFER);
    if (deviceInterfaceDetailDataSize < needed)
        return fail(ERROR_INSUFFICIENT_BUFFER);
    // Checked and filled only after the buffer has proved large enough.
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
    // Copies the terminator as well; it fits because the buffer size was checked against `needed`.
    std::memcpy(devicePath, device.path.c_str(), device.path.size() + 1);
    return TRUE;
}

// Looking up a handle after it has been destroyed fails with ERROR_INVALID_HANDLE, and so does
// destroying it twice.
extern "C" BOOL WINAPI SetupDiDestroyDeviceInfoList(HDEVINFO deviceInfoSet)
{
    std::lock_guard lock(listsMutex);
    if (lists.erase(reinterpret_cast<std::uintptr_t>(deviceInfoSet)) == 0)
        return fail(ERROR_INVALID_HANDLE);
    return TRUE;
}
