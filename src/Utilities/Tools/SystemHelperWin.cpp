#include "Utilities/Tools/SystemHelperWin.h"

#include "Utilities/Exceptions/TraceGuard.h"

#include <windows.h>

namespace Vandrel::Utilities::Tools
{
namespace
{

typedef BOOL(WINAPI* IsWow64ProcessFunction)(HANDLE process, PBOOL isWow64);

// Looked up at each call rather than by a static initialiser, so that a caller running during static
// initialisation gets the true answer too.
IsWow64ProcessFunction ResolveIsWow64Process()
{
    // Through the generic function type: the address found is a function of another signature.
    return reinterpret_cast<IsWow64ProcessFunction>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleA("kernel32"), "IsWow64Process")));
}

// The version query into a zeroed structure: a failed call leaves zeros, not stack contents.
OSVERSIONINFOA QueryVersion()
{
    OSVERSIONINFOA info{};
    info.dwOSVersionInfoSize = sizeof info;
    GetVersionExA(&info);
    return info;
}

} // namespace

bool Is64BitOS()
{
    VANDREL_TRACED_BEGIN
    const IsWow64ProcessFunction isWow64Process = ResolveIsWow64Process();
    if (isWow64Process == nullptr)
        return false;
    BOOL isWow64 = FALSE;
    isWow64Process(GetCurrentProcess(), &isWow64);
    return isWow64 != FALSE;
    VANDREL_TRACED_END
}

std::string GetOSName()
{
    VANDREL_TRACED_BEGIN
    const OSVERSIONINFOA info = QueryVersion();
    switch (info.dwPlatformId)
    {
    case VER_PLATFORM_WIN32s:
        return "3.1 / Win32s";
    case VER_PLATFORM_WIN32_WINDOWS:
        if (info.dwMinorVersion == 90)
            return "Me";
        if (info.dwMinorVersion == 10)
            return "98";
        return "95";
    case VER_PLATFORM_WIN32_NT:
        if (info.dwMajorVersion > 4)
        {
            switch (info.dwMinorVersion)
            {
            case 0:
                return "2000";
            case 1:
                return "XP";
            case 2:
                return "2003";
            default:
                return "?";
            }
        }
        return "NT";
    default:
        return "Unknown Windows version";
    }
    VANDREL_TRACED_END
}

std::string GetServicePack()
{
    VANDREL_TRACED_BEGIN
    const OSVERSIONINFOA info = QueryVersion();
    return std::string(info.szCSDVersion) + " (Build " + std::to_string(info.dwBuildNumber & 0xFFFF) + ")";
    VANDREL_TRACED_END
}

std::string GetOSVersion()
{
    const OSVERSIONINFOA info = QueryVersion();
    return std::to_string(info.dwMajorVersion) + "." + std::to_string(info.dwMinorVersion);
}

std::string GetOSDescription()
{
    return GetOSFamilyName() + " " + GetOSName() + " " + GetServicePack();
}

std::string GetOSFamilyName()
{
    return "Microsoft Windows";
}

void SleepMilliseconds(std::uint32_t milliseconds)
{
    Sleep(milliseconds);
}

std::int64_t GetPerformanceFrequency()
{
    LARGE_INTEGER frequency{};
    if (!QueryPerformanceFrequency(&frequency))
        return 0;
    return frequency.QuadPart;
}

} // namespace Vandrel::Utilities::Tools
