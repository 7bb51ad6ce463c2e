// The Windows version and machine the bench describes, and the modules the stand-in counts.

#include "win32_test_support.h"

#include <setupapi.h>

#include <vistra/win32_testing.h>

#include <cstring>

using namespace win32_test;

using SysInfoTest = BenchRestored;

namespace
{

// Builds a configuration that differs from the default only in its Windows settings and applies
// it, so each test states just the Windows fields it checks and keeps BenchConfig's defaults for
// the rest.
void configure(const vistra::bench::WindowsSettings& windows)
{
    vistra::bench::BenchConfig config;
    config.windows = windows;
    vistra::bench::configure(config);
}

} // namespace

TEST_F(SysInfoTest, VersionByDefaultIsWindowsXpServicePack2)
{
    // reset() returns the bench to its defaults, which the expectations below pin down as build
    // 2600 with Service Pack 2, a workstation on the NT platform.
    vistra::bench::reset();
    OSVERSIONINFOEXA info;
    // Every byte gets a non-zero pattern before only the size is set, so a field the call fails to
    // write cannot pass by holding a zero by chance.
    std::memset(&info, 0xCC, sizeof info);
    info.dwOSVersionInfoSize = sizeof info;
    // The extended structure goes through the plain pointer type that GetVersionExA takes; its
    // size field is what allows the call to fill the extended fields as well.
    ASSERT_TRUE(GetVersionExA(reinterpret_cast<LPOSVERSIONINFOA>(&info)));
    EXPECT_EQ(info.dwMajorVersion, 5u);
    EXPECT_EQ(info.dwMinorVersion, 1u);
    EXPECT_EQ(info.dwBuildNumber, 2600u);
    EXPECT_EQ(info.dwPlatformId, static_cast<DWORD>(VER_PLATFORM_WIN32_NT));
    EXPECT_STREQ(info.szCSDVersion, "Service Pack 2");
    EXPECT_EQ(info.wServicePackMajor, 2);
    EXPECT_EQ(info.wProductType, VER_NT_WORKSTATION);
}

TEST_F(SysInfoTest, VersionComesFromTheBench)
{
    vistra::bench::WindowsSettings windows;
    windows.version = "4.10";
    windows.build = 2222;
    windows.platformId = VER_PLATFORM_WIN32_WINDOWS;
    // An empty service pack must come back as an empty szCSDVersion.
    windows.servicePack = "";
    configure(windows);
    OSVERSIONINFOA info{};
    info.dwOSVersionInfoSize = sizeof info;
    ASSERT_TRUE(GetVersionExA(&info));
    EXPECT_EQ(info.dwMajorVersion, 4u);
    EXPECT_EQ(info.dwMinorVersion, 10u);
    // Worked number: on the 9x platform the high word carries the version, major 4 in its top byte
    // and minor 10 (0x0A) below it, while the low word holds build 2222 (0x08AE), giving
    // 0x040A08AE.
    EXPECT_EQ(info.dwBuildNumber, 0x040A08AEu) << "Windows 9x: the version in the high word";
    EXPECT_STREQ(info.szCSDVersion, "");
}

TEST_F(SysInfoTest, IsWow64ProcessIsExportedAndTrueOnlyOnA64BitMachine)
{
    using IsWow64ProcessFunction = BOOL(WINAPI*)(HANDLE, PBOOL);
    // Both settings run in one test, and configure replaces the Windows settings on each pass;
    // true runs first, so the false pass also shows that the export disappears after having been
    // present.
    for (const bool wow64 : {true, false})
    {
        vistra::bench::WindowsSettings windows;
        windows.wow64 = wow64;
        configure(windows);
        const HMODULE kernel32 = GetModuleHandleA("kernel32");
        ASSERT_NE(kernel32, nullptr);
        SetLastError(sentinel);
        const auto isWow64Process =
            reinterpret_cast<IsWow64ProcessFunction>(GetProcAddress(kernel32, "IsWow64Process"));
        // Without the setting, kernel32 does not export IsWow64Process at all, and the failed
        // lookup must set ERROR_PROC_NOT_FOUND over the sentinel.
        if (!wow64)
        {
            EXPECT_EQ(isWow64Process, nullptr);
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
            continue;
        }
        ASSERT_NE(isWow64Process, nullptr);
        BOOL isWow64 = FALSE;
        ASSERT_TRUE(isWow64Process(GetCurrentProcess(), &isWow64));
        EXPECT_TRUE(isWow64);
    }
}

TEST(Modules, SetupApiIsLoadedWhileLoadLibraryCallsOutnumberFreeLibraryCalls)
{
    using vistra::win32::testing::moduleLoadCount;
    // The count must start at zero, so this test depends on nothing else in the process having
    // loaded setupapi.dll; GetModuleHandleA then finds nothing.
    ASSERT_EQ(moduleLoadCount("setupapi.dll"), 0);
    SetLastError(sentinel);
    EXPECT_EQ(GetModuleHandleA("setupapi.dll"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));

    const HMODULE first = LoadLibraryA("setupapi.dll");
    // A different case and a missing extension still name the same module, so the second load
    // returns the same handle and raises the count to 2 instead of loading the module again.
    const HMODULE second = LoadLibraryA("SETUPAPI");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(second, first);
    EXPECT_EQ(GetModuleHandleA("setupapi.dll"), first);
    EXPECT_EQ(moduleLoadCount("setupapi.dll"), 2);
    // The export found by name must be the very function the program links against, compared as
    // untyped pointers.
    EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(first, "SetupDiGetClassDevsA")),
              reinterpret_cast<void*>(&SetupDiGetClassDevsA));
    SetLastError(sentinel);
    EXPECT_EQ(GetProcAddress(first, "IsWow64Process"), nullptr) << "kernel32's, not setupapi's";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));

    // Each FreeLibrary undoes one load: going from 2 to 1 keeps the module loaded, and going from
    // 1 to 0 unloads it. After that the old handle resolves nothing, and a third FreeLibrary
    // fails.
    EXPECT_TRUE(FreeLibrary(first));
    EXPECT_EQ(moduleLoadCount("setupapi.dll"), 1);
    EXPECT_TRUE(FreeLibrary(second));
    EXPECT_EQ(moduleLoadCount("setupapi.dll"), 0);
    SetLastError(sentinel);
    EXPECT_EQ(GetProcAddress(first, "SetupDiGetClassDevsA"), nullptr) << "no longer loaded";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    EXPECT_FALSE(FreeLibrary(first));
}
