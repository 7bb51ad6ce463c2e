#pragma once
// What an open registry key lists, read through the registry calls as a program reads it; a listing
// ends at the first call that fails.

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

namespace vistra::testing
{

inline std::vector<std::string> subkeyNames(HKEY key)
{
    std::vector<std::string> names;
    char name[256];
    DWORD length = sizeof(name);
    for (DWORD index = 0;
         RegEnumKeyExA(key, index, name, &length, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
         ++index, length = sizeof(name))
        names.emplace_back(name, length);
    return names;
}

// Each value's name and data, in the order they were written.
inline std::vector<std::pair<std::string, std::string>> valueList(HKEY key)
{
    std::vector<std::pair<std::string, std::string>> values;
    char name[256];
    DWORD nameLength = sizeof(name);
    BYTE data[256];
    DWORD dataLength = sizeof(data);
    for (DWORD index = 0;
         RegEnumValueA(key, index, name, &nameLength, nullptr, nullptr, data, &dataLength) == ERROR_SUCCESS;
         ++index, nameLength = sizeof(name), dataLength = sizeof(data))
        values.emplace_back(std::string(name, nameLength),
                            std::string(reinterpret_cast<const char*>(data), dataLength));
    return values;
}

} // namespace vistra::testing
