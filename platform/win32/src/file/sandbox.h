#pragma once
// Drive C: is one host folder, the sandbox: every Windows path maps into it, names are found without
// regard to case, and nothing outside it is ever reached (".." stops at the drive's root, symbolic
// links are refused).

#include <windows.h>

#include <string>

namespace vistra::win32::sandbox
{

// The host folder standing for C:\ (the bench's "root", or a private folder); ERROR_PATH_NOT_FOUND when
// the configured folder is missing.
DWORD driveRoot(std::string& folder);

struct Location
{
    std::string hostPath; // where the named file is, or would be created
    bool exists = false;
    bool isDriveRoot = false;
};

// Maps a Windows path ("C:\WINDOWS\INF\x.inf", "C:/x", "\x" and relative paths, which start at C:\).
// ERROR_SUCCESS also for a missing last name (exists false); ERROR_PATH_NOT_FOUND for a missing folder
// on the way or another drive; ERROR_INVALID_NAME for a name with characters Windows forbids;
// ERROR_BAD_PATHNAME for network and device paths; ERROR_ACCESS_DENIED for a symbolic link.
DWORD locate(const char* windowsPath, Location& location);

// A Windows error code for a host errno.
DWORD errorFromErrno(int error);

} // namespace vistra::win32::sandbox
