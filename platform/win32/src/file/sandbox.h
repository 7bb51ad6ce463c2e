#pragma once
// Drive C: is one host folder, the sandbox: every Windows path maps into it, names are found without
// regard to case, and nothing outside it is ever reached. A path is resolved by walking from a
// descriptor of the drive's root, one folder at a time, never following a symbolic link, and the last
// name is acted on relative to its folder's descriptor: a folder swapped for a link in the middle of a
// call is refused, not followed. ".." is resolved on the Windows path's names alone (it stops at the
// drive's root), and host names that Windows cannot have are neither listed nor reachable.

#include <windows.h>

#include <string>

namespace vistra::win32::sandbox
{

// A descriptor closed with its owner.
class Descriptor
{
public:
    Descriptor() = default;
    explicit Descriptor(int descriptor) : value(descriptor) {}
    ~Descriptor();
    Descriptor(Descriptor&& other) noexcept : value(other.release()) {}
    Descriptor& operator=(Descriptor&& other) noexcept;
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return value; }
    int release()
    {
        const int held = value;
        value = -1;
        return held;
    }
    explicit operator bool() const { return value >= 0; }

private:
    int value = -1;
};

// The host folder standing for C:\ (the bench's "root", or a private folder); ERROR_PATH_NOT_FOUND when
// the configured folder is missing.
DWORD driveRoot(std::string& folder);

struct Location
{
    Descriptor folder; // the folder holding the named entry; for the drive's root, the root itself
    std::string name;  // the entry's host name in that folder (or the Windows name when it does not exist);
                       // empty for the drive's root
    bool exists = false;
    bool isDriveRoot = false;
};

// Maps a Windows path ("C:\WINDOWS\INF\x.inf", "C:/x", "\x" and relative paths, which start at C:\).
// ERROR_SUCCESS also for a missing last name (exists false); ERROR_PATH_NOT_FOUND for a missing folder
// on the way or another drive; ERROR_INVALID_NAME for a name with characters Windows forbids;
// ERROR_BAD_PATHNAME for network and device paths; ERROR_ACCESS_DENIED for a symbolic link on the way
// or a root folder that is one.
DWORD locate(const char* windowsPath, Location& location);

// Opens the located entry itself (openat flags; O_NOFOLLOW is always added); -1 with errno on failure.
int openLocated(const Location& location, int flags, mode_t mode = 0);

// Whether a host name is one Windows can have (no \ / : * ? " < > | or control characters, not . or ..).
bool windowsCanName(std::string_view name);

// A Windows error code for a host errno.
DWORD errorFromErrno(int error);

} // namespace vistra::win32::sandbox
