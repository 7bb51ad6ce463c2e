#pragma once
// A registry as a test describes it: keys with the lines below their headers, kept in the order the
// registry file lists them (parents first, names compared without regard to case).

#include <cctype>
#include <map>
#include <string>
#include <vector>

namespace vistra::testing
{

struct KeyOrder
{
    static std::vector<std::string> names(const std::string& path)
    {
        std::vector<std::string> result(1);
        for (char character : path)
            if (character == '\\')
                result.emplace_back();
            else
                result.back() += static_cast<char>(std::toupper(static_cast<unsigned char>(character)));
        return result;
    }
    bool operator()(const std::string& first, const std::string& second) const
    {
        return names(first) < names(second);
    }
};

class RegistryImage
{
public:
    // A key below HKEY_LOCAL_MACHINE with its lines (security and values, each ending in "\n").
    RegistryImage& key(const std::string& path, const std::string& lines = "")
    {
        for (std::size_t end = path.find('\\'); end != std::string::npos; end = path.find('\\', end + 1))
            keys.emplace(path.substr(0, end), "");
        keys[path] = lines;
        return *this;
    }

    // Removes a key with everything below it.
    RegistryImage& remove(const std::string& path)
    {
        for (auto key = keys.begin(); key != keys.end();)
            key = key->first == path || key->first.rfind(path + "\\", 0) == 0 ? keys.erase(key)
                                                                              : std::next(key);
        return *this;
    }

    std::string text() const
    {
        std::string text = "REGEDIT4\n\n";
        for (const auto& [path, lines] : keys)
            text += "[HKEY_LOCAL_MACHINE\\" + path + "]\n" + lines + "\n";
        return text;
    }

    // Each key's path and lines, parents first.
    const std::map<std::string, std::string, KeyOrder>& entries() const { return keys; }

private:
    std::map<std::string, std::string, KeyOrder> keys;
};

} // namespace vistra::testing
