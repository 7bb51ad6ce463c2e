/*
 * Returns the per-user folder for runtime files, creating it with owner-only permissions when
 * absent. It goes under XDG_RUNTIME_DIR when that is an absolute path, and otherwise falls back to
 * a /tmp folder named with the user id.
 */
#include "bench/runtime_directory.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace vistra::bench
{

std::string runtimeDirectory()
{
    const char* base = std::getenv("XDG_RUNTIME_DIR");
    const std::string path = (base != nullptr && *base == '/') ? std::string(base) + "/vistra"
                                                               : "/tmp/vistra-" + std::to_string(getuid());

    // An existing folder is accepted here, so the checks below vet whatever already sits at the
    // path.
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        throw std::runtime_error("cannot create runtime folder " + path + ": " + std::strerror(errno));

    struct stat info
    {
    };
    // lstat rather than stat, so a symbolic link is seen as a link and refused instead of
    // followed.
    if (lstat(path.c_str(), &info) != 0)
        throw std::runtime_error("cannot inspect runtime folder " + path + ": " + std::strerror(errno));
    if (S_ISLNK(info.st_mode) || !S_ISDIR(info.st_mode))
        throw std::runtime_error("runtime folder " + path + " is not a plain folder");
    if (info.st_uid != getuid())
        throw std::runtime_error("runtime folder " + path + " belongs to another user");
    // Any group or other permission bit is refused, e.g. a mode of 0750.
    if ((info.st_mode & 0077) != 0)
        throw std::runtime_error("runtime folder " + path + " is open to other users");
    return path;
}

} // namespace vistra::bench
