// Device-interface lists as SetupAPI hands them out, from the bench's instruments. Each expectation is
// Windows' result and error code; setupapi_test.cpp has the cases that run over Windows too.

#include "../../support/temporary_machine.h"

#include <bench/usb.h>
#include <gtest/gtest.h>
#include <setupapi.h>
#include <winreg.h>

#include <cstddef>
#include <string>
#include <vector>

using vistra::bench::InstrumentKind;
using vistra::testing::instrument;
using vistra::testing::TemporaryMachine;

namespace
{

// The tests expect instruments under usbDevice, driverClass and usbioClass, and none under
// otherClass.
constexpr GUID usbDevice{0xA5DCBF10, 0x6530, 0x11D2, {0x90, 0x1F, 0x00, 0xC0, 0x4F, 0xB9, 0x51, 0xED}};
constexpr GUID otherClass{0x4D1E55B2, 0xF16F, 0x11CF, {0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};
constexpr GUID driverClass{0x00873FDF, 0x61A8, 0x11D1, {0xAA, 0x5E, 0x00, 0xC0, 0x4F, 0xB1, 0x72, 0x8B}};
constexpr GUID usbioClass{0x989D6515, 0xE122, 0x4442, {0xA3, 0x57, 0x75, 0x14, 0x57, 0xF1, 0x02, 0xA5}};

// The device paths of a list's members of one class, read as a caller does: size query, then detail.
std::vector<std::string> interfacePaths(const GUID& interfaceClass)
{
    std::vector<std::string> paths;
    HDEVINFO devices =
        SetupDiGetClassDevsA(&interfaceClass, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    EXPECT_NE(devices, INVALID_HANDLE_VALUE);
    SP_DEVICE_INTERFACE_DATA data{};
    data.cbSize = sizeof(data);
    for (DWORD index = 0; SetupDiEnumDeviceInterfaces(devices, nullptr, &interfaceClass, index, &data);
         ++index)
    {
        DWORD required = 0;
        SetLastError(0);
        // With no buffer the call must fail and set required to the full size, which counts the
        // cbSize field before DevicePath as well as the path.
        EXPECT_FALSE(SetupDiGetDeviceInterfaceDetailA(devices, &data, nullptr, 0, &required, nullptr));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
        std::vector<char> buffer(required);
        auto* detail = reinterpret_cast<PSP_DEVICE_INTERFACE_DETAIL_DATA_A>(buffer.data());
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
        SetLastError(0);
        // A buffer one byte short must still fail, so the size reported is the exact minimum.
        EXPECT_FALSE(
            SetupDiGetDeviceInterfaceDetailA(devices, &data, detail, required - 1, nullptr, nullptr));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
        EXPECT_TRUE(SetupDiGetDeviceInterfaceDetailA(devices, &data, detail, required, nullptr, nullptr));
        // DevicePath is read as a NUL-terminated string from its offset in the buffer.
        paths.emplace_back(buffer.data() + offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath));
    }
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_ITEMS));
    EXPECT_TRUE(SetupDiDestroyDeviceInfoList(devices));
    return paths;
}

TEST(SetupApi, AttachedTableIsAPresentUsbDevice)
{
    TemporaryMachine machine({instrument(InstrumentKind::Pro), instrument(InstrumentKind::Trax)});
    HDEVINFO devices =
        SetupDiGetClassDevsA(&usbDevice, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    ASSERT_NE(devices, INVALID_HANDLE_VALUE);

    SP_DEVICE_INTERFACE_DATA data{};
    // The test takes 28 to differ from sizeof(data); a wrong cbSize must be refused with
    // ERROR_INVALID_USER_BUFFER before any enumeration.
    data.cbSize = 28;
    EXPECT_FALSE(SetupDiEnumDeviceInterfaces(devices, nullptr, &usbDevice, 0, &data));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_USER_BUFFER));
    data.cbSize = sizeof(data);
    // First the two instruments themselves, each a USB device with its own product id; then the table.
    ASSERT_TRUE(SetupDiEnumDeviceInterfaces(devices, nullptr, &usbDevice, 2, &data));
    EXPECT_TRUE(IsEqualGUID(data.InterfaceClassGuid, usbDevice));
    EXPECT_EQ(data.Flags, static_cast<DWORD>(SPINT_ACTIVE));

    DWORD required = 0;
    EXPECT_FALSE(SetupDiGetDeviceInterfaceDetailA(devices, &data, nullptr, 0, &required, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    const std::string path =
        "\\\\?\\usb#vid_0971&pid_2004#6&1a2b3c4d&0&2#{a5dcbf10-6530-11d2-901f-00c04fb951ed}";
    // This is the offset of DevicePath plus 80: the path's 79 characters and its NUL.
    ASSERT_EQ(required, offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath) + path.size() + 1);
    std::vector<char> buffer(required);
    auto* detail = reinterpret_cast<PSP_DEVICE_INTERFACE_DETAIL_DATA_A>(buffer.data());
    // A cbSize of 5 is refused even though the buffer is large enough.
    detail->cbSize = 5;
    EXPECT_FALSE(SetupDiGetDeviceInterfaceDetailA(devices, &data, detail, required, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_USER_BUFFER));
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
    ASSERT_TRUE(SetupDiGetDeviceInterfaceDetailA(devices, &data, detail, required, nullptr, nullptr));
    EXPECT_EQ(std::string(buffer.data() + offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath)), path);

    // With two instruments and the table there are three interfaces at indices 0 to 2, so index 3
    // is past the end.
    EXPECT_FALSE(SetupDiEnumDeviceInterfaces(devices, nullptr, &usbDevice, 3, &data));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_ITEMS));
    EXPECT_TRUE(SetupDiDestroyDeviceInfoList(devices));
    // A second destroy of the same handle must fail, since the first one released it.
    EXPECT_FALSE(SetupDiDestroyDeviceInfoList(devices));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(SetupApi, ListsHoldOnlyTheirInterfaceClass)
{
    TemporaryMachine machine({instrument(InstrumentKind::Trax)});
    HDEVINFO devices =
        SetupDiGetClassDevsA(&otherClass, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    ASSERT_NE(devices, INVALID_HANDLE_VALUE);
    SP_DEVICE_INTERFACE_DATA data{};
    data.cbSize = sizeof(data);
    // Even with an instrument attached, a list of an unrelated class is empty from index 0.
    EXPECT_FALSE(SetupDiEnumDeviceInterfaces(devices, nullptr, &otherClass, 0, &data));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_ITEMS));
    EXPECT_TRUE(SetupDiDestroyDeviceInfoList(devices));
}

TEST(SetupApi, EveryAttachedInstrumentIsAUsbDeviceOfItsOwnVendorAndProduct)
{
    using vistra::bench::InstrumentConfig;
    TemporaryMachine machine({InstrumentConfig::forKind(InstrumentKind::Pro),
                              InstrumentConfig::forKind(InstrumentKind::Monitor),
                              InstrumentConfig::forKind(InstrumentKind::Display),
                              InstrumentConfig::forKind(InstrumentKind::Trax)});
    // There is one path per instrument in bench order, then the table's bridge (pid_2004). The Pro
    // and the Trax share product 2001 and differ only in their serial part. The bridge's instance
    // part ends in &4 here, and in &2 with two instruments.
    const std::vector<std::string> expected{
        "\\\\?\\usb#vid_0971&pid_2001#1041233#{a5dcbf10-6530-11d2-901f-00c04fb951ed}",
        "\\\\?\\usb#vid_0971&pid_2002#2030418#{a5dcbf10-6530-11d2-901f-00c04fb951ed}",
        "\\\\?\\usb#vid_0971&pid_2003#3100527#{a5dcbf10-6530-11d2-901f-00c04fb951ed}",
        "\\\\?\\usb#vid_0971&pid_2001#1041877#{a5dcbf10-6530-11d2-901f-00c04fb951ed}",
        "\\\\?\\usb#vid_0971&pid_2004#6&1a2b3c4d&0&4#{a5dcbf10-6530-11d2-901f-00c04fb951ed}"};
    EXPECT_EQ(interfacePaths(usbDevice), expected);
}

TEST(SetupApi, DriverAndUsbioClassesListTheInstrumentsInBenchOrder)
{
    // A count of 0 checks that empty lists still end with ERROR_NO_MORE_ITEMS; 130 checks that a
    // long list keeps bench order throughout.
    for (const std::size_t count : {0u, 1u, 2u, 130u})
    {
        TemporaryMachine machine(std::vector(count, instrument(InstrumentKind::Pro)));
        const auto driverPaths = interfacePaths(driverClass);
        const auto usbioPaths = interfacePaths(usbioClass);
        ASSERT_EQ(driverPaths.size(), count);
        ASSERT_EQ(usbioPaths.size(), count);
        // Both class lists must match the bench's device records index by index.
        const auto devices = vistra::bench::usb::devices();
        for (std::size_t index = 0; index < count; ++index)
        {
            EXPECT_EQ(driverPaths[index], devices[index].driverPath);
            EXPECT_EQ(usbioPaths[index], devices[index].usbioPath);
        }
        if (count == 1)
        {
            EXPECT_EQ(driverPaths[0],
                      "\\\\?\\usb#vid_0971&pid_2001#1041233#{00873fdf-61a8-11d1-aa5e-00c04fb1728b}");
        }
    }
}

TEST(SetupApi, AnUnpluggedInstrumentIsNotPresent)
{
    TemporaryMachine machine({instrument(InstrumentKind::Pro), instrument(InstrumentKind::Trax)});
    ASSERT_TRUE(vistra::bench::usb::unplug(1));
    const auto paths = interfacePaths(driverClass);
    // Only one driver-class interface remains after the unplug.
    ASSERT_EQ(paths.size(), 1u);
    // Both share one serial number: the instance part is the position, so it stays when one is unplugged.
    EXPECT_NE(paths[0].find("pid_2001#6&1a2b3c4d&0&1#"), std::string::npos);
    EXPECT_EQ(interfacePaths(usbDevice).size(), 2u) << "the Pro and the table's bridge";
}

// On Windows NT 4 the maker's driver names its devices in the registry; the bench's text of that key
// loads into the registry stand-in as the driver would have written it.
TEST(SetupApi, Nt4AnnouncementKeyLoadsIntoTheRegistry)
{
    TemporaryMachine machine({instrument(InstrumentKind::Pro), instrument(InstrumentKind::Pro)});
    // Two Pros are attached, so two value names are expected under the key.
    machine.writeRegistry(vistra::bench::usb::deviceNotificationRegistryText());
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE,
                            "System\\CurrentControlSet\\Control\\WinDK\\DeviceNotification", 0, KEY_READ,
                            &key),
              ERROR_SUCCESS);
    std::vector<std::string> names;
    for (DWORD index = 0;; ++index)
    {
        // length goes in as the buffer size and comes back as the name's length without its NUL,
        // so emplace_back copies exactly the name. A name too long for the 51 bytes makes the call
        // fail and ends the loop early, which the count check then catches.
        char name[51];
        DWORD length = sizeof name;
        // The loop stops at the first non-success status, which after the last value is
        // ERROR_NO_MORE_ITEMS.
        if (RegEnumValueA(key, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        names.emplace_back(name, length);
    }
    RegCloseKey(key);
    const auto devices = vistra::bench::usb::devices();
    ASSERT_EQ(names.size(), 2u);
    for (std::size_t index = 0; index < names.size(); ++index)
        EXPECT_EQ("\\\\.\\" + names[index], devices[index].nt4Path);
}

} // namespace
