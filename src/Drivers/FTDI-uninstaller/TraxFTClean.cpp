// The library's five functions and the one cleaner behind them.

#include "TraxFTClean.h"

#include "FtdiCleaner.h"

#include <setupapi.h>

#include <cctype>
#include <memory>
#include <new>

namespace
{

// The device ID that the registry check looks under and that the connection check searches for,
// upper-cased, in device paths.
const char* const tableDeviceId = "VID_0971&PID_2004";
const char* const oldServiceName = "FTD2XX";
const char* const oldUninstallPrefix = "FTDI2XX";
const char* const oldPackageName = "k7trax";
// Passed both to SetupDiGetClassDevsA and to every SetupDiEnumDeviceInterfaces call of the
// connection check.
constexpr GUID usbDeviceInterface{
    0xA5DCBF10, 0x6530, 0x11D2, {0x90, 0x1F, 0x00, 0xC0, 0x4F, 0xB9, 0x51, 0xED}};

// The size fields SetupAPI expects from a 32-bit caller.
static_assert(sizeof(void*) != 4 || sizeof(SP_DEVICE_INTERFACE_DATA) == 28);
// interfacePath stores the size of this struct in cbSize, so this keeps that value at 5 bytes in
// 32-bit builds.
static_assert(sizeof(void*) != 4 || sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A) == 5);

// Shared by all five exported functions; created by cleanerInstance and deleted by
// destroyCleanerInstance.
FtdiCleaner* cleaner = nullptr;

void destroyCleanerInstance()
{
    delete cleaner;
    // Reset so that cleanerInstance never hands out the deleted object.
    cleaner = nullptr;
}

// The one cleaner, made on first use and destroyed when the library is unloaded; null when it cannot be
// made.
FtdiCleaner* cleanerInstance()
{
    if (cleaner == nullptr)
    {
        // With nothrow a failed allocation leaves null, and each exported function then returns
        // its empty result: 0, false or an empty text.
        cleaner = new (std::nothrow) FtdiCleaner;
        if (cleaner != nullptr)
        {
            // Constructed once, on the first creation; its destructor runs when the library's
            // runtime shuts down, also when a caller unloads the library.
            static const struct InstanceRelease
            {
                ~InstanceRelease() { destroyCleanerInstance(); }
            } release;
        }
    }
    return cleaner;
}

// Works on its own copy; the unsigned char cast keeps bytes above 127 from reaching toupper as
// negative values.
std::string upperCase(std::string text)
{
    for (char& character : text)
        character = static_cast<char>(std::toupper(static_cast<unsigned char>(character)));
    return text;
}

// The device path of one interface of the list; false when it cannot be read.
bool interfacePath(HDEVINFO devices, SP_DEVICE_INTERFACE_DATA& interfaceData, std::string& path)
{
    DWORD required = 0;
    // The first call, with no buffer, must fail with ERROR_INSUFFICIENT_BUFFER and report the
    // size; a success, any other error or a size below the fixed header all give false.
    if (SetupDiGetDeviceInterfaceDetailA(devices, &interfaceData, nullptr, 0, &required, nullptr) ||
        GetLastError() != ERROR_INSUFFICIENT_BUFFER || required < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A))
        return false;
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[required]);
    if (!buffer)
        return false;
    auto* detail = reinterpret_cast<PSP_DEVICE_INTERFACE_DETAIL_DATA_A>(buffer.get());
    // cbSize is the struct's fixed size, not the buffer size.
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
    if (!SetupDiGetDeviceInterfaceDetailA(devices, &interfaceData, detail, required, nullptr, nullptr))
        return false;
    const char* text = buffer.get() + offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath);
    const std::size_t room = required - offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath);
    std::size_t length = 0;
    // Reads no further than the buffer's end, so a path without a terminator is cut at required
    // bytes.
    while (length < room && text[length] != '\0')
        ++length;
    path.assign(text, length);
    return true;
}

} // namespace

extern "C" int TraxFT_IsFTDIDriverInstalled(void)
{
    FtdiCleaner* instance = cleanerInstance();
    if (instance == nullptr)
        return 0;
    // The driver counts as installed if any one of three traces remains: the device's Service
    // value naming the old service, or the package's INF or PNF file.
    const bool serviceFound = instance->registryValueExists(
        std::string("SYSTEM\\CurrentControlSet\\Enum\\USB\\") + tableDeviceId + "\\", "Service",
        oldServiceName);
    bool infFound = false;
    bool pnfFound = false;
    std::string windows;
    // If the Windows folder cannot be found, only the registry check decides.
    if (instance->windowsFolder(windows))
    {
        infFound = instance->fileExists(windows + "INF\\" + oldPackageName + ".INF");
        pnfFound = instance->fileExists(windows + "INF\\" + oldPackageName + ".PNF");
    }
    return serviceFound || infFound || pnfFound ? 1 : 0;
}

extern "C" int TraxFT_Clean(void)
{
    FtdiCleaner* instance = cleanerInstance();
    if (instance == nullptr)
        return 0;
    // Cleared first so the texts describe this cleaning and the checks after it.
    instance->clearTexts();
    instance->cleanRegistry(tableDeviceId, oldServiceName, oldUninstallPrefix);
    instance->cleanFiles(tableDeviceId, oldServiceName, "", "", oldPackageName, "", "", "");
    // The results of cleanRegistry and cleanFiles are discarded.
    return 0;
}

extern "C" const char* TraxFT_GetErrorText(void)
{
    FtdiCleaner* instance = cleanerInstance();
    return instance != nullptr ? instance->errorText() : "";
}

extern "C" const char* TraxFT_GetLogText(void)
{
    FtdiCleaner* instance = cleanerInstance();
    return instance != nullptr ? instance->logText() : "";
}

extern "C" bool TraxFT_IsVistraTraxConnected(void)
{
    if (cleanerInstance() == nullptr)
        return false;
    HDEVINFO devices =
        SetupDiGetClassDevsA(&usbDeviceInterface, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    // Both sides are upper-cased, so a path containing vid_0971&pid_2004 still matches.
    const std::string wanted = upperCase(tableDeviceId);
    bool found = false;
    // Stops at the first match, when enumeration fails (as it does past the last interface) or
    // when a path cannot be read.
    for (DWORD index = 0; !found; ++index)
    {
        SP_DEVICE_INTERFACE_DATA interfaceData{};
        interfaceData.cbSize = sizeof(SP_DEVICE_INTERFACE_DATA);
        if (!SetupDiEnumDeviceInterfaces(devices, nullptr, &usbDeviceInterface, index, &interfaceData))
            break;
        std::string path;
        if (!interfacePath(devices, interfaceData, path))
            break;
        found = upperCase(path).find(wanted) != std::string::npos;
    }
    // The list is destroyed only when it was created.
    if (devices != INVALID_HANDLE_VALUE)
        SetupDiDestroyDeviceInfoList(devices);
    return found;
}
