#pragma once
// The registry's keys and values in memory, and their .reg text forms: the registry editor's
// "Windows Registry Editor Version 5.00" (UTF-16LE with a byte-order mark, or 8-bit text) and REGEDIT4.

#include "../security/key_security.h"

#include <memory>
#include <optional>
#include <stdexcept>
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
    void removeSubkey(const Key& subkey);
    const Value* findValue(std::string_view valueName) const;
    void setValue(Value value); // replaces in place, or appends
    bool removeValue(std::string_view valueName);
    const KeySecurity& effectiveSecurity() const;
};

// Case-insensitive comparison as the registry makes it (ASCII letters folded to upper case).
int compareNames(std::string_view first, std::string_view second);

// Marks a key and everything below it deleted.
void markDeleted(Key& key);

// The path of a key below the root ("SYSTEM\CurrentControlSet"); empty for the root.
std::string pathOf(const Key& key);

// A .reg text that cannot be read; what() names the line and the problem.
class RegFileError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// How a file was written, so that it is written back the same way.
struct RegFileForm
{
    bool version5 = false; // "Windows Registry Editor Version 5.00", else "REGEDIT4"
    bool utf16 = false;    // UTF-16LE with a byte-order mark, else 8-bit text
    bool crlf = false;     // lines end in CR LF, else LF
};

// Reads a whole .reg file (the root stands for HKEY_LOCAL_MACHINE); an empty file is an empty registry.
// Deletions ("[-key]", "name"=-) take effect in the order they stand.
std::shared_ptr<Key> parseRegFile(std::string_view bytes, RegFileForm& form);

// Applies more of a file's text, continuing after `linesBefore` lines, to a registry read from its
// beginning; throws RegFileError and leaves the tree partly changed when the text cannot be read.
void applyRegText(Key& root, std::string_view bytes, const RegFileForm& form, unsigned linesBefore);

// Writes the whole registry in the given form, every key with its header, parents before children.
std::string formatRegFile(const Key& root, const RegFileForm& form);

// The text of records for appending to a file of the given form (no file header).
std::string formatKeyDeletion(const std::string& path, const RegFileForm& form);
std::string formatValueDeletion(const std::string& path, const std::string& valueName,
                                const RegFileForm& form);
std::string formatKeySecurity(const std::string& path, const KeySecurity& security, const RegFileForm& form);

// The number of lines a text of the given form holds.
unsigned countLines(std::string_view bytes, const RegFileForm& form);

} // namespace vistra::win32::registry
