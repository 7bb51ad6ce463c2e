#pragma once
// The Windows machine a test of the Windows build runs on (Windows itself, or Wine's prefix), with what
// the test puts on it: registry keys written through the registry calls from a RegistryImage, files and
// folders on drive C:. Everything the test made is removed again afterwards; what the machine had
// before stays. Its listings cover only what the test made, in the forms of TemporaryMachine's.

#include "registry_image.h"

#include <windows.h>

#include <sddl.h>
#include <shlwapi.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace vistra::testing
{

class WindowsMachine
{
public:
    WindowsMachine() = default;
    WindowsMachine(const WindowsMachine&) = delete;
    WindowsMachine& operator=(const WindowsMachine&) = delete;
    ~WindowsMachine()
    {
        for (auto key = createdKeys.rbegin(); key != createdKeys.rend(); ++key)
            removeKey(*key);
        for (auto path = createdPaths.rbegin(); path != createdPaths.rend(); ++path)
        {
            SetFileAttributesA(windowsPath(*path).c_str(), FILE_ATTRIBUTE_NORMAL);
            if (!DeleteFileA(windowsPath(*path).c_str()))
                RemoveDirectoryA(windowsPath(*path).c_str());
        }
    }

    // The machine's name for another process of the test, which join() makes that process's machine:
    // there is one, Windows itself.
    std::string name() const { return "windows"; }
    static void join(const std::string&) {}

    // Writes every key of the image below HKEY_LOCAL_MACHINE with its values, then the access lists of
    // its ";security: <SDDL>" lines (owner and DACL).
    void writeRegistry(const RegistryImage& image)
    {
        for (const auto& [path, lines] : image.entries())
        {
            HKEY key = nullptr;
            DWORD disposition = 0;
            if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                &key, &disposition) != ERROR_SUCCESS)
                throw std::runtime_error("cannot create " + path);
            if (disposition == REG_CREATED_NEW_KEY && !isBelowCreatedKey(path))
                createdKeys.push_back(path);
            for (const Value& value : parseValues(lines))
                RegSetValueExA(key, value.name.c_str(), 0, value.type, value.data.data(),
                               static_cast<DWORD>(value.data.size()));
            RegCloseKey(key);
        }
        for (const auto& [path, lines] : image.entries())
            if (const std::string sddl = securityOf(lines); !sddl.empty())
                setSecurity(path, sddl);
    }

    // The keys of the image and the values its lines name, as the registry now holds them: "[path]"
    // for a key that exists, a line "name"=type:bytes for each of those values it has.
    std::string registryListing(const RegistryImage& image) const
    {
        std::string listing;
        for (const auto& [path, lines] : image.entries())
        {
            HKEY key = nullptr;
            if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
                continue;
            listing += "[" + path + "]\n";
            for (const Value& named : parseValues(lines))
            {
                DWORD type = 0;
                DWORD size = 0;
                if (RegQueryValueExA(key, named.name.c_str(), nullptr, &type, nullptr, &size) !=
                    ERROR_SUCCESS)
                    continue;
                std::vector<BYTE> data(size);
                RegQueryValueExA(key, named.name.c_str(), nullptr, &type, data.data(), &size);
                data.resize(size);
                listing += line({named.name, type, data});
            }
            RegCloseKey(key);
        }
        return listing;
    }

    // What registryListing gives when the registry holds expected, for the keys and values of image.
    static std::string expectedListing(const RegistryImage& image, const RegistryImage& expected)
    {
        std::string listing;
        for (const auto& [path, lines] : image.entries())
        {
            const auto found = expected.entries().find(path);
            if (found == expected.entries().end())
                continue;
            listing += "[" + path + "]\n";
            const std::vector<Value> held = parseValues(found->second);
            for (const Value& named : parseValues(lines))
                for (const Value& value : held)
                    if (value.name == named.name)
                        listing += line(value);
        }
        return listing;
    }

    // A file of drive C:, named by its path below the drive with slashes ("WINDOWS/INF/oem5.inf").
    void addFile(const std::string& path, const std::string& content = "", bool readOnly = false)
    {
        addFolders(path.substr(0, path.rfind('/')));
        // Made read-only as it is made, so that it keeps the archive attribute of a file just written.
        HANDLE file = CreateFileA(windowsPath(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  readOnly ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            throw std::runtime_error("cannot create " + path);
        createdPaths.push_back(path);
        DWORD written = 0;
        WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
        CloseHandle(file);
        made.insert(path);
    }
    void addFolder(const std::string& path) { addFolders(path); }

    // What is left of the files and folders the test made and the folders above them, folders with a
    // trailing slash, sorted.
    std::vector<std::string> driveContents() const
    {
        std::vector<std::string> contents;
        for (const std::string& path : made)
        {
            const DWORD attributes = GetFileAttributesA(windowsPath(path).c_str());
            if (attributes != INVALID_FILE_ATTRIBUTES)
                contents.push_back(path + ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? "/" : ""));
        }
        std::sort(contents.begin(), contents.end());
        return contents;
    }

private:
    struct Value
    {
        std::string name;
        DWORD type = REG_NONE;
        std::vector<BYTE> data;
    };

    static std::string windowsPath(std::string path)
    {
        std::replace(path.begin(), path.end(), '/', '\\');
        return "C:\\" + path;
    }

    void addFolders(const std::string& path)
    {
        std::size_t end = 0;
        do
        {
            end = path.find('/', end + 1);
            const std::string folder = path.substr(0, end);
            made.insert(folder);
            if (CreateDirectoryA(windowsPath(folder).c_str(), nullptr))
                createdPaths.push_back(folder);
        } while (end != std::string::npos);
    }

    bool isBelowCreatedKey(const std::string& path) const
    {
        return std::any_of(createdKeys.begin(), createdKeys.end(),
                           [&](const std::string& key) {
                               return path.size() > key.size() &&
                                      path.compare(0, key.size() + 1, key + "\\") == 0;
                           });
    }

    // Opens the tree to the administrators, whose keys these are (an owner may always rewrite a key's
    // access list), and deletes it.
    static void removeKey(const std::string& path)
    {
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, WRITE_DAC, &key) == ERROR_SUCCESS)
        {
            PSECURITY_DESCRIPTOR open = nullptr;
            if (ConvertStringSecurityDescriptorToSecurityDescriptorA("D:(A;;KA;;;BA)", SDDL_REVISION_1, &open,
                                                                     nullptr))
            {
                RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, open);
                LocalFree(open);
            }
            RegCloseKey(key);
        }
        std::vector<std::string> subkeys;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS)
        {
            char name[256];
            for (DWORD index = 0, length = sizeof(name);
                 RegEnumKeyExA(key, index, name, &length, nullptr, nullptr, nullptr, nullptr) ==
                 ERROR_SUCCESS;
                 ++index, length = sizeof(name))
                subkeys.emplace_back(name, length);
            RegCloseKey(key);
        }
        for (const std::string& subkey : subkeys)
            removeKey(path + "\\" + subkey);
        SHDeleteKeyA(HKEY_LOCAL_MACHINE, path.c_str());
    }

    static std::string securityOf(const std::string& lines)
    {
        const std::string marker = ";security: ";
        const std::size_t start = lines.find(marker);
        if (start == std::string::npos)
            return "";
        const std::size_t end = lines.find('\n', start);
        return lines.substr(start + marker.size(), end - start - marker.size());
    }

    static void setSecurity(const std::string& path, const std::string& sddl)
    {
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl.c_str(), SDDL_REVISION_1, &descriptor,
                                                                  nullptr))
            throw std::runtime_error("cannot read " + sddl);
        HKEY key = nullptr;
        LONG result = RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, WRITE_DAC | WRITE_OWNER, &key);
        if (result == ERROR_SUCCESS)
        {
            result =
                RegSetKeySecurity(key, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, descriptor);
            RegCloseKey(key);
        }
        LocalFree(descriptor);
        if (result != ERROR_SUCCESS)
            throw std::runtime_error("cannot set " + sddl + " on " + path + ": " + std::to_string(result));
    }

    // The values of a key's lines in the registry editor's form: "name"="text", "name"=dword:<8 digits>,
    // "name"=hex:<bytes> and "name"=hex(<type>):<bytes>, a line ending in a backslash continued on the next;
    // @ for the name is the key's default value (named "").
    static std::vector<Value> parseValues(const std::string& lines)
    {
        std::vector<Value> values;
        std::size_t at = 0;
        while (at < lines.size())
        {
            if (lines[at] != '"' && lines.compare(at, 2, "@=") != 0)
            {
                at = lines.find('\n', at) + 1;
                continue;
            }
            Value value;
            if (lines[at] == '@')
                ++at;
            else
                value.name = quoted(lines, at);
            ++at; // '='
            if (lines[at] == '"')
            {
                const std::string text = quoted(lines, at);
                value.type = REG_SZ;
                value.data.assign(text.begin(), text.end());
                value.data.push_back(0);
            }
            else if (lines.compare(at, 6, "dword:") == 0)
            {
                const auto number =
                    static_cast<std::uint32_t>(std::stoul(lines.substr(at + 6, 8), nullptr, 16));
                value.type = REG_DWORD;
                for (int shift = 0; shift < 32; shift += 8)
                    value.data.push_back(static_cast<BYTE>(number >> shift));
                at += 14;
            }
            else
            {
                value.type = REG_BINARY;
                at += 3; // "hex"
                if (lines[at] == '(')
                {
                    const std::size_t close = lines.find(')', at);
                    value.type =
                        static_cast<DWORD>(std::stoul(lines.substr(at + 1, close - at - 1), nullptr, 16));
                    at = close + 1;
                }
                ++at; // ':'
                while (at < lines.size() && lines[at] != '\n')
                {
                    if (std::isxdigit(static_cast<unsigned char>(lines[at])))
                    {
                        value.data.push_back(static_cast<BYTE>(std::stoul(lines.substr(at, 2), nullptr, 16)));
                        at += 2;
                    }
                    else if (lines[at] == '\\')
                        at = lines.find('\n', at) + 1;
                    else
                        ++at;
                }
            }
            values.push_back(std::move(value));
            at = lines.find('\n', at) + 1;
        }
        return values;
    }

    // The text between the quotes at `at`, with \\ and \" taken for \ and "; `at` moves past the closing
    // quote.
    static std::string quoted(const std::string& lines, std::size_t& at)
    {
        std::string text;
        for (++at; lines[at] != '"'; ++at)
            text += lines[at] == '\\' ? lines[++at] : lines[at];
        ++at;
        return text;
    }

    static std::string line(const Value& value)
    {
        static const char digits[] = "0123456789abcdef";
        std::string text = "\"" + value.name + "\"=" + std::to_string(value.type) + ":";
        for (BYTE byte : value.data)
            text += std::string{digits[byte >> 4], digits[byte & 15], ','};
        return text + "\n";
    }

    std::vector<std::string> createdKeys;
    std::vector<std::string> createdPaths;
    std::set<std::string> made;
};

} // namespace vistra::testing
