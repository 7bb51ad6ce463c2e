// The C runtime's stream opening on Windows paths, inside the sandbox.

#include "sandbox.h"

#include <cerrno>
#include <share.h>

extern "C" FILE* _fsopen(const char* fileName, const char* mode, int /*shareFlag*/)
{
    using namespace vistra::win32::sandbox;
    Location location;
    const DWORD error = locate(fileName, location);
    if (error != ERROR_SUCCESS || (!location.exists && mode != nullptr && mode[0] == 'r'))
    {
        errno = error == ERROR_ACCESS_DENIED ? EACCES : ENOENT;
        return nullptr;
    }
    std::string hostMode;
    for (const char* character = mode; character != nullptr && *character != '\0'; ++character)
        if (*character != 't')
            hostMode += *character;
    return std::fopen(location.hostPath.c_str(), hostMode.c_str());
}
