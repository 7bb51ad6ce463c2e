// What the machine says it is: the version query and the 64-bit check, both answered from the bench.

#include <windows.h>

#include <bench/bench.h>

#include <algorithm>
#include <cstring>
#include <regex>
#include <string>

namespace
{

// The pseudo-handle -1 that GetCurrentProcess returns; IsWow64Process answers only for it.
const HANDLE currentProcess = reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1));

WORD servicePackMajor(const std::string& text)
{
    std::smatch match;
    static const std::regex pattern("Service Pack ([0-9]+)");
    if (!std::regex_search(text, match, pattern))
        return 0;
    // At most five digits are kept, so stoul cannot overflow, and the result is then clamped to a
    // WORD: "Service Pack 123456" gives 12345.
    return static_cast<WORD>(std::min(std::stoul(match[1].str().substr(0, 5)), 0xFFFFul));
}

} // namespace

extern "C" BOOL WINAPI GetVersionExA(LPOSVERSIONINFOA lpVersionInformation)
{
    const DWORD size = lpVersionInformation->dwOSVersionInfoSize;
    // Only the two known structure sizes are accepted; the extended fields are written only for
    // the larger one.
    if (size != sizeof(OSVERSIONINFOA) && size != sizeof(OSVERSIONINFOEXA))
    {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    const auto windows = vistra::bench::windows();
    auto& info = *lpVersionInformation;
    info.dwMajorVersion = windows.majorVersion();
    info.dwMinorVersion = windows.minorVersion();
    info.dwPlatformId = windows.platformId;
    info.dwBuildNumber = windows.build & 0xFFFF;
    if (windows.platformId == VER_PLATFORM_WIN32_WINDOWS) // Windows 9x: the version in the high word
        info.dwBuildNumber |= (info.dwMajorVersion & 0xFF) << 24 | (info.dwMinorVersion & 0xFF) << 16;
    std::memset(info.szCSDVersion, 0, sizeof info.szCSDVersion);
    // The buffer is zeroed first and the copy stops one byte short of its end, so a long
    // service-pack string is cut but still ends with a null.
    windows.servicePack.copy(info.szCSDVersion, sizeof info.szCSDVersion - 1);

    if (size == sizeof(OSVERSIONINFOEXA))
    {
        auto& extended = *reinterpret_cast<LPOSVERSIONINFOEXA>(lpVersionInformation);
        extended.wServicePackMajor = servicePackMajor(windows.servicePack);
        extended.wServicePackMinor = 0;
        extended.wSuiteMask = 0;
        // Every platform other than NT gets product type 0.
        extended.wProductType = windows.platformId == VER_PLATFORM_WIN32_NT ? VER_NT_WORKSTATION : 0;
        extended.wReserved = 0;
    }
    return TRUE;
}

extern "C" BOOL WINAPI IsWow64Process(HANDLE hProcess, PBOOL Wow64Process)
{
    if (hProcess != currentProcess)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    *Wow64Process = vistra::bench::windows().wow64 ? TRUE : FALSE;
    return TRUE;
}
