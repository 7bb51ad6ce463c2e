/*
 * Provides the four SetupAPI calls discovery uses, behind SetupAPI's own signatures and error
 * conventions. On classes with SetupAPI, "setupapi.dll" is loaded when the first list is created
 * and freed when the outstanding-list count returns to zero. Each call looks up its function by
 * name in that module. On NT 4 and earlier NT, the list handle is a heap EmulatedDeviceList filled
 * from registry value names. Enumeration records the entry number in the interface data's Reserved
 * field, and detail reads the path back from it. On any other platform every call fails.
 */
#include "DeviceDriver/k7/LowLevel/Win32/SetupDiCompat.h"

#include <cstddef>
#include <cstring>
#include <new>

namespace Vandrel::DeviceDriver::k7::LowLevel
{
namespace
{

// The classes GetOSClass returns; no other values are produced.
enum OSClass
{
    NT5OrLater = 0,
    NT4OrEarlierNT = 1,
    Win32s = 3,
    Windows95 = 4,
    OtherOS = -1,
};

// The only flag combination accepted, because the emulation can only list present device
// interfaces.
constexpr DWORD PresentInterfaces = DIGCF_PRESENT | DIGCF_DEVICEINTERFACE;
constexpr const char* DeviceNotificationKey = "System\\CurrentControlSet\\Control\\WinDK\\DeviceNotification";
// The longest value name read from the registry key; the buffer adds one character for the
// terminator.
constexpr DWORD MaxValueNameLength = 50;
// The bytes before DevicePath plus one for its terminator, which is the detail size needed for an
// empty path.
constexpr DWORD DetailFixedPart = offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath) + 1;

typedef HDEVINFO(WINAPI* GetClassDevsFunction)(const GUID*, PCSTR, HWND, DWORD);
typedef BOOL(WINAPI* EnumDeviceInterfacesFunction)(HDEVINFO, PSP_DEVINFO_DATA, const GUID*, DWORD,
                                                   PSP_DEVICE_INTERFACE_DATA);
typedef BOOL(WINAPI* GetDeviceInterfaceDetailFunction)(HDEVINFO, PSP_DEVICE_INTERFACE_DATA,
                                                       PSP_DEVICE_INTERFACE_DETAIL_DATA_A, DWORD, PDWORD,
                                                       PSP_DEVINFO_DATA);
typedef BOOL(WINAPI* DestroyDeviceInfoListFunction)(HDEVINFO);

// The loaded "setupapi.dll" and the device lists handed out and not yet destroyed. Lists are made and
// destroyed by one thread at a time.
HMODULE setupApi = nullptr;
// Raised for each list created through the library and lowered on each destroy; the library is
// loaded when this is 0 and freed when it returns to 0.
int openLists = 0;

bool HasSetupApi(int osClass)
{
    return osClass == NT5OrLater || osClass == Windows95;
}

bool IsValidList(HDEVINFO list)
{
    return list != nullptr && list != INVALID_HANDLE_VALUE;
}

// The name is resolved again on every call in the currently loaded module; the result is nullptr
// when the export is not found.
template <class Function> Function Lookup(const char* name)
{
    // Through the generic function type: the address found is a function of another signature.
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(setupApi, name)));
}

// Sets the thread's last error and returns FALSE, the way SetupAPI reports failure.
BOOL Fail(DWORD error)
{
    SetLastError(error);
    return FALSE;
}

void ForgetLibraryIfUnused()
{
    // The module is freed only when no list from it is outstanding, so a live handle never
    // outlives its library.
    if (openLists == 0 && setupApi != nullptr)
    {
        FreeLibrary(setupApi);
        setupApi = nullptr;
    }
}

int HexDigit(char character)
{
    if (character >= '0' && character <= '9')
        return character - '0';
    if (character >= 'a' && character <= 'f')
        return character - 'a' + 10;
    if (character >= 'A' && character <= 'F')
        return character - 'A' + 10;
    return -1;
}

// Reads 1 to maxDigits hexadecimal digits (exactly maxDigits when exact) from text on.
bool ReadHex(const char*& text, int maxDigits, bool exact, std::uint32_t& value)
{
    // Stops at the first non-hex character or after maxDigits. For example, "1a2G" with 4 digits
    // not exact gives 0x1A2 and true, while "F" with 2 digits exact gives false.
    value = 0;
    int digits = 0;
    for (; digits < maxDigits && HexDigit(*text) >= 0; ++digits, ++text)
        value = value << 4 | static_cast<std::uint32_t>(HexDigit(*text));
    return exact ? digits == maxDigits : digits > 0;
}

bool Expect(const char*& text, char wanted)
{
    if (*text != wanted)
        return false;
    ++text;
    return true;
}

} // namespace

int GetOSClass()
{
    OSVERSIONINFOA info{};
    info.dwOSVersionInfoSize = sizeof info;
    // When the version cannot be read, NT 5 or later is assumed.
    if (!GetVersionExA(&info))
        return NT5OrLater;
    switch (info.dwPlatformId)
    {
    case VER_PLATFORM_WIN32_NT:
        return info.dwMajorVersion >= 5 ? NT5OrLater : NT4OrEarlierNT;
    case VER_PLATFORM_WIN32s:
        return Win32s;
    case VER_PLATFORM_WIN32_WINDOWS:
        return Windows95;
    default:
        return OtherOS;
    }
}

HDEVINFO SetupDiGetClassDevsCompat(const GUID* classGuid, PCSTR enumerator, HWND parent, DWORD flags)
{
    // Only the call discovery makes is accepted: a class GUID, no enumerator or parent window, and
    // exactly the present-interface flags.
    if (flags != PresentInterfaces || enumerator != nullptr || parent != nullptr || classGuid == nullptr)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    const int osClass = GetOSClass();
    if (HasSetupApi(osClass))
    {
        // The library is loaded only by the first outstanding list; later lists reuse the loaded
        // module.
        if (openLists == 0)
        {
            setupApi = LoadLibraryA("setupapi.dll");
            if (setupApi == nullptr)
                return INVALID_HANDLE_VALUE;
        }
        const auto getClassDevs = Lookup<GetClassDevsFunction>("SetupDiGetClassDevsA");
        if (getClassDevs == nullptr)
        {
            const DWORD error = GetLastError();
            ForgetLibraryIfUnused();
            SetLastError(error);
            return INVALID_HANDLE_VALUE;
        }
        const HDEVINFO list = getClassDevs(classGuid, nullptr, nullptr, PresentInterfaces);
        // The error is saved before ForgetLibraryIfUnused, so the caller sees the error of the
        // SetupAPI call rather than any left by freeing the library.
        const DWORD error = GetLastError();
        if (list != INVALID_HANDLE_VALUE)
            ++openLists;
        else
            ForgetLibraryIfUnused();
        SetLastError(error);
        return list;
    }
    if (osClass == NT4OrEarlierNT)
    {
        // The emulated list object itself becomes the HDEVINFO handle; a failed allocation is
        // reported as ERROR_NO_SYSTEM_RESOURCES.
        auto* list = new (std::nothrow) EmulatedDeviceList;
        if (list == nullptr)
        {
            SetLastError(ERROR_NO_SYSTEM_RESOURCES);
            return INVALID_HANDLE_VALUE;
        }
        // A registry key that cannot be opened leaves the list empty rather than failing, so
        // enumeration then reports ERROR_NO_MORE_ITEMS at index 0.
        ReadRegisteredInterfaces(*classGuid, *list);
        return list;
    }
    return INVALID_HANDLE_VALUE;
}

BOOL SetupDiEnumDeviceInterfacesCompat(HDEVINFO list, PSP_DEVINFO_DATA deviceInfo, const GUID* interfaceClass,
                                       DWORD memberIndex, PSP_DEVICE_INTERFACE_DATA interfaceData)
{
    if (deviceInfo != nullptr || !IsValidList(list) || interfaceClass == nullptr || interfaceData == nullptr)
        return Fail(ERROR_INVALID_PARAMETER);
    const int osClass = GetOSClass();
    if (HasSetupApi(osClass))
    {
        // The list did not come from a loaded library, so it is rejected as a bad parameter.
        if (setupApi == nullptr)
            return Fail(ERROR_INVALID_PARAMETER);
        const auto enumerate = Lookup<EnumDeviceInterfacesFunction>("SetupDiEnumDeviceInterfaces");
        if (enumerate == nullptr)
            return FALSE;
        return enumerate(list, nullptr, interfaceClass, memberIndex, interfaceData);
    }
    if (osClass == NT4OrEarlierNT)
    {
        const auto& paths = static_cast<EmulatedDeviceList*>(list)->paths;
        // Like SetupAPI, the caller must fill cbSize with at least the structure size before the
        // call.
        if (interfaceData->cbSize < sizeof(SP_DEVICE_INTERFACE_DATA))
            return Fail(ERROR_INSUFFICIENT_BUFFER);
        if (memberIndex >= paths.size())
            return Fail(ERROR_NO_MORE_ITEMS);
        interfaceData->cbSize = sizeof(SP_DEVICE_INTERFACE_DATA);
        interfaceData->InterfaceClassGuid = *interfaceClass;
        interfaceData->Flags = SPINT_ACTIVE;
        interfaceData->Reserved = ULONG_PTR{memberIndex} + 1; // the entry, counted from 1
        return TRUE;
    }
    return FALSE;
}

BOOL SetupDiGetDeviceInterfaceDetailCompat(HDEVINFO list, PSP_DEVICE_INTERFACE_DATA interfaceData,
                                           PSP_DEVICE_INTERFACE_DETAIL_DATA_A detail, DWORD detailSize,
                                           PDWORD requiredSize, PSP_DEVINFO_DATA deviceInfo)
{
    if (!IsValidList(list) || interfaceData == nullptr)
        return Fail(ERROR_INVALID_PARAMETER);
    const int osClass = GetOSClass();
    if (HasSetupApi(osClass))
    {
        if (setupApi == nullptr)
            return Fail(ERROR_INVALID_PARAMETER);
        const auto getDetail = Lookup<GetDeviceInterfaceDetailFunction>("SetupDiGetDeviceInterfaceDetailA");
        if (getDetail == nullptr)
            return FALSE;
        return getDetail(list, interfaceData, detail, detailSize, requiredSize, deviceInfo);
    }
    if (osClass == NT4OrEarlierNT)
    {
        const auto& paths = static_cast<EmulatedDeviceList*>(list)->paths;
        // Reserved is 0 for interface data that did not come from this enumeration, which is
        // rejected. For example, member 2 stored 3, which selects paths[2].
        if (interfaceData->Reserved == 0 || interfaceData->Reserved > paths.size())
            return Fail(ERROR_INVALID_PARAMETER);
        const std::string& path = paths[interfaceData->Reserved - 1];
        // For example, a 40-character path needs 40 bytes plus the bytes before DevicePath plus 1
        // for the terminator.
        const auto required = static_cast<DWORD>(path.size() + DetailFixedPart);
        if (requiredSize != nullptr)
            *requiredSize = required;
        // Unlike SetupAPI, the emulated size query succeeds; ReadDevicePath in discovery accepts
        // both success and ERROR_INSUFFICIENT_BUFFER.
        if (detail == nullptr)
            return TRUE; // the size query
        if (detailSize < required)
            return Fail(ERROR_INSUFFICIENT_BUFFER);
        std::memcpy(detail->DevicePath, path.c_str(), path.size() + 1);
        return TRUE;
    }
    return FALSE;
}

BOOL SetupDiDestroyDeviceInfoListCompat(HDEVINFO list)
{
    if (!IsValidList(list))
        return Fail(ERROR_INVALID_PARAMETER);
    const int osClass = GetOSClass();
    if (HasSetupApi(osClass))
    {
        if (setupApi == nullptr)
            return Fail(ERROR_INVALID_PARAMETER);
        const auto destroy = Lookup<DestroyDeviceInfoListFunction>("SetupDiDestroyDeviceInfoList");
        if (destroy == nullptr)
            return FALSE;
        const BOOL result = destroy(list);
        const DWORD error = GetLastError();
        // The count drops and the library may be freed even when destroy reports failure.
        --openLists;
        ForgetLibraryIfUnused();
        SetLastError(error);
        return result;
    }
    if (osClass == NT4OrEarlierNT)
    {
        delete static_cast<EmulatedDeviceList*>(list);
        return TRUE;
    }
    return FALSE;
}

bool ParseGuidText(GUID& guid, const char* text)
{
    std::uint32_t first = 0;
    std::uint32_t second = 0;
    std::uint32_t third = 0;
    // The pointer advances through each check, so the order of these tests is the order of the
    // text. For example, "{1-2-3-0405-060708090a0b}" gives Data1 1, Data2 2, Data3 3.
    if (text == nullptr || !Expect(text, '{') || !ReadHex(text, 8, false, first) || !Expect(text, '-') ||
        !ReadHex(text, 4, false, second) || !Expect(text, '-') || !ReadHex(text, 4, false, third))
        return false;
    std::uint8_t tail[8];
    for (int index = 0; index < 8; ++index)
    {
        // Dashes come before byte 0 and byte 2, giving the groups "xxxx-xxxxxxxxxxxx"; each byte
        // needs exactly two digits.
        if (index == 0 || index == 2)
            if (!Expect(text, '-'))
                return false;
        std::uint32_t pair = 0;
        if (!ReadHex(text, 2, true, pair))
            return false;
        tail[index] = static_cast<std::uint8_t>(pair);
    }
    if (!Expect(text, '}'))
        return false;
    guid.Data1 = first;
    guid.Data2 = static_cast<USHORT>(second);
    guid.Data3 = static_cast<USHORT>(third);
    std::memcpy(guid.Data4, tail, sizeof tail);
    return true;
}

void ReadRegisteredInterfaces(const GUID& wanted, EmulatedDeviceList& list)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, DeviceNotificationKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return;
    // The walk stops at the first index RegEnumValueA does not return with ERROR_SUCCESS, which at
    // the end of the values is ERROR_NO_MORE_ITEMS.
    for (DWORD index = 0;; ++index)
    {
        char name[MaxValueNameLength + 1] = {};
        DWORD nameLength = sizeof name;
        if (RegEnumValueA(key, index, name, &nameLength, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        GUID guid{};
        // Value names that are not GUID text, or name another class, are skipped. A match becomes
        // a device path such as "\\.\{...}".
        if (ParseGuidText(guid, name) && guid == wanted)
            list.paths.push_back(std::string("\\\\.\\") + name);
    }
    RegCloseKey(key);
}

} // namespace Vandrel::DeviceDriver::k7::LowLevel
