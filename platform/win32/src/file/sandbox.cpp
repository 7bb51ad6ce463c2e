/*
 * Maps Windows paths into the host folder that stands for C:. driveRoot picks that folder, taken
 * from the bench setting or else created under the runtime directory, and splitPath reduces a path
 * to its names with "." and ".." resolved. locate then opens the root and walks each folder name
 * through findEntry's case-insensitive match with O_NOFOLLOW, refusing links, and leaves a
 * Location holding the last folder's descriptor and the entry's host name. openLocated opens that
 * entry relative to the descriptor, and errorFromErrno turns host failures into Windows codes.
 * Descriptor owns each open descriptor and closes it when it goes out of scope.
 */
#include "sandbox.h"

#include <bench/bench.h>
#include <bench/runtime_directory.h>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vistra::win32::sandbox
{
namespace
{

char upper(char character)
{
    return (character >= 'a' && character <= 'z') ? static_cast<char>(character - 'a' + 'A') : character;
}

// Only ASCII letters are folded, so names differing in other bytes never match.
bool equalIgnoringCase(const std::string& first, const std::string& second)
{
    if (first.size() != second.size())
        return false;
    for (std::size_t index = 0; index < first.size(); ++index)
        if (upper(first[index]) != upper(second[index]))
            return false;
    return true;
}

// The entry of a folder that a Windows name names: the exact name, else the first by byte order that
// differs only in case. Names Windows cannot have are never found.
bool findEntry(int folder, const std::string& name, std::string& entry)
{
    const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0)
        return false;
    DIR* directory = ::fdopendir(listing);
    if (directory == nullptr)
    {
        ::close(listing);
        return false;
    }
    bool found = false;
    while (const dirent* item = ::readdir(directory))
    {
        const std::string candidate = item->d_name;
        if (!windowsCanName(candidate))
            continue;
        // An exact match ends the scan at once and beats any case-only match.
        if (candidate == name)
        {
            entry = candidate;
            found = true;
            break;
        }
        // Seeking "readme.txt" among "ReadMe.txt" and "README.TXT" picks "README.TXT", since 'E'
        // sorts before 'e' by byte.
        if (equalIgnoringCase(candidate, name) && (!found || candidate < entry))
        {
            entry = candidate;
            found = true;
        }
    }
    ::closedir(directory);
    return found;
}

// The names of a Windows path below the drive's root, with "." and ".." resolved on them.
DWORD splitPath(std::string path, std::vector<std::string>& names)
{
    for (char& character : path)
        if (character == '/')
            character = '\\';
    if (path.empty())
        return ERROR_PATH_NOT_FOUND;
    // A leading double backslash, as in network and device paths, is refused.
    if (path.rfind("\\\\", 0) == 0)
        return ERROR_BAD_PATHNAME;
    // Only drive C, in either case, is accepted; "C:x" is read like "C:\x".
    if (path.size() >= 2 && path[1] == ':')
    {
        if (upper(path[0]) != 'C')
            return ERROR_PATH_NOT_FOUND;
        path.erase(0, 2);
    }
    std::size_t start = 0;
    // Running while start equals the size takes the last name; doubled separators give empty
    // names, which are skipped.
    while (start <= path.size())
    {
        const std::size_t end = std::min(path.find('\\', start), path.size());
        const std::string name = path.substr(start, end - start);
        start = end + 1;
        if (name.empty() || name == ".")
            continue;
        if (name == "..")
        {
            // ".." at the root is dropped, so "\..\x" gives just "x".
            if (!names.empty())
                names.pop_back();
            continue;
        }
        if (!windowsCanName(name))
            return ERROR_INVALID_NAME;
        names.push_back(name);
    }
    return ERROR_SUCCESS;
}

} // namespace

Descriptor::~Descriptor()
{
    if (value >= 0)
        ::close(value);
}

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept
{
    // Without this check a self-move would close the descriptor it then keeps.
    if (this != &other)
    {
        if (value >= 0)
            ::close(value);
        value = other.release();
    }
    return *this;
}

bool windowsCanName(std::string_view name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    for (char character : name)
        if (static_cast<unsigned char>(character) < 32 ||
            std::string_view("<>:\"/\\|?*").find(character) != std::string_view::npos)
            return false;
    return true;
}

DWORD driveRoot(std::string& folder)
{
    // A failure in the bench's lookups, shown as any std::exception, becomes ERROR_PATH_NOT_FOUND.
    try
    {
        folder = vistra::bench::windows().root;
        if (folder.empty())
        {
            folder = vistra::bench::runtimeDirectory() + "/drive-c";
            // A folder left by an earlier run gives EEXIST, which is accepted.
            if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
                return ERROR_PATH_NOT_FOUND;
        }
    }
    catch (const std::exception&)
    {
        return ERROR_PATH_NOT_FOUND;
    }
    // Trailing slashes are trimmed, but "/" itself is kept.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    struct stat info
    {
    };
    // lstat does not follow a link, so a root that is a symbolic link fails here as not a folder.
    if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return ERROR_PATH_NOT_FOUND;
    return ERROR_SUCCESS;
}

DWORD locate(const char* windowsPath, Location& location)
{
    if (windowsPath == nullptr)
        return ERROR_INVALID_PARAMETER;
    std::vector<std::string> names;
    if (const DWORD error = splitPath(windowsPath, names); error != ERROR_SUCCESS)
        return error;
    std::string root;
    if (const DWORD error = driveRoot(root); error != ERROR_SUCCESS)
        return error;
    Descriptor current(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!current)
        return errno == ELOOP ? ERROR_ACCESS_DENIED : ERROR_PATH_NOT_FOUND;
    if (names.empty())
    {
        // An empty list of names means the drive's root, which always exists.
        location = {std::move(current), "", true, true};
        return ERROR_SUCCESS;
    }

    // Every name but the last must be a folder, opened without following links.
    for (std::size_t index = 0; index + 1 < names.size(); ++index)
    {
        std::string entry;
        if (!findEntry(current.get(), names[index], entry))
            return ERROR_PATH_NOT_FOUND;
        Descriptor next(
            ::openat(current.get(), entry.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next)
        {
            const int error = errno;
            struct stat info
            {
            };
            // A link on the way is refused as access denied, whether openat reports ELOOP or the
            // entry proves to be a link.
            if (error == ELOOP || (::fstatat(current.get(), entry.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                                   S_ISLNK(info.st_mode)))
                return ERROR_ACCESS_DENIED;
            return error == ENOTDIR || error == ENOENT ? ERROR_PATH_NOT_FOUND : errorFromErrno(error);
        }
        current = std::move(next);
    }

    std::string entry;
    if (!findEntry(current.get(), names.back(), entry))
    {
        // A missing last name still succeeds, keeping the Windows name so that callers can create
        // it.
        location = {std::move(current), names.back(), false, false};
        return ERROR_SUCCESS;
    }
    struct stat info
    {
    };
    if (::fstatat(current.get(), entry.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return errorFromErrno(errno);
    if (S_ISLNK(info.st_mode))
        return ERROR_ACCESS_DENIED;
    location = {std::move(current), entry, true, false};
    return ERROR_SUCCESS;
}

int openLocated(const Location& location, int flags, mode_t mode)
{
    // The drive's root is opened as "." relative to its own descriptor.
    return ::openat(location.folder.get(), location.isDriveRoot ? "." : location.name.c_str(),
                    flags | O_NOFOLLOW | O_CLOEXEC, mode);
}

DWORD errorFromErrno(int error)
{
    switch (error)
    {
    case ENOENT:
        return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
        return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case ELOOP:
        return ERROR_ACCESS_DENIED;
    case ENOTEMPTY:
    // rmdir may report a folder with entries as EEXIST, so both map to ERROR_DIR_NOT_EMPTY.
    case EEXIST:
        return ERROR_DIR_NOT_EMPTY;
    case EBUSY:
        return ERROR_SHARING_VIOLATION;
    case ENAMETOOLONG:
        return ERROR_FILENAME_EXCED_RANGE;
    default:
        return ERROR_GEN_FAILURE;
    }
}

} // namespace vistra::win32::sandbox
