// Device-interface lists as SetupAPI hands them out, from the bench's instruments.

#include "../../support/temporary_machine.h"

#include <gtest/gtest.h>
#include <setupapi.h>

#include <cstddef>
#include <vector>

using vistra::bench::InstrumentKind;
using vistra::testing::instrument;
using vistra::testing::TemporaryMachine;

namespace
{

constexpr GUID usbDevice{0xA5DCBF10, 0x6530, 0x11D2, {0x90, 0x1F, 0x00, 0xC0, 0x4F, 0xB9, 0x51, 0xED}};
constexpr GUID otherClass{0x989D6515, 0xE122, 0x4442, {0xA3, 0x57, 0x75, 0x14, 0x57, 0xF1, 0x02, 0xA5}};

TEST(SetupApi, AttachedTableIsAPresentUsbDevice)
{
    TemporaryMachine machine({instrument(InstrumentKind::Pro), instrument(InstrumentKind::Trax)});
    HDEVINFO devices =
        SetupDiGetClassDevsA(&usbDevice, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    ASSERT_NE(devices, INVALID_HANDLE_VALUE);

    SP_DEVICE_INTERFACE_DATA data{};
    data.cbSize = 28;
    EXPECT_FALSE(SetupDiEnumDeviceInterfaces(devices, nullptr, &usbDevice, 0, &data));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_USER_BUFFER));
    data.cbSize = sizeof(data);
    ASSERT_TRUE(SetupDiEnumDeviceInterfaces(devices, nullptr, &usbDevice, 0, &data));
    EXPECT_TRUE(IsEqualGUID(data.InterfaceClassGuid, usbDevice));
    EXPECT_EQ(data.Flags, static_cast<DWORD>(SPINT_ACTIVE));

    DWORD required = 0;
    EXPECT_FALSE(SetupDiGetDeviceInterfaceDetailA(devices, &data, nullptr, 0, &required, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    const std::string path =
        "\\\\?\\usb#vid_0971&pid_2004#6&1a2b3c4d&0&2#{a5dcbf10-6530-11d2-901f-00c04fb951ed}";
    ASSERT_EQ(required, offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath) + path.size() + 1);
    std::vector<char> buffer(required);
    auto* detail = reinterpret_cast<PSP_DEVICE_INTERFACE_DETAIL_DATA_A>(buffer.data());
    detail->cbSize = 5;
    EXPECT_FALSE(SetupDiGetDeviceInterfaceDetailA(devices, &data, detail, required, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_USER_BUFFER));
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
    ASSERT_TRUE(SetupDiGetDeviceInterfaceDetailA(devices, &data, detail, required, nullptr, nullptr));
    EXPECT_EQ(std::string(buffer.data() + offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath)), path);

    EXPECT_FALSE(SetupDiEnumDeviceInterfaces(devices, nullptr, &usbDevice, 1, &data));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_ITEMS));
    EXPECT_TRUE(SetupDiDestroyDeviceInfoList(devices));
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
    EXPECT_FALSE(SetupDiEnumDeviceInterfaces(devices, nullptr, &otherClass, 0, &data));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_ITEMS));
    EXPECT_TRUE(SetupDiDestroyDeviceInfoList(devices));

    EXPECT_FALSE(SetupDiEnumDeviceInterfaces(INVALID_HANDLE_VALUE, nullptr, &usbDevice, 0, &data));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

} // namespace
