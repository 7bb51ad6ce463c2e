// Device-interface lists as SetupAPI hands them out, for an interface class no device of any machine
// has: each expectation is Windows' result and error code, so these run over Windows itself too;
// setupapi_stand_in_test.cpp lists the bench's instruments.

#include <windows.h>

#include "test_machine.h"

#include <gtest/gtest.h>
#include <setupapi.h>

using vistra::testing::TestMachine;

namespace
{

// A class of this test's own.
constexpr GUID noDevices{0x6B2E9A51, 0x3C0D, 0x4F7A, {0x9E, 0x14, 0x58, 0x2D, 0xB0, 0x7C, 0x61, 0xA3}};

TEST(SetupApi, ListOfAClassWithoutDevicesIsEmpty)
{
    TestMachine machine;
    HDEVINFO devices =
        SetupDiGetClassDevsA(&noDevices, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    ASSERT_NE(devices, INVALID_HANDLE_VALUE);
    SP_DEVICE_INTERFACE_DATA data{};
    data.cbSize = sizeof(data);
    SetLastError(0xDEAD);
    EXPECT_FALSE(SetupDiEnumDeviceInterfaces(devices, nullptr, &noDevices, 0, &data));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_ITEMS));
    EXPECT_TRUE(SetupDiDestroyDeviceInfoList(devices));

    SetLastError(0xDEAD);
    EXPECT_FALSE(SetupDiEnumDeviceInterfaces(INVALID_HANDLE_VALUE, nullptr, &noDevices, 0, &data));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

// "If the cbSize member is not set correctly, the function will fail and set an error code of
// ERROR_INVALID_USER_BUFFER" (SP_DEVICE_INTERFACE_DATA). Wine gives ERROR_INVALID_PARAMETER: the case
// runs on Windows and over the stand-in (tests/platform/win32/CMakeLists.txt).
TEST(SetupApi, InterfaceDataOfAnotherSizeIsAnInvalidUserBuffer)
{
    TestMachine machine;
    HDEVINFO devices =
        SetupDiGetClassDevsA(&noDevices, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    ASSERT_NE(devices, INVALID_HANDLE_VALUE);
    constexpr DWORD right = sizeof(SP_DEVICE_INTERFACE_DATA);
    for (const DWORD size : {DWORD{0}, DWORD{5}, right - 1, right + 1})
    {
        SP_DEVICE_INTERFACE_DATA data{};
        data.cbSize = size;
        SetLastError(0xDEAD);
        EXPECT_FALSE(SetupDiEnumDeviceInterfaces(devices, nullptr, &noDevices, 0, &data)) << size;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_USER_BUFFER)) << size;
    }
    EXPECT_TRUE(SetupDiDestroyDeviceInfoList(devices));
}

} // namespace
