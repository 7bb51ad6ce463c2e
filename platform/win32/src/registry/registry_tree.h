#pragma once
// The registry's keys and values in memory, and their .reg text form (REGEDIT4).

#include "../security/key_security.h"

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vistra::win32::registry
{

struct Value
{
    std::string name; // "" is the key's default value
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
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
    void removeSubkey(const Key& subkey);
    const Value* findValue(std::string_view valueName) const;
    void setValue(Value value); // replaces in place, or appends
    const KeySecurity& effectiveSecurity() const;
};

// Case-insensitive comparison as the registry makes it (ASCII letters folded to upper case).
int compareNames(std::string_view first, std::string_view second);

// Marks a key and everything below it deleted.
void markDeleted(Key& key);

// A .reg text that cannot be read; what() names the line and the problem.
class RegFileError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Reads REGEDIT4 text (the root stands for HKEY_LOCAL_MACHINE); an empty text is an empty registry.
std::shared_ptr<Key> parseRegFile(std::string_view text);

// Writes the whole registry as REGEDIT4 text, every key with its header, parents before children.
std::string formatRegFile(const Key& root);

} // namespace vistra::win32::registry
