// What the cleaner does with inputs the library's functions never pass but its classes accept: empty
// device ids, prefixes and list entries select nothing.

#include "../../support/registry_image.h"
#include "../../support/temporary_machine.h"

#include <FtdiCleaner.h>
#include <gtest/gtest.h>

#include <memory>

using vistra::testing::RegistryImage;
using vistra::testing::TemporaryMachine;

namespace
{

const std::string uninstall = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
const std::string usb = "SYSTEM\\CurrentControlSet\\Enum\\USB";

// The image holds the FT8U245 and OtherApp uninstall keys, a mouse's device, class and problem
// entries, and two interface class keys. Each call returns a fresh copy, so expected images can be
// derived from it.
RegistryImage machineImage()
{
    RegistryImage image;
    image.key(uninstall + "\\FT8U245")
        .key(uninstall + "\\OtherApp")
        .key("SYSTEM\\CurrentControlSet\\Services\\usbhub")
        .key(usb + "\\VID_046D&PID_C52B\\1",
             "\"Driver\"=\"{36FC9E60-C465-11CF-8056-444553540000}\\\\0000\"\n")
        .key("SYSTEM\\CurrentControlSet\\Control\\Class\\{36FC9E60-C465-11CF-8056-444553540000}\\0000",
             "\"MatchingDeviceId\"=\"usb\\\\vid_046d&pid_c52b\"\n")
        .key("SYSTEM\\CurrentControlSet\\Control\\ASD\\Prob\\1",
             "\"USB\\\\VID_046D&PID_C52B\"=dword:00000001\n")
        .key("SYSTEM\\CurrentControlSet\\Control\\DeviceClasses\\{219d0508-57a8-4ff5-97a1-bd86587c6c7e}")
        .key("SYSTEM\\CurrentControlSet\\Control\\DeviceClasses\\{a5dcbf10-6530-11d2-901f-00c04fb951ed}\\##?#"
             "USB#1");
    return image;
}

TEST(CleanerInputs, EmptyDeviceIdAndPrefixesSelectNothing)
{
    TemporaryMachine machine;
    machine.writeRegistry(machineImage().text());
    machine.addFile("WINDOWS/INF/oem1.inf", "USB\\VID_046D&PID_C52B\n");
    machine.addFile("WINDOWS/system32/DRVSTORE/usb_1/usb.inf");
    machine.addFile("WINDOWS/system32/DRVSTORE/k7trax_1/k7trax.inf");
    const std::unique_ptr<DriverCleaner> cleaner = std::make_unique<FtdiCleaner>();

    // The empty device id and the empty prefix each add an error line and skip their steps. The
    // call still returns 1 and removes Uninstall\FT8U245.
    EXPECT_EQ(cleaner->cleanRegistry("", "FTD2XX", ""), 1);
    // The list "k7trax,," yields two empty names, each reported separately, while its k7trax entry
    // selects DRVSTORE\k7trax_1. The whole list string is used as it stands for the INF and PNF
    // names, and those files do not exist.
    EXPECT_EQ(cleaner->cleanFiles(nullptr, "FTD2XX", "", "", "k7trax,,", "", "", ""), 1);
    EXPECT_EQ(std::string(cleaner->errorText()),
              "empty device id: device keys skipped\n"
              "empty prefix: Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\ skipped\n"
              "empty name in driver store list \"k7trax,,\" skipped\n"
              "empty name in driver store list \"k7trax,,\" skipped\n"
              "empty device id: OEM INF files skipped\n");
    // A file that does not exist goes to the log marked FILE DOES NOT EXIST, not to the error
    // text.
    EXPECT_EQ(std::string(cleaner->logText()),
              "DELETING: Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\FT8U245\n"
              "DELETING FILE: C:\\WINDOWS\\SYSTEM32\\DRIVERS\\FTD2XX.SYS  FILE DOES NOT EXIST\n"
              "DELETING FILE: C:\\WINDOWS\\INF\\k7trax,,.INF  FILE DOES NOT EXIST\n"
              "DELETING FILE: C:\\WINDOWS\\INF\\k7trax,,.PNF  FILE DOES NOT EXIST\n"
              "DELETING FILE: C:\\WINDOWS\\SYSTEM32\\DRVSTORE\\k7trax_1\\k7trax.inf\n");
    // Only Uninstall\FT8U245 is gone. The mouse's keys and the other uninstall entry are
    // untouched.
    EXPECT_EQ(machine.registryText(), machineImage().remove(uninstall + "\\FT8U245").text());
    // oem1.inf stays because the empty device id skips OEM INF files, and usb_1 stays because no
    // name in the list selects it.
    EXPECT_EQ(
        machine.driveContents(),
        (std::vector<std::string>{"WINDOWS/", "WINDOWS/INF/", "WINDOWS/INF/oem1.inf", "WINDOWS/system32/",
                                  "WINDOWS/system32/DRVSTORE/", "WINDOWS/system32/DRVSTORE/usb_1/",
                                  "WINDOWS/system32/DRVSTORE/usb_1/usb.inf"}));
}

TEST(CleanerInputs, EveryScanRefusesAnEmptyPrefix)
{
    TemporaryMachine machine;
    machine.writeRegistry(machineImage().text());
    FtdiCleaner cleaner;
    // Each scan below gets its base key with a trailing backslash and an empty prefix or value.
    const std::string devices = usb + "\\";
    const std::string classKey = "SYSTEM\\CurrentControlSet\\Control\\Class\\";
    const std::string problems = "SYSTEM\\CurrentControlSet\\Control\\ASD\\Prob\\";

    cleaner.deleteSubkeysWithPrefix(devices, "");
    cleaner.deleteSubkeysByValue(classKey + "{36FC9E60-C465-11CF-8056-444553540000}\\", "MatchingDeviceId",
                                 "");
    cleaner.deleteValuesInSubkeys(problems, "");
    cleaner.deleteValuesWithPrefix(problems, "1", "");
    cleaner.deleteClassKeysOfDevices(devices, "", classKey);
    // Each of the five calls adds one "empty prefix:" line naming its key; deleteValuesWithPrefix
    // names its key with the subkey "1" appended. The empty log and the unchanged registry show
    // that nothing was deleted.
    EXPECT_EQ(std::string(cleaner.errorText()),
              "empty prefix: " + devices + " skipped\n" + "empty prefix: " + classKey +
                  "{36FC9E60-C465-11CF-8056-444553540000}\\ skipped\n" + "empty prefix: " + problems +
                  " skipped\n" + "empty prefix: " + problems + "1 skipped\n" + "empty prefix: " + devices +
                  " skipped\n");
    EXPECT_STREQ(cleaner.logText(), "");
    EXPECT_EQ(machine.registryText(), machineImage().text());
}

TEST(CleanerInputs, DriverStoreNamesSelectFoldersOfTheStoreOnly)
{
    TemporaryMachine machine;
    machine.addFile("WINDOWS/system32/keep.dll");
    machine.addFile("WINDOWS/system32/DRVSTORE/keep.inf");
    machine.addFile("WINDOWS/system32/DRVSTORE/k7file");
    machine.addFile("WINDOWS/system32/DRVSTORE/k7folder/k7trax.inf");
    const std::unique_ptr<DriverCleaner> cleaner = std::make_unique<FtdiCleaner>();

    // Of the names "..", "." and "k7", only k7 removes anything, taking the folder k7folder with
    // its file. The file k7file, keep.inf and system32's keep.dll all stay, so a name selects only
    // folders inside DRVSTORE.
    cleaner->cleanFiles(nullptr, "FTD2XX", "", "", "..,.,k7", "", "", "");
    EXPECT_EQ(machine.driveContents(),
              (std::vector<std::string>{"WINDOWS/", "WINDOWS/system32/", "WINDOWS/system32/DRVSTORE/",
                                        "WINDOWS/system32/DRVSTORE/k7file",
                                        "WINDOWS/system32/DRVSTORE/keep.inf", "WINDOWS/system32/keep.dll"}));
}

} // namespace
