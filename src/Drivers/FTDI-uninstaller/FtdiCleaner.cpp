/*
 * Implements the two cleaning sequences for one kind of USB driver on top of DriverCleaner's
 * primitives. cleanRegistry removes the registry keys and values found by the device id, then
 * service and uninstall keys found by prefix, and flushes HKEY_LOCAL_MACHINE; cleanFiles deletes
 * the driver's SYS file, its INF and PNF files, its driver store folders and the OEM INF files
 * that mention the device id. Both report through the inherited log and error texts and always
 * return 1.
 */
#include "FtdiCleaner.h"

namespace
{

// Every key ends with a backslash, since the primitives append subkey names without a separator.
const std::string usbDevices = "SYSTEM\\CurrentControlSet\\Enum\\USB\\";
const std::string setupClasses = "SYSTEM\\CurrentControlSet\\Control\\CLASS\\";
const std::string usbClassInstances =
    "SYSTEM\\CurrentControlSet\\Control\\CLASS\\{36FC9E60-C465-11CF-8056-444553540000}\\";
const std::string usbInterfaceClass219d =
    "System\\CurrentControlSet\\Control\\DeviceClasses\\{219d0508-57a8-4ff5-97a1-bd86587c6c7e}\\";
const std::string usbDeviceInterfaces =
    "System\\CurrentControlSet\\Control\\DeviceClasses\\{A5DCBF10-6530-11D2-901F-00C04FB951ED}\\";
const std::string legacyUsbClass = "System\\CurrentControlSet\\Services\\Class\\USB\\";
const std::string problemRecords = "System\\CurrentControlSet\\Control\\ASD\\Prob\\";
const std::string phantoms = "Software\\Microsoft\\Windows\\CurrentVersion\\cfgmgr32\\Phantom\\";
const std::string services = "System\\CurrentControlSet\\Services\\";
const std::string uninstallers = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
const std::string oldServicePrefix = "FT8U245";

// Maps a null argument to an empty text, since building a std::string from a null pointer is
// undefined; an empty device id or prefix then makes the steps that use it skip with an error
// line.
std::string text(const char* value)
{
    return value == nullptr ? std::string() : std::string(value);
}

} // namespace

int FtdiCleaner::cleanRegistry(const char* deviceId, const char* /*serviceName*/, const char* uninstallPrefix)
{
    const std::string device = text(deviceId);
    if (device.empty())
        addError("empty device id: device keys skipped\n");
    else
    {
        // The "Driver" values of the device's instances are read before the instances are deleted.
        deleteClassKeysOfDevices(usbDevices, device, setupClasses);
        deleteSubkeysWithPrefix(usbDevices, device);
        // The device id appears in two forms: "USB\" plus the id in values, and "##?#USB#" plus
        // the id at the start of interface key names.
        deleteSubkeysByValue(usbClassInstances, "MatchingDeviceId", "USB\\" + device);
        deleteSubkeysWithPrefix(usbInterfaceClass219d, "##?#USB#" + device);
        deleteSubkeysWithPrefix(usbDeviceInterfaces, "##?#USB#" + device);
        deleteSubkeysByValue(legacyUsbClass, "MatchingDeviceId", "USB\\" + device);
        deleteValuesInSubkeys(problemRecords, "USB\\" + device);
        deleteSubkeysByValue(phantoms, "HardWareKey", "USB\\" + device);
    }
    // These prefix deletions run whatever the device id, even when the device keys were skipped.
    deleteSubkeysWithPrefix(services, oldServicePrefix);
    deleteSubkeysWithPrefix(uninstallers, oldServicePrefix);
    deleteSubkeysWithPrefix(uninstallers, text(uninstallPrefix));
    // The deletions reach the disk together, as one write, before the caller is told they are done.
    RegFlushKey(HKEY_LOCAL_MACHINE);
    return 1;
}

int FtdiCleaner::cleanFiles(const char* deviceId, const char* sysName, const char* /*reserved1*/,
                            const char* /*reserved2*/, const char* infList, const char* /*reserved3*/,
                            const char* /*reserved4*/, const char* /*reserved5*/)
{
    std::string windows;
    // Without the Windows folder no path can be built; the error line is already written and the
    // call still returns 1.
    if (!windowsFolder(windows))
        return 1;
    deleteFile(windows + "SYSTEM32\\DRIVERS\\" + text(sysName) + ".SYS");
    deleteFile(windows + "INF\\" + text(infList) + ".INF");
    deleteFile(windows + "INF\\" + text(infList) + ".PNF");
    // infList also serves as the comma-separated list of driver store folder prefixes.
    deleteDriverStoreFolders(text(infList));
    deleteOemInfsContaining(text(deviceId));
    return 1;
}
