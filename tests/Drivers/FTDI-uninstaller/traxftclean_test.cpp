// The driver cleaner on the build's test machine: what the Linux build (over the stand-ins) and the
// Windows build (over Windows, or Wine) both show.

#include "traxftclean_fixture.h"

#include <gtest/gtest.h>

namespace
{

using namespace cleaner_machines;

// On a machine without the old driver, detection finds nothing and logs nothing. Cleaning still
// logs its file checks and reports the absent interface key as an error, while leaving both
// registry and drive unchanged.
TEST_F(TraxFTClean, MachineWithoutTheOldDriver)
{
    TestMachine machine;
    const RegistryImage registry = plainMachine();
    machine.writeRegistry(registry);
    machine.addFile("WINDOWS/inf/oem6.inf", mouseInf);
    // Snapshot taken before any call, so the final comparison proves cleaning removed no file.
    const auto drive = machine.driveContents();

    EXPECT_EQ(isDriverInstalled(), 0);
    EXPECT_STREQ(logText(), "");
    EXPECT_STREQ(errorText(), "");

    // clean returns 0 even when it records an error, so every test checks the error text
    // separately.
    EXPECT_EQ(clean(), 0);
    EXPECT_EQ(std::string(logText()), noFileLines(windowsFolder()));
    EXPECT_EQ(std::string(errorText()), no219dKey);
    // expectedListing(registry, registry) is the listing of a registry left exactly as written.
    EXPECT_EQ(machine.registryListing(registry), TestMachine::expectedListing(registry, registry));
    EXPECT_EQ(machine.driveContents(), drive);
    EXPECT_FALSE(isTableConnected());
}

TEST_F(TraxFTClean, FullInstallationIsFoundAndRemoved)
{
    TestMachine machine;
    const RegistryImage registry = oldDriverMachine();
    machine.writeRegistry(registry);
    addFiles(machine, oldDriverFiles);

    EXPECT_EQ(isDriverInstalled(), 1);
    EXPECT_EQ(std::string(logText()), oldDriverFoundLog(windowsFolder()));

    // The cleaning log holds none of the detection lines from just before, so clean starts its log
    // anew.
    EXPECT_EQ(clean(), 0);
    EXPECT_EQ(std::string(logText()), oldDriverCleaningLog(windowsFolder()));
    EXPECT_STREQ(errorText(), "");
    EXPECT_EQ(machine.registryListing(registry),
              TestMachine::expectedListing(registry, oldDriverMachineCleaned()));
    EXPECT_EQ(machine.driveContents(), oldDriverDriveCleaned);

    EXPECT_EQ(isDriverInstalled(), 0);
}

TEST_F(TraxFTClean, KeyThatStaysProtectedGetsItsAccessListsBack)
{
    // The interface key's owner may rewrite its list; the key below belongs to SYSTEM, which lets
    // administrators read it and nothing more. On Windows nobody can remove that key again: there the test
    // runs on a registry of its own.
    TestMachine machine;
    RegistryImage image = listsPresent();
    image.key(tableInterface219d, ";security: O:BAD:(A;;KR;;;WD)\n")
        .key(tableInterface219d + "\\#", ";security: O:SYD:(A;;KR;;;BA)(A;;KA;;;SY)\n");
    machine.writeRegistry(image);

    // The cleaner first tries the delete and logs it. On failure it grants all access to the key
    // and then its subkey, but the SYSTEM-owned subkey still refuses deletion. The key stays, the
    // error names the top key, and the listing, access lists included, matches the image as
    // written.
    EXPECT_EQ(clean(), 0);
    const std::string& key = loggedTableInterface219d;
    EXPECT_EQ(std::string(logText()), "DELETING: " + key + "\n" + "SET ALL ACCESS: " + key + "\n" +
                                          "SET ALL ACCESS: " + key + "\\#\n" + noFileLines(windowsFolder()));
    EXPECT_EQ(std::string(errorText()), "can't delete key " + key + "\n");
    EXPECT_EQ(machine.registryListing(image), TestMachine::expectedListing(image, image));
}

TEST_F(TraxFTClean, OnlyThePnfFileIsThere)
{
    TestMachine machine;
    machine.writeRegistry(plainMachine());
    machine.addFile("WINDOWS/INF/K7TRAX.PNF", "compiled");

    // The compiled PNF file alone counts as an installation. The log spells the name k7trax.PNF
    // under INF, not as it was written to the drive.
    EXPECT_EQ(isDriverInstalled(), 1);
    EXPECT_EQ(std::string(logText()), "FILE EXIST: " + windowsFolder() + "INF\\k7trax.PNF\n");
}

TEST_F(TraxFTClean, EveryInstanceWithTheServiceIsReportedAndCleaningStartsAfresh)
{
    TestMachine machine;
    RegistryImage image = plainMachine();
    // Instances whose Service is FTD2XX or ftd2xxbus are reported, both shown as FTD2XX; the
    // usbccgp instance is not.
    image.key(table + "\\5&1&0&1", "\"Service\"=\"FTD2XX\"\n")
        .key(table + "\\5&1&0&2", "\"Service\"=\"ftd2xxbus\"\n")
        .key(table + "\\5&1&0&3", "\"Service\"=\"usbccgp\"\n");
    machine.writeRegistry(image);
    const std::string found =
        "REGISTRY EXIST: SYSTEM\\CurrentControlSet\\Enum\\USB\\VID_0971&PID_2004\\5&1&0&1"
        "\\Service:FTD2XX\n"
        "REGISTRY EXIST: SYSTEM\\CurrentControlSet\\Enum\\USB\\VID_0971&PID_2004\\5&1&0&2"
        "\\Service:FTD2XX\n";

    EXPECT_EQ(isDriverInstalled(), 1);
    EXPECT_EQ(std::string(logText()), found);
    EXPECT_EQ(isDriverInstalled(), 1);
    // A second detection appends to the log rather than replacing it.
    EXPECT_EQ(std::string(logText()), found + found);

    // The pointers from before cleaning must equal those after. The same buffers are reused and
    // rewritten, so a caller holding the old pointer reads the new text.
    const char* const log = logText();
    const char* const errors = errorText();
    EXPECT_EQ(clean(), 0);
    EXPECT_EQ(logText(), log);
    EXPECT_EQ(errorText(), errors);
    // The whole device key goes in one deletion rather than instance by instance.
    EXPECT_EQ(std::string(logText()), "DELETING: SYSTEM\\CurrentControlSet\\Enum\\USB\\VID_0971&PID_2004\n" +
                                          noFileLines(windowsFolder()));
    EXPECT_EQ(isDriverInstalled(), 0);
}

// Instance 1 has only a Service value. Of the instances with a Driver value, only the first under
// each device key has its class key deleted: 0005 for the VID key and 0007 for the mi_00 key. 0006
// survives, and each class path is logged in the case its Driver value used.
TEST_F(TraxFTClean, DeviceKeysAndTheClassKeyOfTheirFirstInstanceWithADriver)
{
    TestMachine machine;
    RegistryImage image = listsPresent();
    image.key(table + "\\1", "\"Service\"=\"FTD2XX\"\n")
        .key(table + "\\2", "\"Driver\"=\"{36FC9E60-C465-11CF-8056-444553540000}\\\\0005\"\n")
        .key(table + "\\3", "\"Driver\"=\"{36FC9E60-C465-11CF-8056-444553540000}\\\\0006\"\n")
        .key(usb + "\\vid_0971&pid_2004&mi_00\\1",
             "\"Driver\"=\"{36fc9e60-c465-11cf-8056-444553540000}\\\\0007\"\n")
        .key(usbClass + "\\0005")
        .key(usbClass + "\\0006")
        .key(usbClass + "\\0007");
    machine.writeRegistry(image);

    EXPECT_EQ(clean(), 0);
    EXPECT_EQ(
        std::string(logText()),
        "DELETING: SYSTEM\\CurrentControlSet\\Control\\CLASS\\{36FC9E60-C465-11CF-8056-444553540000}\\0005\n"
        "DELETING: SYSTEM\\CurrentControlSet\\Control\\CLASS\\{36fc9e60-c465-11cf-8056-444553540000}\\0007\n"
        "DELETING: SYSTEM\\CurrentControlSet\\Enum\\USB\\VID_0971&PID_2004\n"
        "DELETING: SYSTEM\\CurrentControlSet\\Enum\\USB\\vid_0971&pid_2004&mi_00\n" +
            noFileLines(windowsFolder()));
    EXPECT_STREQ(errorText(), "");
    RegistryImage expected = listsPresent();
    expected.key(usbClass + "\\0006");
    EXPECT_EQ(machine.registryListing(image), TestMachine::expectedListing(image, expected));
}

TEST_F(TraxFTClean, DriverValueThatIsNoClassInstanceDeletesNothing)
{
    // A REG_SZ value of 256 'A' bytes with no terminating zero. The error shows 255 of them, so at
    // most 255 characters are read. The loop adds bytes 1 to 255 after the first, and every 24th
    // byte starts a continuation line as in a .reg file.
    const std::string unterminated = "hex(1):" + []
    {
        std::string bytes = "41";
        for (int index = 1; index < 256; ++index)
            bytes += index % 24 == 0 ? ",\\\n  41" : ",41";
        return bytes;
    }();
    const struct
    {
        std::string data;
        std::string shown;
    } cases[] = {
        {"\"\"", ""},
        {"\"{36FC9E60-C465-11CF-8056-444553540000}\"", "{36FC9E60-C465-11CF-8056-444553540000}"},
        {"\"{36FC9E60-C465-11CF-8056-444553540000}\\\\..\"", "{36FC9E60-C465-11CF-8056-444553540000}\\.."},
        {"\"..\\\\..\\\\Services\"", "..\\..\\Services"},
        {"\"{36FC9E60-C465-11CF-8056-444553540000}\\\\0001\\\\Sub\"",
         "{36FC9E60-C465-11CF-8056-444553540000}\\0001\\Sub"},
        {unterminated, std::string(255, 'A')},
    };
    // Each Driver value here (empty, the class alone, "..", a path upward, an instance with a
    // subkey, the unterminated one) names no instance directly under the class. It is reported as
    // invalid and deletes no class key, while the device key is still deleted.
    for (const auto& example : cases)
    {
        SCOPED_TRACE(example.data);
        TestMachine machine;
        RegistryImage image = listsPresent();
        // 0001\Sub exists, so the case naming it points at a real key, which must survive.
        image.key(table + "\\1", "\"Driver\"=" + example.data + "\n").key(usbClass + "\\0001\\Sub");
        machine.writeRegistry(image);

        EXPECT_EQ(clean(), 0);
        EXPECT_EQ(std::string(errorText()),
                  "invalid driver value \"" + example.shown +
                      "\" in SYSTEM\\CurrentControlSet\\Enum\\USB\\VID_0971&PID_2004\\1\n");
        EXPECT_EQ(std::string(logText()),
                  "DELETING: SYSTEM\\CurrentControlSet\\Enum\\USB\\VID_0971&PID_2004\n" +
                      noFileLines(windowsFolder()));
        RegistryImage expected = listsPresent();
        expected.key(usbClass + "\\0001\\Sub");
        EXPECT_EQ(machine.registryListing(image), TestMachine::expectedListing(image, expected));
    }
}

TEST_F(TraxFTClean, FileThatCannotBeDeletedIsAnError)
{
    TestMachine machine;
    machine.writeRegistry(listsPresent());
    // A folder named like the driver file makes the file deletion fail. No deletion line is
    // logged, and the error shows the path as the cleaner spells it.
    machine.addFolder("WINDOWS/system32/drivers/FTD2XX.SYS");

    EXPECT_EQ(clean(), 0);
    EXPECT_EQ(std::string(logText()), noFileLines(windowsFolder()));
    EXPECT_EQ(std::string(errorText()),
              "can't delete file " + windowsFolder() + "SYSTEM32\\DRIVERS\\FTD2XX.SYS\n");
}

TEST_F(TraxFTClean, LogKeepsWholeLinesWithinItsCapacity)
{
    TestMachine machine;
    RegistryImage image = listsPresent();
    std::string allLines;
    // Each log line is 75 bytes, so 160 keys give 12000 bytes, more than the 10240-byte limit. For
    // example, 136 whole lines make 10200 bytes, which falls between the two bounds checked below.
    for (int index = 0; index < 160; ++index)
    {
        const std::string name = "FTDI2XX_" + std::to_string(1000 + index);
        image.key(uninstall + "\\" + name);
        allLines += "DELETING: Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + name + "\n";
    }
    machine.writeRegistry(image);

    EXPECT_EQ(clean(), 0);
    const std::string log = logText();
    EXPECT_LT(log.size(), 10240u);
    EXPECT_GT(log.size(), 10240u - 70u);
    // The log is a prefix of all lines ending on a line break, so it is cut only between lines.
    EXPECT_EQ(log, allLines.substr(0, log.size()));
    EXPECT_EQ(log.back(), '\n');
    // Every key is deleted even though its log line was dropped.
    EXPECT_EQ(machine.registryListing(image), TestMachine::expectedListing(image, listsPresent()));
}

} // namespace
