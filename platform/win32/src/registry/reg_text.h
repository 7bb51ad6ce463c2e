#pragma once
// The .reg text forms of the registry: the registry editor's "Windows Registry Editor Version 5.00"
// (UTF-16LE with a byte-order mark, or 8-bit text) and REGEDIT4.

#include "key_tree.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vistra::win32::registry
{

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

// What must stand before a record appended to a file that ends in `fileEnd` (its last bytes) so that the
// record starts on a line of its own: nothing, or the line end the last line lacks.
std::string lineBreakBeforeRecord(std::string_view fileEnd, const RegFileForm& form);

// The number of lines a text of the given form holds.
unsigned countLines(std::string_view bytes, const RegFileForm& form);

} // namespace vistra::win32::registry
