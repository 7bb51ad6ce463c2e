#include "sandbox.h"

#include <bench/bench.h>
#include <bench/runtime_directory.h>

#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>
#include <vector>

namespace vistra::win32::sandbox
{
namespace
{

char upper(char character)
{
    return (character >= 'a' && character <= 'z') ? static_cast<char>(character - 'a' + 'A') : character;
}

bool equalIgnoringCase(const std::string& first, const std::string& second)
{
    if (first.size() != second.size())
        return false;
    for (std::size_t index = 0; index < first.size(); ++index)
        if (upper(first[index]) != upper(second[index]))
            return false;
    return true;
}

// The entry of a host folder that a Windows name names: the exact name, else the first by byte order
// that differs only in case.
bool findEntry(const std::string& folder, const std::string& name, std::string& entry)
{
    DIR* directory = opendir(folder.c_str());
    if (directory == nullptr)
        return false;
    bool found = false;
    while (const dirent* item = readdir(directory))
    {
        const std::string candidate = item->d_name;
        if (candidate == name)
        {
            entry = candidate;
            found = true;
            break;
        }
        if (equalIgnoringCase(candidate, name) && (!found || candidate < entry))
        {
            entry = candidate;
            found = true;
        }
    }
    closedir(directory);
    return found;
}

bool validName(const std::string& name)
{
    for (char character : name)
        if (static_cast<unsigned char>(character) < 32 ||
            std::string_view("<>:\"|?*").find(character) != std::string_view::npos)
            return false;
    return true;
}

} // namespace

DWORD driveRoot(std::string& folder)
{
    try
    {
        folder = vistra::bench::current().windows.root;
        if (folder.empty())
        {
            folder = vistra::bench::runtimeDirectory() + "/drive-c";
            if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
                return ERROR_PATH_NOT_FOUND;
        }
    }
    catch (const std::exception&)
    {
        return ERROR_PATH_NOT_FOUND;
    }
    struct stat info
    {
    };
    if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return ERROR_PATH_NOT_FOUND;
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return ERROR_SUCCESS;
}

DWORD locate(const char* windowsPath, Location& location)
{
    if (windowsPath == nullptr)
        return ERROR_INVALID_PARAMETER;
    std::string root;
    if (const DWORD error = driveRoot(root); error != ERROR_SUCCESS)
        return error;
    std::string path = windowsPath;
    for (char& character : path)
        if (character == '/')
            character = '\\';
    if (path.empty())
        return ERROR_PATH_NOT_FOUND;
    if (path.rfind("\\\\", 0) == 0)
        return ERROR_BAD_PATHNAME;
    if (path.size() >= 2 && path[1] == ':')
    {
        if (upper(path[0]) != 'C')
            return ERROR_PATH_NOT_FOUND;
        path.erase(0, 2);
    }

    std::vector<std::string> names;
    std::size_t start = 0;
    while (start <= path.size())
    {
        const std::size_t end = std::min(path.find('\\', start), path.size());
        const std::string name = path.substr(start, end - start);
        start = end + 1;
        if (name.empty() || name == ".")
            continue;
        if (name == "..")
        {
            if (!names.empty())
                names.pop_back();
            continue;
        }
        if (!validName(name))
            return ERROR_INVALID_NAME;
        names.push_back(name);
    }

    std::string current = root;
    for (std::size_t index = 0; index < names.size(); ++index)
    {
        const bool last = index + 1 == names.size();
        std::string entry;
        if (!findEntry(current, names[index], entry))
        {
            if (!last)
                return ERROR_PATH_NOT_FOUND;
            location = {current + "/" + names[index], false, false};
            return ERROR_SUCCESS;
        }
        current += "/" + entry;
        struct stat info
        {
        };
        if (lstat(current.c_str(), &info) != 0)
            return errorFromErrno(errno);
        if (S_ISLNK(info.st_mode))
            return ERROR_ACCESS_DENIED;
        if (!last && !S_ISDIR(info.st_mode))
            return ERROR_PATH_NOT_FOUND;
    }
    location = {current, true, names.empty()};
    return ERROR_SUCCESS;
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
        return ERROR_ACCESS_DENIED;
    case ENOTEMPTY:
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
