// The driver cleaner library, loaded and called as the program outside the system does.

#include "../../support/registry_image.h"
#include "../../support/temporary_machine.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

using vistra::bench::InstrumentConfig;
using vistra::bench::InstrumentKind;
using vistra::testing::instrument;
using vistra::testing::RegistryImage;
using vistra::testing::TemporaryMachine;

namespace
{

const std::string usb = "SYSTEM\\CurrentControlSet\\Enum\\USB";
const std::string classes = "SYSTEM\\CurrentControlSet\\Control\\Class";
const std::string usbClass = classes + "\\{36FC9E60-C465-11CF-8056-444553540000}";
const std::string deviceClasses = "SYSTEM\\CurrentControlSet\\Control\\DeviceClasses";
const std::string interfaces219d = deviceClasses + "\\{219d0508-57a8-4ff5-97a1-bd86587c6c7e}";
const std::string interfacesUsb = deviceClasses + "\\{a5dcbf10-6530-11d2-901f-00c04fb951ed}";
const std::string services = "SYSTEM\\CurrentControlSet\\Services";
const std::string problems = "SYSTEM\\CurrentControlSet\\Control\\ASD\\Prob";
const std::string uninstall = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
const std::string phantoms = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\cfgmgr32\\Phantom";
const std::string table = usb + "\\VID_0971&PID_2004";
const std::string tableInstance = table + "\\6&1a2b3c4d&0&1";
const std::string tableInterface219d =
    interfaces219d + "\\##?#USB#VID_0971&PID_2004#6&1a2b3c4d&0&1#{219d0508-57a8-4ff5-97a1-bd86587c6c7e}";

// The table's interface key as the cleaner spells it in its log.
const std::string loggedTableInterface219d =
    "System\\CurrentControlSet\\Control\\DeviceClasses\\{219d0508-57a8-4ff5-97a1-bd86587c6c7e}\\"
    "##?#USB#VID_0971&PID_2004#6&1a2b3c4d&0&1#{219d0508-57a8-4ff5-97a1-bd86587c6c7e}";

const std::string noFileLines =
    "DELETING FILE: C:\\WINDOWS\\SYSTEM32\\DRIVERS\\FTD2XX.SYS  FILE DOES NOT EXIST\n"
    "DELETING FILE: C:\\WINDOWS\\INF\\k7trax.INF  FILE DOES NOT EXIST\n"
    "DELETING FILE: C:\\WINDOWS\\INF\\k7trax.PNF  FILE DOES NOT EXIST\n";
const std::string no219dKey = "can't open key "
                              "System\\CurrentControlSet\\Control\\DeviceClasses\\{219d0508-57a8-4ff5-97a1-"
                              "bd86587c6c7e}\\ result=0x2\n";

// A problem record of another device whose data does not fit the cleaner's 256-byte buffers.
const std::string longValue = "\"USB\\\\VID_046D&PID_C52B\\\\5&3&0&2\"=\"" + std::string(300, 'x') + "\"\n";

// A machine with a mouse and nothing of the old driver.
RegistryImage plainMachine()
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

// The old driver as its installer and Windows left it.
RegistryImage oldDriverMachine()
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

void addOldDriverFiles(const TemporaryMachine& machine)
{
    machine.addFile("WINDOWS/system32/drivers/ftd2xx.sys", "driver", true);
    machine.addFile("WINDOWS/system32/drivers/usbhub.sys", "hub");
    machine.addFile("WINDOWS/inf/k7trax.inf", "[Version]\n");
    machine.addFile("WINDOWS/inf/k7trax.pnf", "compiled");
    machine.addFile("WINDOWS/inf/oem5.inf", "[Devices]\n%Trax%=Install,USB\\VID_0971&PID_2004\n");
    machine.addFile("WINDOWS/inf/oem5.pnf", "compiled");
    machine.addFile("WINDOWS/inf/oem6.inf", "[Devices]\n%Mouse%=Install,USB\\VID_046D&PID_C52B\n");
    machine.addFile("WINDOWS/inf/OEM7.INF", "[Devices]\n%Trax%=Install,usb\\vid_0971&pid_2004\n");
    machine.addFile("WINDOWS/inf/OEM7.PNF", "compiled");
    machine.addFile("WINDOWS/system32/DRVSTORE/k7trax_1a2b3c4d/ftd2xx.sys", "driver");
    machine.addFile("WINDOWS/system32/DRVSTORE/k7trax_1a2b3c4d/k7trax.inf", "[Version]\n", true);
    machine.addFile("WINDOWS/system32/DRVSTORE/k7trax_1a2b3c4d/k7trax.cat", "catalog");
    machine.addFile("WINDOWS/system32/DRVSTORE/k7trax_9f8e7d6c/k7trax.inf", "[Version]\n");
    machine.addFile("WINDOWS/system32/DRVSTORE/usb_0000/usb.inf", "[Version]\n");
}

class TraxFTClean : public ::testing::Test
{
protected:
    void SetUp() override
    {
        library = dlopen(TRAXFTCLEAN_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library, nullptr) << dlerror();
        isDriverInstalled = function<int()>("TraxFT_IsFTDIDriverInstalled");
        clean = function<int()>("TraxFT_Clean");
        errorText = function<const char*()>("TraxFT_GetErrorText");
        logText = function<const char*()>("TraxFT_GetLogText");
        isTableConnected = function<bool()>("TraxFT_IsVistraTraxConnected");
    }
    void TearDown() override
    {
        if (library != nullptr)
            dlclose(library);
    }

    template <typename Signature> Signature* function(const char* name)
    {
        void* address = dlsym(library, name);
        EXPECT_NE(address, nullptr) << name;
        return reinterpret_cast<Signature*>(address);
    }

    void* library = nullptr;
    int (*isDriverInstalled)() = nullptr;
    int (*clean)() = nullptr;
    const char* (*errorText)() = nullptr;
    const char* (*logText)() = nullptr;
    bool (*isTableConnected)() = nullptr;
};

TEST_F(TraxFTClean, MachineWithoutTheOldDriver)
{
    TemporaryMachine machine;
    const std::string registry = plainMachine().text();
    machine.writeRegistry(registry);
    machine.addFile("WINDOWS/inf/oem6.inf", "[Devices]\n%Mouse%=Install,USB\\VID_046D&PID_C52B\n");
    const auto drive = machine.driveContents();

    EXPECT_EQ(isDriverInstalled(), 0);
    EXPECT_STREQ(logText(), "");
    EXPECT_STREQ(errorText(), "");

    EXPECT_EQ(clean(), 0);
    EXPECT_EQ(std::string(logText()), noFileLines);
    EXPECT_EQ(std::string(errorText()), no219dKey);
    EXPECT_EQ(machine.registryText(), registry);
    EXPECT_EQ(machine.driveContents(), drive);
}

TEST_F(TraxFTClean, FullInstallationIsFoundAndRemoved)
{
    TemporaryMachine machine;
    machine.writeRegistry(oldDriverMachine().text());
    addOldDriverFiles(machine);

    EXPECT_EQ(isDriverInstalled(), 1);
    EXPECT_EQ(std::string(logText()),
              "REGISTRY EXIST: SYSTEM\\CurrentControlSet\\Enum\\USB\\VID_0971&PID_2004\\"
              "6&1a2b3c4d&0&1\\Service:FTD2XX\n"
              "FILE EXIST: C:\\WINDOWS\\INF\\k7trax.INF\n"
              "FILE EXIST: C:\\WINDOWS\\INF\\k7trax.PNF\n");

    EXPECT_EQ(clean(), 0);
    EXPECT_EQ(
        std::string(logText()),
        "DELETING: SYSTEM\\CurrentControlSet\\Control\\CLASS\\{36FC9E60-C465-11CF-8056-444553540000}\\0001\n"
        "DELETING: SYSTEM\\CurrentControlSet\\Enum\\USB\\VID_0971&PID_2004\n"
        "DELETING: SYSTEM\\CurrentControlSet\\Control\\CLASS\\{36FC9E60-C465-11CF-8056-444553540000}\\0002\n"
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
        "DELETING FILE: C:\\WINDOWS\\SYSTEM32\\DRIVERS\\FTD2XX.SYS\n"
        "DELETING FILE: C:\\WINDOWS\\INF\\k7trax.INF\n"
        "DELETING FILE: C:\\WINDOWS\\INF\\k7trax.PNF\n"
        "DELETING FILE: C:\\WINDOWS\\SYSTEM32\\DRVSTORE\\k7trax_1a2b3c4d\\ftd2xx.sys\n"
        "DELETING FILE: C:\\WINDOWS\\SYSTEM32\\DRVSTORE\\k7trax_1a2b3c4d\\k7trax.cat\n"
        "DELETING FILE: C:\\WINDOWS\\SYSTEM32\\DRVSTORE\\k7trax_1a2b3c4d\\k7trax.inf\n"
        "DELETING FILE: C:\\WINDOWS\\INF\\oem5.inf\n"
        "DELETING FILE: C:\\WINDOWS\\INF\\oem5.pnf\n");
    EXPECT_STREQ(errorText(), "");

    // What stays: other devices' entries, the FTD2XX service key, the second driver-store folder and
    // the OEM INF that names the table in lower case only.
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
    EXPECT_EQ(machine.registryText(), expected.text());
    EXPECT_EQ(machine.driveContents(), (std::vector<std::string>{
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
                                       }));

    EXPECT_EQ(isDriverInstalled(), 0);
}

// The base lists the cleaner scans, present but without the old driver, so that no can't-open line shows.
RegistryImage listsPresent()
{
    RegistryImage image = plainMachine();
    image.key(interfaces219d);
    return image;
}

TEST_F(TraxFTClean, ProtectedKeyIsDeletedAfterAccessIsGranted)
{
    TemporaryMachine machine;
    RegistryImage image = listsPresent();
    image.key(tableInterface219d, ";security: O:BAD:(A;;KR;;;WD)\n")
        .key(tableInterface219d + "\\#", ";security: O:BAD:(A;;KR;;;WD)\n")
        .key(tableInterface219d + "\\#\\Control")
        .key(tableInterface219d + "\\Properties");
    machine.writeRegistry(image.text());

    EXPECT_EQ(clean(), 0);
    const std::string& key = loggedTableInterface219d;
    // The first attempt already deleted what it could (the key below the protected one).
    EXPECT_EQ(std::string(logText()), "DELETING: " + key + "\n" + "SET ALL ACCESS: " + key + "\n" +
                                          "SET ALL ACCESS: " + key + "\\#\n" + "SET ALL ACCESS: " + key +
                                          "\\Properties\n" + noFileLines);
    EXPECT_STREQ(errorText(), "");
    EXPECT_EQ(machine.registryText(), listsPresent().text());
}

TEST_F(TraxFTClean, KeyThatStaysProtectedGetsItsAccessListsBack)
{
    // The interface key's owner may rewrite its list; the key below belongs to SYSTEM, which lets
    // administrators read it and nothing more.
    TemporaryMachine machine;
    RegistryImage image = listsPresent();
    image.key(tableInterface219d, ";security: O:BAD:(A;;KR;;;WD)\n")
        .key(tableInterface219d + "\\#", ";security: O:SYD:(A;;KR;;;BA)(A;;KA;;;SY)\n");
    machine.writeRegistry(image.text());

    EXPECT_EQ(clean(), 0);
    const std::string& key = loggedTableInterface219d;
    EXPECT_EQ(std::string(logText()), "DELETING: " + key + "\n" + "SET ALL ACCESS: " + key + "\n" +
                                          "SET ALL ACCESS: " + key + "\\#\n" + noFileLines);
    EXPECT_EQ(std::string(errorText()), "can't delete key " + key + "\n");
    EXPECT_EQ(machine.registryText(), image.text());
}

TEST_F(TraxFTClean, OnlyThePnfFileIsThere)
{
    TemporaryMachine machine;
    machine.writeRegistry(plainMachine().text());
    machine.addFile("WINDOWS/INF/K7TRAX.PNF", "compiled");

    EXPECT_EQ(isDriverInstalled(), 1);
    EXPECT_STREQ(logText(), "FILE EXIST: C:\\WINDOWS\\INF\\k7trax.PNF\n");
}

TEST_F(TraxFTClean, EveryInstanceWithTheServiceIsReportedAndCleaningStartsAfresh)
{
    TemporaryMachine machine;
    RegistryImage image = plainMachine();
    image.key(table + "\\5&1&0&1", "\"Service\"=\"FTD2XX\"\n")
        .key(table + "\\5&1&0&2", "\"Service\"=\"ftd2xxbus\"\n")
        .key(table + "\\5&1&0&3", "\"Service\"=\"usbccgp\"\n");
    machine.writeRegistry(image.text());
    const std::string found =
        "REGISTRY EXIST: SYSTEM\\CurrentControlSet\\Enum\\USB\\VID_0971&PID_2004\\5&1&0&1"
        "\\Service:FTD2XX\n"
        "REGISTRY EXIST: SYSTEM\\CurrentControlSet\\Enum\\USB\\VID_0971&PID_2004\\5&1&0&2"
        "\\Service:FTD2XX\n";

    EXPECT_EQ(isDriverInstalled(), 1);
    EXPECT_EQ(std::string(logText()), found);
    EXPECT_EQ(isDriverInstalled(), 1);
    EXPECT_EQ(std::string(logText()), found + found);

    const char* const log = logText();
    const char* const errors = errorText();
    EXPECT_EQ(clean(), 0);
    EXPECT_EQ(logText(), log);
    EXPECT_EQ(errorText(), errors);
    EXPECT_EQ(std::string(logText()),
              "DELETING: SYSTEM\\CurrentControlSet\\Enum\\USB\\VID_0971&PID_2004\n" + noFileLines);
    EXPECT_EQ(isDriverInstalled(), 0);
}

TEST_F(TraxFTClean, DeviceKeysAndTheClassKeyOfTheirFirstInstanceWithADriver)
{
    TemporaryMachine machine;
    RegistryImage image = listsPresent();
    image.key(table + "\\1", "\"Service\"=\"FTD2XX\"\n")
        .key(table + "\\2", "\"Driver\"=\"{36FC9E60-C465-11CF-8056-444553540000}\\\\0005\"\n")
        .key(table + "\\3", "\"Driver\"=\"{36FC9E60-C465-11CF-8056-444553540000}\\\\0006\"\n")
        .key(usb + "\\vid_0971&pid_2004&mi_00\\1",
             "\"Driver\"=\"{36fc9e60-c465-11cf-8056-444553540000}\\\\0007\"\n")
        .key(usbClass + "\\0005")
        .key(usbClass + "\\0006")
        .key(usbClass + "\\0007");
    machine.writeRegistry(image.text());

    EXPECT_EQ(clean(), 0);
    EXPECT_EQ(
        std::string(logText()),
        "DELETING: SYSTEM\\CurrentControlSet\\Control\\CLASS\\{36FC9E60-C465-11CF-8056-444553540000}\\0005\n"
        "DELETING: SYSTEM\\CurrentControlSet\\Control\\CLASS\\{36fc9e60-c465-11cf-8056-444553540000}\\0007\n"
        "DELETING: SYSTEM\\CurrentControlSet\\Enum\\USB\\VID_0971&PID_2004\n"
        "DELETING: SYSTEM\\CurrentControlSet\\Enum\\USB\\vid_0971&pid_2004&mi_00\n" +
            noFileLines);
    EXPECT_STREQ(errorText(), "");
    RegistryImage expected = listsPresent();
    expected.key(usbClass + "\\0006");
    EXPECT_EQ(machine.registryText(), expected.text());
}

TEST_F(TraxFTClean, DriverValueThatIsNoClassInstanceDeletesNothing)
{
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
    for (const auto& example : cases)
    {
        SCOPED_TRACE(example.data);
        TemporaryMachine machine;
        RegistryImage image = listsPresent();
        image.key(table + "\\1", "\"Driver\"=" + example.data + "\n").key(usbClass + "\\0001\\Sub");
        machine.writeRegistry(image.text());

        EXPECT_EQ(clean(), 0);
        EXPECT_EQ(std::string(errorText()),
                  "invalid driver value \"" + example.shown +
                      "\" in SYSTEM\\CurrentControlSet\\Enum\\USB\\VID_0971&PID_2004\\1\n");
        EXPECT_EQ(std::string(logText()),
                  "DELETING: SYSTEM\\CurrentControlSet\\Enum\\USB\\VID_0971&PID_2004\n" + noFileLines);
        RegistryImage expected = listsPresent();
        expected.key(usbClass + "\\0001\\Sub");
        EXPECT_EQ(machine.registryText(), expected.text());
    }
}

TEST_F(TraxFTClean, FileThatCannotBeDeletedIsAnError)
{
    TemporaryMachine machine;
    machine.writeRegistry(listsPresent().text());
    machine.addFolder("WINDOWS/system32/drivers/FTD2XX.SYS");

    EXPECT_EQ(clean(), 0);
    EXPECT_EQ(std::string(logText()), noFileLines);
    EXPECT_STREQ(errorText(), "can't delete file C:\\WINDOWS\\SYSTEM32\\DRIVERS\\FTD2XX.SYS\n");
}

TEST_F(TraxFTClean, WithoutAWindowsFolderNoFileIsTouched)
{
    TemporaryMachine machine;
    machine.writeRegistry(oldDriverMachine().text());
    auto config = vistra::bench::current();
    config.windows.root = machine.outside() + "/missing";
    vistra::bench::configure(config);

    EXPECT_EQ(isDriverInstalled(), 1);
    EXPECT_STREQ(errorText(), "can't find the windows folder\n");
    EXPECT_EQ(clean(), 0);
    EXPECT_EQ(std::string(errorText()), "can't find the windows folder\n");
    EXPECT_EQ(std::string(logText()).find("DELETING FILE"), std::string::npos);
    EXPECT_NE(std::string(logText()).find("DELETING: System\\CurrentControlSet\\Services\\FT8U245\n"),
              std::string::npos);
}

TEST_F(TraxFTClean, LogKeepsWholeLinesWithinItsCapacity)
{
    TemporaryMachine machine;
    RegistryImage image = listsPresent();
    std::string allLines;
    for (int index = 0; index < 160; ++index)
    {
        const std::string name = "FTDI2XX_" + std::to_string(1000 + index);
        image.key(uninstall + "\\" + name);
        allLines += "DELETING: Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + name + "\n";
    }
    machine.writeRegistry(image.text());

    EXPECT_EQ(clean(), 0);
    const std::string log = logText();
    EXPECT_LT(log.size(), 10240u);
    EXPECT_GT(log.size(), 10240u - 70u);
    EXPECT_EQ(log, allLines.substr(0, log.size()));
    EXPECT_EQ(log.back(), '\n');
    EXPECT_EQ(machine.registryText(), listsPresent().text());
}

TEST_F(TraxFTClean, TableIsFoundAmongThePresentUsbDevices)
{
    const struct
    {
        std::vector<InstrumentConfig> instruments;
        bool connected;
    } cases[] = {
        {{}, false},
        {{instrument(InstrumentKind::Pro)}, false},
        {{instrument(InstrumentKind::Pro), instrument(InstrumentKind::Trax)}, true},
        {{instrument(InstrumentKind::Trax)}, true},
    };
    for (const auto& example : cases)
    {
        TemporaryMachine machine(example.instruments);
        EXPECT_EQ(isTableConnected(), example.connected) << example.instruments.size() << " instruments";
    }
    EXPECT_STREQ(logText(), "");
}

} // namespace
