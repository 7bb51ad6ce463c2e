#pragma once
// The registry's keys and values in memory.

#include "../security/key_security.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vistra::win32::registry
{

// Windows' limits, in characters.
constexpr std::size_t keyNameLimit = 255;
constexpr std::size_t valueNameLimit = 16383;
constexpr std::size_t keyDepthLimit = 512;

struct Value
{
    std::string name; // "" is the key's default value
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
    // Text data of a Version 5.00 file that is not UTF-16 text: kept as the file's bytes.
    bool keptAsFileBytes = false;
};

struct Key
{
    std::string name;
    Key* parent = nullptr;                     // null for the root and for deleted keys
    std::vector<std::shared_ptr<Key>> subkeys; // sorted as Windows enumerates them: by upper-cased name
    std::vector<Value> values;                 // in the order they were written
    std::optional<KeySecurity> security;       // none: defaultKeySecurity()
    bool deleted = false;                      // open handles of a deleted key fail with ERROR_KEY_DELETED

    std::shared_ptr<Key> findSubkey(std::string_view subkeyName) const;
    std::shared_ptr<Key> addSubkey(std::string_view subkeyName); // the existing one when present
    std::shared_ptr<Key> removeSubkey(const Key& subkey);        // the removed key, or null
    const Value* findValue(std::string_view valueName) const;
    void setValue(Value value); // replaces in place, or appends
    bool removeValue(std::string_view valueName);
    const KeySecurity& effectiveSecurity() const;
};

// Case-insensitive comparison as the registry makes it (ASCII letters folded to upper case).
int compareNames(std::string_view first, std::string_view second);

// A name with its letters folded as compareNames folds them.
std::string upperCased(std::string_view text);

// Marks a key and everything below it deleted.
void markDeleted(Key& key);

// The path of a key below the root ("SYSTEM\CurrentControlSet"); empty for the root.
std::string pathOf(const Key& key);

} // namespace vistra::win32::registry
