#pragma once

// The four SetupAPI calls that discovery needs, with SetupAPI's signatures and results. Where SetupAPI
// exists, "setupapi.dll" is loaded by name with the first device list and freed with the last one; on
// Windows NT 4 the calls are emulated from the registry key in which the maker's driver announces its
// devices. Failures are reported through the result and the thread's last error; nothing throws.

// SetupAPI's header needs the base types of <windows.h> first.
#include <windows.h>

#include <setupapi.h>

#include <string>
#include <vector>

namespace Vandrel::DeviceDriver::k7::LowLevel
{

// What kind of Windows runs: 0 NT 5 or later (also when the version cannot be read), 1 NT 4 or an
// earlier NT, 3 Win32s, 4 the Windows 95 platform, -1 anything else.
int GetOSClass();

HDEVINFO SetupDiGetClassDevsCompat(const GUID* classGuid, PCSTR enumerator, HWND parent, DWORD flags);
BOOL SetupDiEnumDeviceInterfacesCompat(HDEVINFO list, PSP_DEVINFO_DATA deviceInfo, const GUID* interfaceClass,
                                       DWORD memberIndex, PSP_DEVICE_INTERFACE_DATA interfaceData);
BOOL SetupDiGetDeviceInterfaceDetailCompat(HDEVINFO list, PSP_DEVICE_INTERFACE_DATA interfaceData,
                                           PSP_DEVICE_INTERFACE_DETAIL_DATA_A detail, DWORD detailSize,
                                           PDWORD requiredSize, PSP_DEVINFO_DATA deviceInfo);
BOOL SetupDiDestroyDeviceInfoListCompat(HDEVINFO list);

// "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}" (hexadecimal digits of either case; the first three groups may
// be shorter) into guid; characters after the closing brace are not looked at. False, leaving guid
// unspecified, for any other text.
bool ParseGuidText(GUID& guid, const char* text);

// NT 4: the device list of the emulation, its entries the device paths "\\.\" + value name.
struct EmulatedDeviceList
{
    std::vector<std::string> paths;
};

// NT 4: appends the devices of interface class wanted that the driver announced in the registry.
void ReadRegisteredInterfaces(const GUID& wanted, EmulatedDeviceList& list);

} // namespace Vandrel::DeviceDriver::k7::LowLevel
