// The C runtime's stream opening on Windows paths, inside the sandbox.

#include "sandbox.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <share.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// open flags for an fopen mode ("r", "w", "a", each with "+", "b" or "t"); -1 for another mode.
int openFlags(const char* mode)
{
    if (mode == nullptr)
        return -1;
    int flags = 0;
    switch (mode[0])
    {
    case 'r':
        flags = O_RDONLY;
        break;
    case 'w':
        flags = O_WRONLY | O_CREAT | O_TRUNC;
        break;
    case 'a':
        flags = O_WRONLY | O_CREAT | O_APPEND;
        break;
    default:
        return -1;
    }
    // A '+' turns either access mode into O_RDWR and keeps the create, truncate or append bits:
    // "w+b" gives O_RDWR | O_CREAT | O_TRUNC.
    for (const char* character = mode + 1; *character != '\0'; ++character)
        if (*character == '+')
            flags = (flags & ~(O_RDONLY | O_WRONLY)) | O_RDWR;
        else if (*character != 'b' && *character != 't')
            return -1;
    return flags;
}

} // namespace

// The share flag is ignored.
extern "C" FILE* _fsopen(const char* fileName, const char* mode, int /*shareFlag*/)
{
    using namespace vistra::win32::sandbox;
    const int flags = openFlags(mode);
    if (flags < 0)
    {
        errno = EINVAL;
        return nullptr;
    }
    Location location;
    const DWORD error = locate(fileName, location);
    // A missing file is refused unless the mode creates it ("w" or "a").
    if (error != ERROR_SUCCESS || (!location.exists && (flags & O_CREAT) == 0))
    {
        // Access denied maps to EACCES and every other locate failure to ENOENT.
        errno = error == ERROR_ACCESS_DENIED ? EACCES : ENOENT;
        return nullptr;
    }
    const int descriptor = openLocated(location, flags, 0666);
    if (descriptor < 0)
    {
        // ELOOP comes from O_NOFOLLOW when the entry is a symbolic link, and is reported as access
        // denied.
        if (errno == ELOOP)
            errno = EACCES;
        return nullptr;
    }
    struct stat info
    {
    };
    // A folder opens read-only without error, so it is caught here and refused with EACCES.
    if (::fstat(descriptor, &info) != 0 || S_ISDIR(info.st_mode))
    {
        ::close(descriptor);
        errno = EACCES;
        return nullptr;
    }
    // The 't' is dropped from the mode handed to fdopen, while "b" and "+" are kept.
    std::string streamMode;
    for (const char* character = mode; *character != '\0'; ++character)
        if (*character != 't')
            streamMode += *character;
    FILE* stream = ::fdopen(descriptor, streamMode.c_str());
    // When fdopen fails the stream never owned the descriptor, so it is closed here.
    if (stream == nullptr)
        ::close(descriptor);
    return stream;
}
