/*
 * Checks how the version query, the WOW64 check and module lookup by name succeed or fail on their
 * arguments. The last error is preset to the sentinel before each call, so every expectation
 * proves that the call set the error itself.
 */
#include "win32_test_support.h"

using namespace win32_test;

using SysInfoTest = BenchRestored;

TEST_F(SysInfoTest, VersionRefusesAStructureOfAnotherSize)
{
    OSVERSIONINFOA info{};
    // One byte short of the structure's size is enough for GetVersionExA to refuse the structure.
    info.dwOSVersionInfoSize = sizeof info - 1;
    SetLastError(sentinel);
    EXPECT_FALSE(GetVersionExA(&info));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

TEST_F(SysInfoTest, IsWow64ProcessRefusesAnotherProcessHandle)
{
    BOOL isWow64 = 7;
    SetLastError(sentinel);
    EXPECT_FALSE(IsWow64Process(nullptr, &isWow64));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    // A failed call leaves the out value untouched: 7 is neither TRUE nor FALSE, so any write by
    // the call would show.
    EXPECT_EQ(isWow64, 7);
}

TEST(Modules, AreFoundByNameInAnyCaseWithOrWithoutExtension)
{
    const HMODULE kernel32 = GetModuleHandleA("kernel32");
    for (const char* name : {"KERNEL32.DLL", "kernel32.dll", "C:\\WINDOWS\\system32\\Kernel32"})
        EXPECT_EQ(GetModuleHandleA(name), kernel32) << name;
    EXPECT_NE(GetModuleHandleA(nullptr), nullptr) << "the program itself";

    SetLastError(sentinel);
    EXPECT_EQ(LoadLibraryA("nosuch.dll"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    SetLastError(sentinel);
    EXPECT_EQ(GetProcAddress(kernel32, "NoSuchFunction"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
}
