// Files and folders of drive C:, as the Windows file calls see them, inside the sandbox folder.
// Attributes kept: read-only (the owner's write permission) and directory. A file has the archive
// attribute, as Windows gives it to every file written since the last backup: the drive has no backups,
// so no file ever loses it.

#include "sandbox.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vistra::win32::sandbox
{
namespace
{

// A listing taken whole by FindFirstFileA and handed out one entry at a time by FindNextFileA.
struct Search
{
    std::vector<WIN32_FIND_DATAA> entries;
    // Starts at 1, because FindFirstFileA returns entry 0 itself.
    std::size_t next = 0;
};

// Guards both searches and nextSearch, which FindFirstFileA, FindNextFileA and FindClose share
// across threads.
std::mutex searchesMutex;
std::map<std::uintptr_t, Search> searches;
// Raised by four before each use, so every search handle is a distinct multiple of four.
std::uintptr_t nextSearch = 0x10000;

char upper(char character)
{
    return (character >= 'a' && character <= 'z') ? static_cast<char>(character - 'a' + 'A') : character;
}

// A '*' tries every split of the name, from 0 up to its whole length: "*.TXT" against "a.txt"
// fails with 0 skipped, then matches ".txt" after 1.
bool globMatches(std::string_view pattern, std::string_view name)
{
    if (pattern.empty())
        return name.empty();
    if (pattern[0] == '*')
    {
        for (std::size_t skip = 0; skip <= name.size(); ++skip)
            if (globMatches(pattern.substr(1), name.substr(skip)))
                return true;
        return false;
    }
    if (name.empty() || (pattern[0] != '?' && upper(pattern[0]) != upper(name[0])))
        return false;
    return globMatches(pattern.substr(1), name.substr(1));
}

// Windows' wildcards: * and ?, without regard to case; a trailing ".*" also matches a name without a dot.
bool wildcardMatches(std::string_view pattern, std::string_view name)
{
    // "*.*" against "README" has no dot in the name, so "*" alone is tried and matches.
    if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" &&
        name.find('.') == std::string_view::npos && globMatches(pattern.substr(0, pattern.size() - 2), name))
        return true;
    return globMatches(pattern, name);
}

DWORD attributesOf(const struct stat& info)
{
    // Anything that is not a folder gets the archive attribute, and either kind is read-only when
    // the owner's write bit is clear.
    DWORD attributes = S_ISDIR(info.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
    if ((info.st_mode & S_IWUSR) == 0)
        attributes |= FILE_ATTRIBUTE_READONLY;
    return attributes;
}

FILETIME fileTime(const timespec& time)
{
    // FILETIME counts 100-nanosecond ticks from 1601: tv_sec 0 gives 11644473600 × 10,000,000
    // ticks, split below into low and high 32 bits.
    constexpr unsigned long long secondsFrom1601To1970 = 11644473600ull;
    const unsigned long long ticks =
        (static_cast<unsigned long long>(time.tv_sec) + secondsFrom1601To1970) * 10000000ull +
        static_cast<unsigned long long>(time.tv_nsec) / 100ull;
    return {static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

bool findData(const struct stat& info, const std::string& name, WIN32_FIND_DATAA& data)
{
    // A name of MAX_PATH characters or more would not fit cFileName with its zero, and links are
    // never listed.
    if (name.size() >= MAX_PATH || S_ISLNK(info.st_mode))
        return false;
    data = WIN32_FIND_DATAA{};
    data.dwFileAttributes = attributesOf(info);
    data.ftCreationTime = fileTime(info.st_ctim);
    data.ftLastAccessTime = fileTime(info.st_atim);
    data.ftLastWriteTime = fileTime(info.st_mtim);
    // Folders keep size zero, as the fields were cleared above.
    if (!S_ISDIR(info.st_mode))
    {
        data.nFileSizeHigh = static_cast<DWORD>(static_cast<unsigned long long>(info.st_size) >> 32);
        data.nFileSizeLow = static_cast<DWORD>(info.st_size);
    }
    std::memcpy(data.cFileName, name.c_str(), name.size() + 1);
    return true;
}

// Entries of a folder in the order NTFS lists them: "." and ".." (except at the drive's root), then by
// upper-cased name. Host names that Windows cannot have are left out.
std::vector<WIN32_FIND_DATAA> listFolder(int folder, bool isDriveRoot, std::string_view pattern)
{
    std::vector<std::string> names;
    // The folder is reopened as "." so that closedir closes this copy and not the caller's
    // descriptor.
    const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (DIR* directory = listing < 0 ? nullptr : ::fdopendir(listing))
    {
        while (const dirent* item = ::readdir(directory))
            if (windowsCanName(item->d_name))
                names.emplace_back(item->d_name);
        ::closedir(directory);
    }
    else if (listing >= 0)
        ::close(listing);
    // Compares upper-cased unsigned bytes, so "apple" sorts before "Banana" even though 'B' < 'a'
    // as plain bytes.
    std::sort(names.begin(), names.end(),
              [](const std::string& first, const std::string& second)
              {
                  return std::lexicographical_compare(
                      first.begin(), first.end(), second.begin(), second.end(),
                      [](char a, char b) {
                          return static_cast<unsigned char>(upper(a)) < static_cast<unsigned char>(upper(b));
                      });
              });
    if (!isDriveRoot)
        names.insert(names.begin(), {".", ".."});

    std::vector<WIN32_FIND_DATAA> entries;
    for (const auto& name : names)
    {
        if (!wildcardMatches(pattern, name))
            continue;
        struct stat info
        {
        };
        // Both "." and ".." take the status of the listed folder itself.
        const bool found = name == "." || name == ".."
                               ? ::fstat(folder, &info) == 0
                               : ::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
        WIN32_FIND_DATAA data;
        // Entries whose status cannot be read, links and overlong names are skipped rather than
        // failing the search.
        if (found && findData(info, name, data))
            entries.push_back(data);
    }
    return entries;
}

bool fail(DWORD error)
{
    // Returning false lets the BOOL functions return FALSE and set the error in one statement.
    SetLastError(error);
    return false;
}

// Locates an existing file or folder and reads its status (of a link itself, not of what it points to);
// false with the last error set when it is not there.
bool locateExisting(LPCSTR path, Location& location, struct stat& info)
{
    DWORD error = locate(path, location);
    if (error == ERROR_SUCCESS && !location.exists)
        error = ERROR_FILE_NOT_FOUND;
    if (error != ERROR_SUCCESS)
        return fail(error);
    // The drive's root has an empty name, so its status comes from its own descriptor.
    const int status = location.isDriveRoot ? ::fstat(location.folder.get(), &info)
                                            : ::fstatat(location.folder.get(), location.name.c_str(), &info,
                                                        AT_SYMLINK_NOFOLLOW);
    if (status != 0)
        return fail(errorFromErrno(errno));
    if (S_ISLNK(info.st_mode))
        return fail(ERROR_ACCESS_DENIED);
    return true;
}

} // namespace
} // namespace vistra::win32::sandbox

using namespace vistra::win32::sandbox;

extern "C" UINT WINAPI GetWindowsDirectoryA(LPSTR buffer, UINT size)
{
    // The path reported is fixed and is only given once the drive's root is found.
    static constexpr char windowsFolder[] = "C:\\WINDOWS";
    std::string root;
    if (const DWORD error = driveRoot(root); error != ERROR_SUCCESS)
    {
        SetLastError(error);
        return 0;
    }
    if (buffer == nullptr || size < sizeof(windowsFolder))
        return sizeof(windowsFolder);
    std::memcpy(buffer, windowsFolder, sizeof(windowsFolder));
    return sizeof(windowsFolder) - 1;
}

extern "C" DWORD WINAPI GetFileAttributesA(LPCSTR fileName)
{
    Location location;
    struct stat info
    {
    };
    if (!locateExisting(fileName, location, info))
        return INVALID_FILE_ATTRIBUTES;
    return attributesOf(info);
}

extern "C" BOOL WINAPI SetFileAttributesA(LPCSTR fileName, DWORD attributes)
{
    Location location;
    struct stat info
    {
    };
    if (!locateExisting(fileName, location, info))
        return FALSE;
    // Read-only clears all three write bits and clearing it sets only the owner's: 0644 becomes
    // 0444, and 0444 becomes 0644.
    const mode_t mode = (attributes & FILE_ATTRIBUTE_READONLY)
                            ? (info.st_mode & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH))
                            : (info.st_mode | S_IWUSR);
    // Changed through a descriptor of the entry itself: a name swapped for a link meanwhile is not followed.
    const Descriptor entry(openLocated(location, O_PATH));
    struct stat opened
    {
    };
    if (!entry || ::fstat(entry.get(), &opened) != 0)
        return fail(errorFromErrno(errno));
    if (S_ISLNK(opened.st_mode))
        return fail(ERROR_ACCESS_DENIED);
    // An O_PATH descriptor cannot be passed to fchmod, so its /proc entry is used, which reaches
    // the opened entry itself; 07777 drops the file-type bits.
    if (::chmod(("/proc/self/fd/" + std::to_string(entry.get())).c_str(), mode & 07777) != 0)
        return fail(errorFromErrno(errno));
    return TRUE;
}

extern "C" BOOL WINAPI DeleteFileA(LPCSTR fileName)
{
    Location location;
    struct stat info
    {
    };
    if (!locateExisting(fileName, location, info))
        return FALSE;
    // Folders and read-only files cannot be deleted this way, and both get access denied.
    if (S_ISDIR(info.st_mode) || (info.st_mode & S_IWUSR) == 0)
        return fail(ERROR_ACCESS_DENIED);
    if (::unlinkat(location.folder.get(), location.name.c_str(), 0) != 0)
        return fail(errorFromErrno(errno));
    return TRUE;
}

extern "C" BOOL WINAPI RemoveDirectoryA(LPCSTR pathName)
{
    Location location;
    struct stat info
    {
    };
    if (!locateExisting(pathName, location, info))
        return FALSE;
    if (!S_ISDIR(info.st_mode))
        return fail(ERROR_DIRECTORY);
    // The drive's root and read-only folders are refused; a folder with entries fails in unlinkat
    // with ENOTEMPTY, reported as ERROR_DIR_NOT_EMPTY.
    if (location.isDriveRoot || (info.st_mode & S_IWUSR) == 0)
        return fail(ERROR_ACCESS_DENIED);
    if (::unlinkat(location.folder.get(), location.name.c_str(), AT_REMOVEDIR) != 0)
        return fail(errorFromErrno(errno));
    return TRUE;
}

extern "C" HANDLE WINAPI FindFirstFileA(LPCSTR fileName, LPWIN32_FIND_DATAA findData)
{
    if (fileName == nullptr || findData == nullptr)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    const std::string path = fileName;
    // "C:\DIR\*.txt" splits into folder "C:\DIR\" and pattern "*.txt"; a path without a separator
    // is searched for in C:\.
    const std::size_t separator = path.find_last_of("\\/");
    const std::string folderPath = separator == std::string::npos ? "C:\\" : path.substr(0, separator + 1);
    const std::string pattern = separator == std::string::npos ? path : path.substr(separator + 1);

    Location folder;
    DWORD error = locate(folderPath.c_str(), folder);
    const Descriptor listed(
        error == ERROR_SUCCESS && folder.exists ? openLocated(folder, O_RDONLY | O_DIRECTORY) : -1);
    if (error == ERROR_SUCCESS && !listed)
        error = ERROR_PATH_NOT_FOUND;
    Search search;
    if (error == ERROR_SUCCESS)
        search.entries = listFolder(listed.get(), folder.isDriveRoot, pattern);
    // A path ending in a separator leaves an empty pattern, which finds nothing, like a pattern
    // with no match.
    if (error == ERROR_SUCCESS && (pattern.empty() || search.entries.empty()))
        error = ERROR_FILE_NOT_FOUND;
    if (error != ERROR_SUCCESS)
    {
        SetLastError(error);
        return INVALID_HANDLE_VALUE;
    }
    *findData = search.entries[0];
    search.next = 1;
    // The lock is taken only to store the finished search, after the listing is built.
    std::lock_guard lock(searchesMutex);
    nextSearch += 4;
    searches.emplace(nextSearch, std::move(search));
    // The handle is the map key itself, which FindNextFileA and FindClose look up.
    return reinterpret_cast<HANDLE>(nextSearch);
}

extern "C" BOOL WINAPI FindNextFileA(HANDLE findFile, LPWIN32_FIND_DATAA findData)
{
    // Held across the copy, so FindClose cannot erase the search while an entry is read from it.
    std::lock_guard lock(searchesMutex);
    const auto found = searches.find(reinterpret_cast<std::uintptr_t>(findFile));
    if (found == searches.end() || findData == nullptr)
        return fail(ERROR_INVALID_HANDLE);
    Search& search = found->second;
    if (search.next >= search.entries.size())
        return fail(ERROR_NO_MORE_FILES);
    *findData = search.entries[search.next++];
    return TRUE;
}

extern "C" BOOL WINAPI FindClose(HANDLE findFile)
{
    std::lock_guard lock(searchesMutex);
    // An unknown handle, or one already closed, erases nothing and fails.
    if (searches.erase(reinterpret_cast<std::uintptr_t>(findFile)) == 0)
        return fail(ERROR_INVALID_HANDLE);
    return TRUE;
}
