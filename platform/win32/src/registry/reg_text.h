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

// The lines of a change, for a record appended to a file of the given form (see formatRecord).
std::string formatKeyDeletion(const std::string& path, const RegFileForm& form);
std::string formatValueDeletion(const std::string& path, const std::string& valueName,
                                const RegFileForm& form);
std::string formatKeySecurity(const std::string& path, const KeySecurity& security, const RegFileForm& form);

// A record appended to a file: its mark, the line ";change <length> <check>" (the number of bytes of the
// record after the mark's line, and the CRC-32 of ";change <length>" in 8 hexadecimal digits), then the
// change's lines (no empty line among them) and an empty line. A record is complete once all the bytes
// its mark counts are written; one that its writer did not finish (the writer was killed, or its file grew
// no further) is a torn record. Only a line with a right check is a mark: anything else that starts with
// ";change" is a comment like any other.
std::string formatRecord(std::string_view changeLines, const RegFileForm& form);

// What must stand before a record appended to a file that ends in `fileEnd` (its last bytes) so that the
// record starts on a line of its own: nothing, or the line end the last line lacks.
std::string lineBreakBeforeRecord(std::string_view fileEnd, const RegFileForm& form);

// How many of a file's bytes, or of the bytes appended to it from the end of the part read before, hold
// complete text: all of them but a torn record at their end and a UTF-16 unit cut in two. Readers leave
// the rest out. Every record ends in an empty line and holds only record lines (key headers, key and
// value deletions, security lines): a record is torn when the last mark after the text's last empty line
// is followed by record lines only (the last one possibly cut short) and counts more bytes than follow its
// line, or is itself the last line, without its line end. A record as earlier versions wrote them
// (";change" alone on its line, no length) is torn only where its last line was cut short: the text ends,
// without a line end, in a key header without its "]", a value deletion without its "=-", or a security
// line (more of it than its ";"), and only record lines stand between it and the ";change" line. Any
// other text is complete, comments of any words included, whether or not its last line has its line end.
std::size_t completeLength(std::string_view bytes, bool utf16);
// The same for a whole file, whose byte-order mark tells its form.
std::size_t completeLength(std::string_view file);

// The number of lines a text of the given form holds.
unsigned countLines(std::string_view bytes, const RegFileForm& form);

} // namespace vistra::win32::registry
