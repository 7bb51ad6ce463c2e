#pragma once
// The machines the driver cleaner's tests run on and what the cleaner is expected to write and leave on
// them: one description for the Linux build (over the stand-ins) and the Windows build (over Windows, or
// Wine). Paths on drive C: are written with slashes below the drive ("WINDOWS/inf/oem5.inf"); the logs
// name files below the Windows folder the system reports, given as `windows` ("C:\WINDOWS\").

#include "../../support/registry_image.h"

#include <string>
#include <vector>

namespace cleaner_machines
{

using vistra::testing::RegistryImage;

inline const std::string usb = "SYSTEM\\CurrentControlSet\\Enum\\USB";
inline const std::string classes = "SYSTEM\\CurrentControlSet\\Control\\Class";
inline const std::string usbClass = classes + "\\{36FC9E60-C465-11CF-8056-444553540000}";
inline const std::string deviceClasses = "SYSTEM\\CurrentControlSet\\Control\\DeviceClasses";
inline const std::string interfaces219d = deviceClasses + "\\{219d0508-57a8-4ff5-97a1-bd86587c6c7e}";
inline const std::string interfacesUsb = deviceClasses + "\\{a5dcbf10-6530-11d2-901f-00c04fb951ed}";
inline const std::string services = "SYSTEM\\CurrentControlSet\\Services";
inline const std::string problems = "SYSTEM\\CurrentControlSet\\Control\\ASD\\Prob";
inline const std::string uninstall = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
inline const std::string phantoms = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\cfgmgr32\\Phantom";
inline const std::string table = usb + "\\VID_0971&PID_2004";
inline const std::string tableInstance = table + "\\6&1a2b3c4d&0&1";
inline const std::string tableInterface219d =
    interfaces219d + "\\##?#USB#VID_0971&PID_2004#6&1a2b3c4d&0&1#{219d0508-57a8-4ff5-97a1-bd86587c6c7e}";

// The table's interface key as the cleaner spells it in its log.
inline const std::string loggedTableInterface219d =
    "System\\CurrentControlSet\\Control\\DeviceClasses\\{219d0508-57a8-4ff5-97a1-bd86587c6c7e}\\"
    "##?#USB#VID_0971&PID_2004#6&1a2b3c4d&0&1#{219d0508-57a8-4ff5-97a1-bd86587c6c7e}";

inline std::string noFileLines(const std::string& windows)
{
    return "DELETING FILE: " + windows + "SYSTEM32\\DRIVERS\\FTD2XX.SYS  FILE DOES NOT EXIST\n" +
           "DELETING FILE: " + windows + "INF\\k7trax.INF  FILE DOES NOT EXIST\n" +
           "DELETING FILE: " + windows + "INF\\k7trax.PNF  FILE DOES NOT EXIST\n";
}
inline const std::string no219dKey = "can't open key "
                                     "System\\CurrentControlSet\\Control\\DeviceClasses\\{219d0508-57a8-4ff5-"
                                     "97a1-bd86587c6c7e}\\ result=0x2\n";

// A problem record of another device whose data does not fit the cleaner's 256-byte buffers.
inline const std::string longValue =
    "\"USB\\\\VID_046D&PID_C52B\\\\5&3&0&2\"=\"" + std::string(300, 'x') + "\"\n";

// A machine with a mouse and nothing of the old driver.
inline RegistryImage plainMachine()
{
    RegistryImage image;
    image.key(uninstall + "\\OtherApp", "\"DisplayName\"=\"Other application\"\n")
        .key(usbClass + "\\0000", "\"MatchingDeviceId\"=\"usb\\\\vid_046d&pid_c52b\"\n")
        .key(interfacesUsb + "\\##?#USB#VID_046D&PID_C52B#5&3&0&2#{a5dcbf10-6530-11d2-901f-00c04fb951ed}",
             "\"DeviceInstance\"=\"USB\\\\VID_046D&PID_C52B\\\\5&3&0&2\"\n")
        .key(usb + "\\VID_046D&PID_C52B\\5&3&0&2",
             "\"Service\"=\"HidUsb\"\n\"Driver\"=\"{36FC9E60-C465-11CF-8056-444553540000}\\\\0000\"\n")
        .key(services + "\\usbhub", "\"Type\"=dword:00000001\n");
    return image;
}
inline const std::string mouseInf = "[Devices]\n%Mouse%=Install,USB\\VID_046D&PID_C52B\n";

// The old driver as its installer and Windows left it.
inline RegistryImage oldDriverMachine()
{
    RegistryImage image = plainMachine();
    image
        .key(tableInstance,
             "\"Service\"=\"FTD2XX\"\n"
             "\"Driver\"=\"{36FC9E60-C465-11CF-8056-444553540000}\\\\0001\"\n"
             "\"HardwareID\"=hex(7):55,53,42,5c,56,49,44,5f,30,39,37,31,26,50,49,44,5f,32,30,30,34,00,00\n"
             "\"ConfigFlags\"=dword:00000000\n")
        .key(tableInstance + "\\Device Parameters", "\"SymbolicName\"=\"\\\\??\\\\USB#VID_0971&PID_2004\"\n")
        .key(usbClass + "\\0001",
             "\"MatchingDeviceId\"=\"usb\\\\vid_0971&pid_2004\"\n\"DriverDesc\"=\"Vistra Trax\"\n")
        .key(usbClass + "\\0002", "\"MatchingDeviceId\"=\"USB\\\\VID_0971&PID_2004&REV_0400\"\n")
        .key(tableInterface219d, "\"DeviceInstance\"=\"USB\\\\VID_0971&PID_2004\\\\6&1a2b3c4d&0&1\"\n")
        .key(tableInterface219d + "\\#")
        .key(interfacesUsb +
             "\\##?#USB#VID_0971&PID_2004#6&1a2b3c4d&0&1#{a5dcbf10-6530-11d2-901f-00c04fb951ed}")
        .key(services + "\\Class\\USB\\0000", "\"MatchingDeviceId\"=\"USB\\\\VID_0971&PID_2004\"\n")
        .key(services + "\\Class\\USB\\0001", "\"MatchingDeviceId\"=\"USB\\\\VID_046D&PID_C52B\"\n")
        .key(problems + "\\00000001", longValue +
                                          "\"USB\\\\VID_0971&PID_2004\\\\6&1a2b3c4d&0&1\"=dword:0000001c\n"
                                          "\"usb\\\\vid_0971&pid_2004\\\\7&0&0&1\"=dword:00000001\n")
        .key(phantoms + "\\0001", "\"HardWareKey\"=\"USB\\\\VID_0971&PID_2004\\\\6&1a2b3c4d&0&1\"\n")
        .key(phantoms + "\\0002", "\"HardWareKey\"=\"USB\\\\VID_046D&PID_C52B\\\\5&3&0&2\"\n")
        .key(services + "\\FT8U245", "\"ImagePath\"=\"System32\\\\DRIVERS\\\\FT8U245.SYS\"\n")
        .key(services + "\\FTD2XX", "\"ImagePath\"=\"System32\\\\DRIVERS\\\\FTD2XX.SYS\"\n")
        .key(uninstall + "\\FT8U245")
        .key(uninstall + "\\FTDI2XX_k7trax", "\"DisplayName\"=\"Vistra Trax USB driver\"\n");
    return image;
}

struct DriveFile
{
    std::string path;
    std::string content;
    bool readOnly = false;
};

inline const std::vector<DriveFile> oldDriverFiles = {
    {"WINDOWS/system32/drivers/ftd2xx.sys", "driver", true},
    {"WINDOWS/system32/drivers/usbhub.sys", "hub"},
    {"WINDOWS/inf/k7trax.inf", "[Version]\n"},
    {"WINDOWS/inf/k7trax.pnf", "compiled"},
    {"WINDOWS/inf/oem5.inf", "[Devices]\n%Trax%=Install,USB\\VID_0971&PID_2004\n"},
    {"WINDOWS/inf/oem5.pnf", "compiled"},
    {"WINDOWS/inf/oem6.inf", mouseInf},
    {"WINDOWS/inf/OEM7.INF", "[Devices]\n%Trax%=Install,usb\\vid_0971&pid_2004\n"},
    {"WINDOWS/inf/OEM7.PNF", "compiled"},
    {"WINDOWS/system32/DRVSTORE/k7trax_1a2b3c4d/ftd2xx.sys", "driver"},
    {"WINDOWS/system32/DRVSTORE/k7trax_1a2b3c4d/k7trax.inf", "[Version]\n", true},
    {"WINDOWS/system32/DRVSTORE/k7trax_1a2b3c4d/k7trax.cat", "catalog"},
    {"WINDOWS/system32/DRVSTORE/k7trax_9f8e7d6c/k7trax.inf", "[Version]\n"},
    {"WINDOWS/system32/DRVSTORE/usb_0000/usb.inf", "[Version]\n"},
};

// What the installation check logs on the old-driver machine.
inline std::string oldDriverFoundLog(const std::string& windows)
{
    return "REGISTRY EXIST: SYSTEM\\CurrentControlSet\\Enum\\USB\\VID_0971&PID_2004\\6&1a2b3c4d&0&1\\Service:"
           "FTD2XX\n"
           "FILE EXIST: " +
           windows + "INF\\k7trax.INF\n" + "FILE EXIST: " + windows + "INF\\k7trax.PNF\n";
}

// What the cleaning logs on the old-driver machine: its registry steps, then the files, each folder's
// files in the order the folder lists them.
inline std::string oldDriverCleaningLog(const std::string& windows)
{
    return "DELETING: "
           "SYSTEM\\CurrentControlSet\\Control\\CLASS\\{36FC9E60-C465-11CF-8056-444553540000}\\0001\n"
           "DELETING: SYSTEM\\CurrentControlSet\\Enum\\USB\\VID_0971&PID_2004\n"
           "DELETING: "
           "SYSTEM\\CurrentControlSet\\Control\\CLASS\\{36FC9E60-C465-11CF-8056-444553540000}\\0002\n"
           "DELETING: "
           "System\\CurrentControlSet\\Control\\DeviceClasses\\{219d0508-57a8-4ff5-97a1-bd86587c6c7e}\\"
           "##?#USB#VID_0971&PID_2004#6&1a2b3c4d&0&1#{219d0508-57a8-4ff5-97a1-bd86587c6c7e}\n"
           "DELETING: "
           "System\\CurrentControlSet\\Control\\DeviceClasses\\{A5DCBF10-6530-11D2-901F-00C04FB951ED}\\"
           "##?#USB#VID_0971&PID_2004#6&1a2b3c4d&0&1#{a5dcbf10-6530-11d2-901f-00c04fb951ed}\n"
           "DELETING: System\\CurrentControlSet\\Services\\Class\\USB\\0000\n"
           "DELETING: System\\CurrentControlSet\\Control\\ASD\\Prob\\00000001\\\"USB\\VID_0971&PID_2004\\"
           "6&1a2b3c4d&0&1\"\n"
           "DELETING: System\\CurrentControlSet\\Control\\ASD\\Prob\\00000001\\\"usb\\vid_0971&pid_2004\\"
           "7&0&0&1\"\n"
           "DELETING: Software\\Microsoft\\Windows\\CurrentVersion\\cfgmgr32\\Phantom\\0001\n"
           "DELETING: System\\CurrentControlSet\\Services\\FT8U245\n"
           "DELETING: Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\FT8U245\n"
           "DELETING: Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\FTDI2XX_k7trax\n"
           "DELETING FILE: " +
           windows + "SYSTEM32\\DRIVERS\\FTD2XX.SYS\n" + "DELETING FILE: " + windows + "INF\\k7trax.INF\n" +
           "DELETING FILE: " + windows + "INF\\k7trax.PNF\n" + "DELETING FILE: " + windows +
           "SYSTEM32\\DRVSTORE\\k7trax_1a2b3c4d\\ftd2xx.sys\n" + "DELETING FILE: " + windows +
           "SYSTEM32\\DRVSTORE\\k7trax_1a2b3c4d\\k7trax.cat\n" + "DELETING FILE: " + windows +
           "SYSTEM32\\DRVSTORE\\k7trax_1a2b3c4d\\k7trax.inf\n" + "DELETING FILE: " + windows +
           "INF\\oem5.inf\n" + "DELETING FILE: " + windows + "INF\\oem5.pnf\n";
}

// The old-driver machine's registry after the cleaning: other devices' entries stay, and so does the
// FTD2XX service key.
inline RegistryImage oldDriverMachineCleaned()
{
    RegistryImage expected = oldDriverMachine();
    expected.remove(usbClass + "\\0001")
        .remove(table)
        .remove(usbClass + "\\0002")
        .remove(tableInterface219d)
        .remove(interfacesUsb +
                "\\##?#USB#VID_0971&PID_2004#6&1a2b3c4d&0&1#{a5dcbf10-6530-11d2-901f-00c04fb951ed}")
        .remove(services + "\\Class\\USB\\0000")
        .remove(phantoms + "\\0001")
        .remove(services + "\\FT8U245")
        .remove(uninstall + "\\FT8U245")
        .remove(uninstall + "\\FTDI2XX_k7trax");
    expected.key(problems + "\\00000001", longValue);
    return expected;
}

// Drive C: after the cleaning, folders with a trailing slash: the second driver-store folder and the OEM
// INF that names the table in lower case only stay.
inline const std::vector<std::string> oldDriverDriveCleaned = {
    "WINDOWS/",
    "WINDOWS/inf/",
    "WINDOWS/inf/OEM7.INF",
    "WINDOWS/inf/OEM7.PNF",
    "WINDOWS/inf/oem6.inf",
    "WINDOWS/system32/",
    "WINDOWS/system32/DRVSTORE/",
    "WINDOWS/system32/DRVSTORE/k7trax_9f8e7d6c/",
    "WINDOWS/system32/DRVSTORE/k7trax_9f8e7d6c/k7trax.inf",
    "WINDOWS/system32/DRVSTORE/usb_0000/",
    "WINDOWS/system32/DRVSTORE/usb_0000/usb.inf",
    "WINDOWS/system32/drivers/",
    "WINDOWS/system32/drivers/usbhub.sys",
};

// The base lists the cleaner scans, present but without the old driver, so that no can't-open line shows.
inline RegistryImage listsPresent()
{
    RegistryImage image = plainMachine();
    image.key(interfaces219d);
    return image;
}

} // namespace cleaner_machines
