// Discovery over the maker's driver: the device walk, the SetupAPI compatibility layer with its NT 4
// registry emulation, and the browser.

#include "../../../../support/temporary_machine.h"

#include "DeviceDriver/k7/LowLevel/Win32/SetupDiCompat.h"
#include "DeviceDriver/k7/LowLevel/Win32/TarnelUSBDevice.h"
#include "DeviceDriver/k7/LowLevel/Win32/VendorRequestBlock.h"
#include "DeviceDriver/k7/Usb/USBBrowser.h"

#include <bench/usb.h>
#include <vistra/win32_testing.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

using namespace Vandrel::DeviceDriver::k7::LowLevel;
using Vandrel::DeviceDriver::k7::USB::USBBrowser;
using vistra::bench::InstrumentKind;
using vistra::testing::instrument;
using vistra::testing::TemporaryMachine;
namespace usb = vistra::bench::usb;

namespace
{

constexpr DWORD PresentInterfaces = DIGCF_PRESENT | DIGCF_DEVICEINTERFACE;
const std::string notificationKey =
    "[HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\WinDK\\DeviceNotification]\n";

std::vector<vistra::bench::InstrumentConfig> pros(std::size_t count)
{
    return std::vector<vistra::bench::InstrumentConfig>(count, instrument(InstrumentKind::Pro));
}

// A machine running the given Windows version (platform: NT unless given).
void runWindows(const std::string& version, unsigned platformId = VER_PLATFORM_WIN32_NT)
{
    auto config = vistra::bench::current();
    config.windows.version = version;
    config.windows.platformId = platformId;
    config.windows.wow64 = false;
    vistra::bench::configure(config);
}

// Collects each bench device's driverPath in bench order, which the tests take as the order
// discovery must return.
std::vector<std::string> driverPaths()
{
    std::vector<std::string> paths;
    for (const auto& device : usb::devices())
        paths.push_back(device.driverPath);
    return paths;
}

// Counts the current loads of setupapi.dll; the tests expect 0 whenever no device list is alive,
// because the compat layer loads the library with the first list and frees it with the last.
int setupApiLoads()
{
    return vistra::win32::testing::moduleLoadCount("setupapi.dll");
}

// With no instrument attached, ScanDevice(0) gives the empty string, the walk and the browser list
// nothing, and no SetupAPI load is left behind.
TEST(Discovery, NoInstrumentGivesEmptyListsEverywhere)
{
    TemporaryMachine machine;
    runWindows("5.1");
    EXPECT_EQ(TarnelUSBDevice::ScanDevice(0), "");
    EXPECT_TRUE(TarnelUSBDevice::GetAllDevices().empty());
    const auto browser = USBBrowser::Instance();
    EXPECT_TRUE(browser->GetDevices().empty());
    EXPECT_FALSE(browser->IsAnyVistraConnected());
    EXPECT_EQ(setupApiLoads(), 0);
}

TEST(Discovery, TwoInstrumentsInInterfaceOrder)
{
    TemporaryMachine machine({instrument(InstrumentKind::Pro), instrument(InstrumentKind::Monitor)});
    runWindows("5.1");
    const auto expected = driverPaths();
    ASSERT_EQ(expected.size(), 2u);
    EXPECT_EQ(TarnelUSBDevice::GetAllDevices(), expected);
    // ScanDevice takes a zero-based index: with two instruments, index 1 gives the second path and
    // index 2 is past the end and gives the empty string.
    EXPECT_EQ(TarnelUSBDevice::ScanDevice(1), expected[1]);
    EXPECT_EQ(TarnelUSBDevice::ScanDevice(2), "");
    const auto browser = USBBrowser::Instance();
    EXPECT_EQ(browser->GetDevices(), std::list<std::string>(expected.begin(), expected.end()));
    EXPECT_TRUE(browser->IsAnyVistraConnected());
    EXPECT_EQ(setupApiLoads(), 0) << "every list made was destroyed, and the library freed with the last";
}

TEST(Discovery, AtMost127Instruments)
{
    // 130 instruments are attached but the walk stops at 127, keeping the first 127 in bench
    // order.
    TemporaryMachine machine(pros(130));
    runWindows("5.1");
    const auto all = driverPaths();
    const auto seen = TarnelUSBDevice::GetAllDevices();
    ASSERT_EQ(seen.size(), 127u);
    EXPECT_EQ(seen, std::vector<std::string>(all.begin(), all.begin() + 127));
}

TEST(Discovery, SetupApiIsLoadedWithTheFirstListAndFreedWithTheLast)
{
    TemporaryMachine machine({instrument(InstrumentKind::Pro)});
    runWindows("5.1");
    // Runs the create and destroy pair twice, destroying in both orders, so the load count is
    // shown to follow the number of live lists and not which list was made first.
    for (const bool firstDestroyedFirst : {true, false})
    {
        const HDEVINFO first =
            SetupDiGetClassDevsCompat(&DriverInterfaceGuid, nullptr, nullptr, PresentInterfaces);
        const HDEVINFO second =
            SetupDiGetClassDevsCompat(&DriverInterfaceGuid, nullptr, nullptr, PresentInterfaces);
        ASSERT_NE(first, INVALID_HANDLE_VALUE);
        ASSERT_NE(second, INVALID_HANDLE_VALUE);
        // Two lists are alive but the library is loaded only once.
        EXPECT_EQ(setupApiLoads(), 1);
        EXPECT_TRUE(SetupDiDestroyDeviceInfoListCompat(firstDestroyedFirst ? first : second));
        EXPECT_EQ(setupApiLoads(), 1);
        EXPECT_TRUE(SetupDiDestroyDeviceInfoListCompat(firstDestroyedFirst ? second : first));
        EXPECT_EQ(setupApiLoads(), 0);
    }
    // A handle that list creation never returned is refused with ERROR_INVALID_PARAMETER.
    EXPECT_FALSE(SetupDiEnumDeviceInterfacesCompat(reinterpret_cast<HDEVINFO>(0x1000), nullptr,
                                                   &DriverInterfaceGuid, 0, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(Discovery, ListCreationRefusesAnythingButPresentInterfacesOnEverySystem)
{
    TemporaryMachine machine({instrument(InstrumentKind::Pro)});
    // Any non-null pointer serves as the window argument; only its being non-null matters for the
    // refusal.
    int window = 0;
    for (const std::string version : {"5.1", "4.0"})
    {
        runWindows(version);
        // Cleared so the following check shows that the refusal itself set
        // ERROR_INVALID_PARAMETER.
        SetLastError(0);
        EXPECT_EQ(SetupDiGetClassDevsCompat(&DriverInterfaceGuid, nullptr, nullptr, DIGCF_DEVICEINTERFACE),
                  INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
        // A non-null enumerator, a non-null parent window and a null class GUID are each refused
        // too, on NT 5.1 and on NT 4.0 alike.
        EXPECT_EQ(SetupDiGetClassDevsCompat(&DriverInterfaceGuid, "USB", nullptr, PresentInterfaces),
                  INVALID_HANDLE_VALUE);
        EXPECT_EQ(SetupDiGetClassDevsCompat(&DriverInterfaceGuid, nullptr, &window, PresentInterfaces),
                  INVALID_HANDLE_VALUE);
        EXPECT_EQ(SetupDiGetClassDevsCompat(nullptr, nullptr, nullptr, PresentInterfaces),
                  INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
        // Refused calls never load SetupAPI.
        EXPECT_EQ(setupApiLoads(), 0);
    }
}

TEST(Discovery, OSClassOfEveryPlatform)
{
    TemporaryMachine machine;
    struct Case
    {
        std::string version;
        unsigned platformId;
        int osClass;
    };
    // Expected GetOSClass values: NT 5.x and 6.x give 0, NT 4.0 and 3.51 give 1, Win32s gives 3,
    // the Windows platform gives 4, and the unknown platform id 3 gives -1.
    const Case cases[] = {
        {"5.1", VER_PLATFORM_WIN32_NT, 0},       {"6.1", VER_PLATFORM_WIN32_NT, 0},
        {"4.0", VER_PLATFORM_WIN32_NT, 1},       {"3.51", VER_PLATFORM_WIN32_NT, 1},
        {"3.1", VER_PLATFORM_WIN32s, 3},         {"4.10", VER_PLATFORM_WIN32_WINDOWS, 4},
        {"4.90", VER_PLATFORM_WIN32_WINDOWS, 4}, {"5.0", 3, -1},
    };
    for (const Case& item : cases)
    {
        runWindows(item.version, item.platformId);
        EXPECT_EQ(GetOSClass(), item.osClass) << item.version << " on platform " << item.platformId;
    }
}

TEST(Discovery, Win32sAndOtherPlatformsListNothing)
{
    TemporaryMachine machine({instrument(InstrumentKind::Pro)});
    // Neither Win32s nor platform id 3 creates a list, so ScanDevice(0) finds nothing even with an
    // instrument attached.
    for (const unsigned platformId : {unsigned{VER_PLATFORM_WIN32s}, 3u})
    {
        runWindows("3.1", platformId);
        EXPECT_EQ(SetupDiGetClassDevsCompat(&DriverInterfaceGuid, nullptr, nullptr, PresentInterfaces),
                  INVALID_HANDLE_VALUE);
        EXPECT_EQ(TarnelUSBDevice::ScanDevice(0), "");
    }
}

TEST(Discovery, NT4ListsTheDevicesTheDriverAnnouncedInTheRegistry)
{
    TemporaryMachine machine({instrument(InstrumentKind::Pro), instrument(InstrumentKind::Monitor)});
    // On NT 4 the list comes from the registry text the bench writes for its devices, and each
    // path is the device's nt4Path, not its driverPath; SetupAPI is never loaded.
    machine.writeRegistry(usb::deviceNotificationRegistryText());
    runWindows("4.0");
    std::vector<std::string> expected;
    for (const auto& device : usb::devices())
        expected.push_back(device.nt4Path);
    ASSERT_EQ(expected.size(), 2u);
    EXPECT_EQ(TarnelUSBDevice::GetAllDevices(), expected);
    EXPECT_EQ(setupApiLoads(), 0);
}

TEST(Discovery, NT4KeepsOnlyValuesNamingTheDriverClass)
{
    TemporaryMachine machine;
    // Only the first value is kept: the second names another class, the third no class at all, and
    // the fourth's long name ends the walk before the valid fifth; the lowercase hex in the first
    // shows that matching ignores case, while the path keeps the name as written.
    machine.writeRegistry("REGEDIT4\n\n" + notificationKey +
                          "\"{00873fdf-61A8-11d1-AA5E-00c04fb1728b}7\"=\"\"\n"
                          "\"{11873FDF-61A8-11D1-AA5E-00C04FB1728B}1\"=\"\"\n"
                          "\"not a class\"=\"\"\n"
                          "\"{00873FDF-61A8-11D1-AA5E-00C04FB1728B}&longer-than-fifty\"=\"\"\n"
                          "\"{00873FDF-61A8-11D1-AA5E-00C04FB1728B}9\"=\"\"\n");
    runWindows("4.0");
    EXPECT_EQ(TarnelUSBDevice::GetAllDevices(),
              (std::vector<std::string>{"\\\\.\\{00873fdf-61A8-11d1-AA5E-00c04fb1728b}7"}))
        << "values after a name of more than 50 characters are not seen";
}

TEST(Discovery, NT4WithoutTheKeyListsNothing)
{
    // An instrument is attached but the notification key is absent: list creation still succeeds
    // and enumerating index 0 ends at once with ERROR_NO_MORE_ITEMS.
    TemporaryMachine machine({instrument(InstrumentKind::Pro)});
    runWindows("4.0");
    EXPECT_EQ(TarnelUSBDevice::ScanDevice(0), "");
    const HDEVINFO list =
        SetupDiGetClassDevsCompat(&DriverInterfaceGuid, nullptr, nullptr, PresentInterfaces);
    ASSERT_NE(list, INVALID_HANDLE_VALUE);
    SP_DEVICE_INTERFACE_DATA record{};
    record.cbSize = sizeof record;
    EXPECT_FALSE(SetupDiEnumDeviceInterfacesCompat(list, nullptr, &DriverInterfaceGuid, 0, &record));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_ITEMS));
    EXPECT_TRUE(SetupDiDestroyDeviceInfoListCompat(list));
}

TEST(Discovery, NT4DetailReadChecksTheRecordSize)
{
    TemporaryMachine machine;
    const std::string name = "{00873FDF-61A8-11D1-AA5E-00C04FB1728B}0";
    machine.writeRegistry("REGEDIT4\n\n" + notificationKey + "\"" + name + "\"=\"\"\n");
    runWindows("4.0");
    const HDEVINFO list =
        SetupDiGetClassDevsCompat(&DriverInterfaceGuid, nullptr, nullptr, PresentInterfaces);
    SP_DEVICE_INTERFACE_DATA record{};
    // A cbSize one byte short fails with ERROR_INSUFFICIENT_BUFFER; the exact size succeeds and
    // marks the record SPINT_ACTIVE.
    record.cbSize = sizeof record - 1;
    EXPECT_FALSE(SetupDiEnumDeviceInterfacesCompat(list, nullptr, &DriverInterfaceGuid, 0, &record));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    record.cbSize = sizeof record;
    ASSERT_TRUE(SetupDiEnumDeviceInterfacesCompat(list, nullptr, &DriverInterfaceGuid, 0, &record));
    EXPECT_EQ(record.Flags, static_cast<DWORD>(SPINT_ACTIVE));

    const std::string path = "\\\\.\\" + name;
    DWORD required = 0;
    EXPECT_TRUE(SetupDiGetDeviceInterfaceDetailCompat(list, &record, nullptr, 0, &required, nullptr));
    // The size covers the DWORD cbSize, the path and its terminating null: 4 + 43 + 1 = 48, that
    // is path.size() + 5.
    EXPECT_EQ(required, path.size() + 5);

    // Filled with 0xFF bytes so an untouched DevicePath can be told from a written one; 64 DWORDs
    // give 256 bytes, well above the 48 needed.
    std::vector<DWORD> storage(64, 0xFFFFFFFF);
    auto* detail = reinterpret_cast<PSP_DEVICE_INTERFACE_DETAIL_DATA_A>(storage.data());
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
    // One byte below the required size fails without copying; exactly the required size succeeds.
    EXPECT_FALSE(
        SetupDiGetDeviceInterfaceDetailCompat(list, &record, detail, required - 1, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(detail->DevicePath[0], '\xFF') << "nothing copied into a record that is too small";
    ASSERT_TRUE(SetupDiGetDeviceInterfaceDetailCompat(list, &record, detail, required, nullptr, nullptr));
    EXPECT_EQ(std::string(detail->DevicePath), path);
    EXPECT_TRUE(SetupDiDestroyDeviceInfoListCompat(list));
}

} // namespace
