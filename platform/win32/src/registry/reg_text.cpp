/*
 * Reads and writes .reg text for a key tree below HKEY_LOCAL_MACHINE, and frames appended changes
 * as marked records so that a torn tail can be found. parseRegFile detects the UTF-16 mark and the
 * line ending, decodes the file to UTF-8, and drives a Parser through the header and then the
 * body. applyRegText feeds more text through a Parser into an existing tree. formatRegFile writes
 * a whole tree, and the formatKey… and formatValueDeletion functions build change text for
 * formatRecord to wrap with a ";change" mark. completeLength tells how much of a file is whole.
 * Text values are held as UTF-8 in memory and written as UTF-16 hex in Version 5.00 files.
 */
#include "reg_text.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>
#include <unordered_map>

namespace vistra::win32::registry
{
namespace
{

constexpr std::string_view rootName = "HKEY_LOCAL_MACHINE";
constexpr std::string_view securityComment = ";security: ";
constexpr std::string_view recordMark = ";change";
constexpr std::string_view utf16Mark = "\xFF\xFE";
constexpr std::string_view version5Header = "Windows Registry Editor Version 5.00";
constexpr std::string_view version4Header = "REGEDIT4";
// Once a hex line reaches this many characters after a comma, it is continued with a backslash,
// and the next line starts with two spaces.
constexpr std::size_t hexLineWidth = 76;

// UTF-16LE bytes as UTF-8; false for an odd length or a lone surrogate.
bool utf16ToUtf8(std::string_view bytes, std::string& text)
{
    // Each UTF-16 unit takes two bytes, so an odd count cannot be decoded.
    if (bytes.size() % 2 != 0)
        return false;
    text.clear();
    text.reserve(bytes.size() / 2);
    for (std::size_t at = 0; at < bytes.size(); at += 2)
    {
        char32_t unit =
            static_cast<unsigned char>(bytes[at]) | (static_cast<unsigned char>(bytes[at + 1]) << 8);
        // A low surrogate can only follow a high one; met first, it fails.
        if (unit >= 0xDC00 && unit <= 0xDFFF)
            return false;
        if (unit >= 0xD800 && unit <= 0xDBFF)
        {
            // A high surrogate needs four bytes from `at`; with fewer left, at + 3 reaches the
            // size and decoding fails.
            if (at + 3 >= bytes.size())
                return false;
            const char32_t low =
                static_cast<unsigned char>(bytes[at + 2]) | (static_cast<unsigned char>(bytes[at + 3]) << 8);
            if (low < 0xDC00 || low > 0xDFFF)
                return false;
            // The pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
            // Skips the low unit; the loop step skips the high one.
            at += 2;
        }
        // Encodes into one, two, three or four UTF-8 bytes by range; 0x1F600 takes the four-byte
        // branch.
        if (unit < 0x80)
            text += static_cast<char>(unit);
        else if (unit < 0x800)
        {
            text += static_cast<char>(0xC0 | (unit >> 6));
            text += static_cast<char>(0x80 | (unit & 0x3F));
        }
        else if (unit < 0x10000)
        {
            text += static_cast<char>(0xE0 | (unit >> 12));
            text += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
            text += static_cast<char>(0x80 | (unit & 0x3F));
        }
        else
        {
            text += static_cast<char>(0xF0 | (unit >> 18));
            text += static_cast<char>(0x80 | ((unit >> 12) & 0x3F));
            text += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
            text += static_cast<char>(0x80 | (unit & 0x3F));
        }
    }
    return true;
}

void appendUnit(std::string& bytes, char32_t unit)
{
    // Low byte first: the bytes are little-endian.
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
}

// UTF-8 text as UTF-16LE bytes; a byte that starts no valid sequence stands for itself (Latin-1).
std::string utf8ToUtf16(std::string_view text)
{
    std::string bytes;
    bytes.reserve(text.size() * 2);
    for (std::size_t at = 0; at < text.size();)
    {
        const auto lead = static_cast<unsigned char>(text[at]);
        // Takes the length from the lead byte's top bits: 110xxxxx gives 2, 1110xxxx gives 3,
        // 11110xxx gives 4. A continuation byte or 0xF8 and above gives 0.
        const std::size_t length = lead < 0x80         ? 1
                                   : (lead >> 5) == 6  ? 2
                                   : (lead >> 4) == 14 ? 3
                                   : (lead >> 3) == 30 ? 4
                                                       : 0;
        // A sequence that would run past the end of the text counts as invalid.
        bool valid = length != 0 && at + length <= text.size();
        char32_t code = length == 1   ? lead
                        : length == 2 ? lead & 0x1F
                        : length == 3 ? lead & 0x0F
                                      : lead & 0x07;
        for (std::size_t next = 1; valid && next < length; ++next)
        {
            const auto byte = static_cast<unsigned char>(text[at + next]);
            valid = (byte & 0xC0) == 0x80;
            code = (code << 6) | (byte & 0x3F);
        }
        if (!valid)
        {
            // An invalid lead becomes one unit of its own value: a stray 0xE9 becomes U+00E9. The
            // byte after it is then read as a fresh lead.
            appendUnit(bytes, lead);
            ++at;
            continue;
        }
        if (code >= 0x10000)
        {
            // Code points beyond 0xFFFF become a surrogate pair: 0x1F600 gives D83D, then DE00.
            appendUnit(bytes, 0xD800 + ((code - 0x10000) >> 10));
            appendUnit(bytes, 0xDC00 + ((code - 0x10000) & 0x3FF));
        }
        else
            appendUnit(bytes, code);
        at += length;
    }
    return bytes;
}

// The length of a name as Windows counts it: UTF-16 units of a Version 5.00 file's text, else bytes.
std::size_t nameLength(std::string_view name, bool unicode)
{
    // In a file that is not UTF-16, Windows counts bytes.
    if (!unicode)
        return name.size();
    std::size_t units = 0;
    for (const char character : name)
    {
        const auto byte = static_cast<unsigned char>(character);
        // Counts each byte that is not a continuation byte (one per code point), plus one more for
        // each four-byte lead, which needs a surrogate pair. So "é" counts 1 and a four-byte
        // character counts 2.
        units += (byte & 0xC0) != 0x80 ? 1 : 0;
        units += byte >= 0xF0 ? 1 : 0;
    }
    return units;
}

bool isTextType(DWORD type)
{
    return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

std::string hexByte(BYTE byte)
{
    constexpr char digits[] = "0123456789abcdef";
    // Lower-case digits, as formatValue's other hex output.
    return {digits[byte >> 4], digits[byte & 0xF]};
}

std::string quoted(std::string_view text)
{
    // Escapes only backslash and quote, the two escapes readQuoted accepts, so the text reads back
    // unchanged.
    std::string result = "\"";
    for (char character : text)
    {
        if (character == '\\' || character == '"')
            result += '\\';
        result += character;
    }
    return result + "\"";
}

bool isPlainString(const Value& value)
{
    // Only a REG_SZ ending in one NUL, with no NUL, CR or LF before it, can be written as "text".
    // The reader is line-based, and parseValue adds the final NUL back.
    if (value.type != REG_SZ || value.keptAsFileBytes || value.data.empty() || value.data.back() != 0)
        return false;
    return std::none_of(value.data.begin(), value.data.end() - 1,
                        [](BYTE byte) { return byte == 0 || byte == '\n' || byte == '\r'; });
}

std::string formatValue(const Value& value, const RegFileForm& form, const std::string& newline)
{
    // The default value (empty name) is written as @.
    const std::string name = value.name.empty() ? "@" : quoted(value.name);
    if (isPlainString(value))
        return name + "=" +
               quoted(std::string_view(reinterpret_cast<const char*>(value.data.data()),
                                       value.data.size() - 1)) +
               newline;
    // Only four-byte data becomes dword:. The number is copied in the machine's byte order, as
    // parseValue copies it back; a value of 10 gives "dword:0000000a". Other sizes fall through to
    // hex(4).
    if (value.type == REG_DWORD && value.data.size() == 4)
    {
        DWORD number = 0;
        std::memcpy(&number, value.data.data(), 4);
        char digits[9];
        std::snprintf(digits, sizeof(digits), "%08x", static_cast<unsigned>(number));
        return name + "=dword:" + digits + newline;
    }
    std::string line = name + "=hex";
    // Types other than REG_BINARY carry their number in hex: type 2 is written hex(2), and type 11
    // is written hex(b).
    if (value.type != REG_BINARY)
    {
        char digits[9];
        const auto end = std::to_chars(digits, digits + sizeof(digits), value.type, 16).ptr;
        line += "(" + std::string(digits, end) + ")";
    }
    line += ":";
    std::string converted;
    std::string_view bytes(reinterpret_cast<const char*>(value.data.data()), value.data.size());
    // In Version 5.00 files, text types are UTF-16 in the hex data. Values marked keptAsFileBytes
    // were not valid UTF-16 when read, so they are written back byte for byte.
    if (form.version5 && isTextType(value.type) && !value.keptAsFileBytes)
    {
        converted = utf8ToUtf16(bytes);
        bytes = converted;
    }
    std::string text;
    // A comma follows every byte but the last, and only after a comma is the line broken, so no
    // break splits a byte. Empty data gives "=hex:" and nothing more, which parseHex reads back as
    // empty.
    for (std::size_t index = 0; index < bytes.size(); ++index)
    {
        line += hexByte(static_cast<BYTE>(bytes[index]));
        if (index + 1 < bytes.size())
        {
            line += ",";
            if (line.size() >= hexLineWidth)
            {
                text += line + "\\" + newline;
                line = "  ";
            }
        }
    }
    return text + line + newline;
}

std::string newlineOf(const RegFileForm& form)
{
    return form.crlf ? "\r\n" : "\n";
}

// Text in the file's encoding.
std::string encoded(const std::string& text, const RegFileForm& form)
{
    // Encodes without the byte-order mark; only formatRegFile puts the mark in front.
    return form.utf16 ? utf8ToUtf16(text) : text;
}

// A file's text as UTF-8 lines' source; `bom` tells whether a byte-order mark leads.
bool decode(std::string_view bytes, bool utf16, std::string& text)
{
    // Text that is not UTF-16 is taken as it is, unchecked. UTF-16 text fails on an odd length or
    // a lone surrogate.
    if (!utf16)
    {
        text.assign(bytes);
        return true;
    }
    return utf16ToUtf8(bytes, text);
}

struct ChildIndexKey
{
    const Key* parent;
    std::string upperName;
    bool operator==(const ChildIndexKey&) const = default;
};

struct ChildIndexHash
{
    std::size_t operator()(const ChildIndexKey& key) const
    {
        // Mixes both parts, so that equal names under different parents usually hash apart.
        return std::hash<std::string>()(key.upperName) ^ (std::hash<const void*>()(key.parent) * 31);
    }
};

// Splits a UTF-8 text into lines one at a time. position and lineNumber persist across calls, so
// parseHex can pull continuation lines and every error names the line last read. lineNumber starts
// at linesBefore, so text appended to a file is numbered as part of the whole file.
class Parser
{
public:
    // A whole file (`bulk`: keys are appended unsorted and found through an index, then sorted once), or
    // more text for a tree read before.
    Parser(std::string_view source, bool unicodeText, bool bulkLoad, unsigned linesBefore)
        : text(source), unicode(unicodeText), bulk(bulkLoad), lineNumber(linesBefore)
    {
    }

    // Reads the header line (a whole file only) and tells which one it was.
    bool readHeader()
    {
        std::string line;
        // Blank lines before the header are skipped; any other first line fails. A text of blank
        // lines alone returns false, that is, Version 4.
        while (nextLine(line))
        {
            if (line.empty())
                continue;
            if (line == version5Header)
                return true;
            if (line == version4Header)
                return false;
            fail("the file does not begin with REGEDIT4 or \"Windows Registry Editor Version 5.00\"");
        }
        return false;
    }

    void parse(Key& root, bool version5)
    {
        // Recorded for parseHex, which converts text data only in Version 5.00 files.
        fileIsVersion5 = version5;
        std::string line;
        // Null before the first header and after a deletion header.
        Key* current = nullptr;
        bool inDeletedKey = false;
        while (nextLine(line))
        {
            if (line.empty())
                continue;
            // Security lines also start with ';', so they must be tested before the comment test.
            // ";change" record marks fall to that test and are skipped.
            if (line.rfind(securityComment, 0) == 0)
            {
                if (current == nullptr)
                    fail("a security line outside a key");
                current->security = fromSddl(std::string_view(line).substr(securityComment.size()));
                if (!current->security)
                    fail("unreadable security descriptor");
                // A security equal to the default is stored as none, so formatRegFile writes no
                // security line for it.
                if (*current->security == defaultKeySecurity())
                    current->security.reset();
            }
            else if (line[0] == ';')
                continue;
            else if (line[0] == '[')
            {
                // "[-" opens a key deletion; the key is removed at once, and values after it are
                // dropped.
                inDeletedKey = line.size() > 1 && line[1] == '-';
                // The comma expression lets both arms yield Key*.
                current = inDeletedKey ? (deleteKey(root, line), nullptr) : &openKey(root, line);
            }
            else if (line[0] == '"' || line[0] == '@')
            {
                // Values are accepted after a deletion header but not before any header.
                if (current == nullptr && !inDeletedKey)
                    fail("a value outside a key");
                Value value;
                // Parsed before the null test, so a dropped value must still be well-formed, and
                // its hex continuation lines are consumed rather than read as lines of their own.
                const bool deletion = parseValue(line, value);
                if (current == nullptr)
                    continue; // values of a deleted key are ignored, as the registry editor does
                if (deletion)
                    current->removeValue(value.name);
                else
                    current->setValue(std::move(value));
            }
            else
                fail("neither a key, a value nor a comment");
        }
        // In bulk mode, subkeys were appended in file order; this one pass sorts them for
        // findSubkey and enumeration.
        if (bulk)
            sortAll(root);
    }

private:
    [[noreturn]] void fail(const std::string& problem) const
    {
        // lineNumber is the line last read, so a failure inside hex data names the continuation
        // line.
        throw RegFileError("line " + std::to_string(lineNumber) + ": " + problem);
    }

    bool nextLine(std::string& line)
    {
        if (position >= text.size())
            return false;
        // Splits on LF and drops one CR before it. A text ending in LF gives no empty last line,
        // because position then passes the end.
        std::size_t end = text.find('\n', position);
        if (end == std::string_view::npos)
            end = text.size();
        line.assign(text.substr(position, end - position));
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        position = end + 1;
        ++lineNumber;
        return true;
    }

    // The names of a key header's path below HKEY_LOCAL_MACHINE, checked against Windows' limits.
    std::vector<std::string_view> headerPath(std::string_view line, bool deletion)
    {
        // Trailing spaces and tabs after ']' are allowed.
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t'))
            line.remove_suffix(1);
        if (line.size() < 2 || line.back() != ']')
            fail("a key header must end with ]");
        // Cuts "[" or "[-" and the closing "]".
        std::string_view path = line.substr(deletion ? 2 : 1, line.size() - (deletion ? 3 : 2));
        // Compares the root name case-insensitively, and it must stand whole:
        // "[HKEY_LOCAL_MACHINEX]" fails because no backslash follows the root name.
        if (compareNames(path.substr(0, rootName.size()), rootName) != 0 ||
            (path.size() > rootName.size() && path[rootName.size()] != '\\'))
            fail("only keys of HKEY_LOCAL_MACHINE are kept");
        // min covers a bare "[HKEY_LOCAL_MACHINE]": the path becomes empty and fails below.
        path.remove_prefix(std::min(path.size(), rootName.size() + 1));
        std::vector<std::string_view> names;
        while (!path.empty())
        {
            // When no backslash is left, find gives npos, and min turns it into the whole rest.
            const std::size_t end = std::min(path.find('\\'), path.size());
            const std::string_view name = path.substr(0, end);
            if (name.empty())
                fail("a key path with an empty name");
            if (name.find('\0') != std::string_view::npos)
                fail("a key name holding a NUL character");
            // In a UTF-16 file the limit counts UTF-16 units, as nameLength does.
            if (nameLength(name, unicode) > keyNameLimit)
                fail("a key name longer than " + std::to_string(keyNameLimit) + " characters");
            names.push_back(name);
            if (names.size() > keyDepthLimit)
                fail("a key more than " + std::to_string(keyDepthLimit) + " levels deep");
            // A trailing backslash ends the loop cleanly; a doubled one gives an empty name and
            // fails.
            path.remove_prefix(std::min(path.size(), end + 1));
        }
        if (names.empty())
            fail(deletion ? "HKEY_LOCAL_MACHINE itself cannot be deleted"
                          : "HKEY_LOCAL_MACHINE itself holds no values");
        return names;
    }

    Key* findChild(Key& parent, std::string_view name)
    {
        // Outside bulk mode, subkeys are kept sorted, so a binary search finds a child.
        if (!bulk)
            return parent.findSubkey(name).get();
        const auto found = index.find({&parent, upperCased(name)});
        return found == index.end() ? nullptr : found->second;
    }

    Key& openKey(Key& root, std::string_view line)
    {
        Key* key = &root;
        for (const std::string_view name : headerPath(line, false))
        {
            Key* child = findChild(*key, name);
            // Outside bulk mode, the new key is inserted in sorted order. In bulk mode it is
            // appended and indexed, and sortAll orders it at the end.
            if (child == nullptr && !bulk)
                child = key->addSubkey(name).get();
            else if (child == nullptr)
            {
                auto created = std::make_shared<Key>();
                created->name = std::string(name);
                created->parent = key;
                key->subkeys.push_back(created);
                child = created.get();
                index.emplace(ChildIndexKey{key, upperCased(name)}, child);
            }
            key = child;
        }
        return *key;
    }

    void deleteKey(Key& root, std::string_view line)
    {
        Key* key = &root;
        // Deleting a key that does not exist changes nothing and is no error.
        for (const std::string_view name : headerPath(line, true))
            if (key = findChild(*key, name); key == nullptr)
                return;
        if (bulk)
            index.erase({key->parent, upperCased(key->name)});
        // The parent may have been the key's last owner: it stays alive until it is marked.
        const std::shared_ptr<Key> deleted = key->parent->removeSubkey(*key);
        // Clears parent pointers in the whole subtree, so that open handles see ERROR_KEY_DELETED.
        markDeleted(*deleted);
        if (bulk)
            removed.push_back(deleted); // the index may still name keys below it
    }

    std::string readQuoted(std::string_view line, std::size_t& at)
    {
        std::string result;
        // Starts at the opening quote and leaves `at` just past the closing one.
        ++at; // opening quote
        while (at < line.size() && line[at] != '"')
        {
            if (line[at] == '\\')
            {
                if (at + 1 >= line.size() || (line[at + 1] != '\\' && line[at + 1] != '"'))
                    fail("a backslash in a quoted text must be doubled");
                ++at;
            }
            result += line[at++];
        }
        if (at >= line.size())
            fail("a quoted text without its closing quote");
        ++at;
        return result;
    }

    // Reads a value line; true for a deletion ("name"=-).
    bool parseValue(std::string_view line, Value& value)
    {
        std::size_t at = 0;
        if (line[0] == '@')
            at = 1;
        else
            value.name = readQuoted(line, at);
        // The name may itself be a NUL-free empty string: @ and "" both name the default value.
        if (value.name.find('\0') != std::string::npos)
            fail("a value name holding a NUL character");
        if (nameLength(value.name, unicode) > valueNameLimit)
            fail("a value name longer than " + std::to_string(valueNameLimit) + " characters");
        if (at >= line.size() || line[at] != '=')
            fail("a value name must be followed by =");
        ++at;
        const std::string_view data = line.substr(at);
        // A value line "name"=- deletes the named value.
        if (data == "-")
            return true;
        if (!data.empty() && data[0] == '"')
        {
            std::size_t stringAt = 0;
            const std::string content = readQuoted(data, stringAt);
            if (stringAt != data.size())
                fail("text after the closing quote");
            value.type = REG_SZ;
            // Quoted text is stored as the decoded file text plus a NUL. It is not converted in
            // Version 5.00 files, since decode already turned UTF-16 into UTF-8.
            value.data.assign(content.begin(), content.end());
            value.data.push_back(0);
        }
        else if (data.rfind("dword:", 0) == 0)
        {
            const std::string_view digits = data.substr(6);
            DWORD number = 0;
            const auto [end, error] =
                std::from_chars(digits.data(), digits.data() + digits.size(), number, 16);
            // Exactly 8 digits, in either case: "dword:0000000a" gives 10, and "dword:a" fails.
            if (digits.size() != 8 || error != std::errc() || end != digits.data() + digits.size())
                fail("dword: needs 8 hexadecimal digits");
            value.type = REG_DWORD;
            value.data.resize(4);
            std::memcpy(value.data.data(), &number, 4);
        }
        else if (data.rfind("hex", 0) == 0)
            parseHex(data.substr(3), value);
        else
            fail("unknown value data");
        return false;
    }

    void parseHex(std::string_view data, Value& value)
    {
        // Plain "hex:" means REG_BINARY; "hex(n):" overrides the type.
        value.type = REG_BINARY;
        if (!data.empty() && data[0] == '(')
        {
            const std::size_t close = data.find(')');
            if (close == std::string_view::npos)
                fail("hex( without )");
            // The type is read as hex: hex(7) gives 7, and hex(b) gives 11; "hex():" fails.
            const auto [end, error] = std::from_chars(data.data() + 1, data.data() + close, value.type, 16);
            if (close == 1 || error != std::errc() || end != data.data() + close)
                fail("hex(type) needs a hexadecimal type");
            data.remove_prefix(close + 1);
        }
        if (data.empty() || data[0] != ':')
            fail("hex data must follow a colon");
        std::string bytes(data.substr(1));
        std::string continuation;
        // A trailing backslash continues the data on the next line. Continuation lines are
        // appended as they are, and their indentation is dropped below.
        while (!bytes.empty() && bytes.back() == '\\')
        {
            bytes.pop_back();
            if (!nextLine(continuation))
                fail("the file ends inside hex data");
            bytes += continuation;
        }
        std::string digits;
        for (char character : bytes)
        {
            // Whitespace anywhere among the digits is ignored, and each comma closes one byte.
            if (character == ' ' || character == '\t')
                continue;
            if (character == ',')
            {
                appendByte(digits, value);
                digits.clear();
            }
            else
                digits += character;
        }
        // Reads the byte after the last comma. "hex:" alone gives empty data, while "hex:01,"
        // fails here on the empty digits after the trailing comma.
        if (!digits.empty() || !value.data.empty())
            appendByte(digits, value);
        // In Version 5.00 files, text types are UTF-16 in hex. They become UTF-8 when valid;
        // otherwise they are kept as they are, and keptAsFileBytes lets formatValue write them
        // back unchanged.
        if (fileIsVersion5 && isTextType(value.type))
        {
            std::string utf8;
            if (utf16ToUtf8(
                    std::string_view(reinterpret_cast<const char*>(value.data.data()), value.data.size()),
                    utf8))
                value.data.assign(utf8.begin(), utf8.end());
            else
                value.keptAsFileBytes = true;
        }
    }

    void appendByte(const std::string& digits, Value& value)
    {
        unsigned byte = 0;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), byte, 16);
        // Each byte must be exactly two digits: "1" and "001" fail.
        if (digits.size() != 2 || error != std::errc() || end != digits.data() + digits.size())
            fail("hex data must be bytes of two hexadecimal digits separated by commas");
        value.data.push_back(static_cast<BYTE>(byte));
    }

    // Puts every key's subkeys in the order Windows enumerates them, without recursion.
    static void sortAll(Key& root)
    {
        // Uses an explicit stack, so the depth of up to keyDepthLimit levels costs no recursion.
        std::vector<Key*> pending{&root};
        while (!pending.empty())
        {
            Key* key = pending.back();
            pending.pop_back();
            std::sort(key->subkeys.begin(), key->subkeys.end(),
                      [](const std::shared_ptr<Key>& first, const std::shared_ptr<Key>& second)
                      { return compareNames(first->name, second->name) < 0; });
            for (const auto& subkey : key->subkeys)
                pending.push_back(subkey.get());
        }
    }

    // A view into the caller's decoded text, which must outlive the Parser.
    std::string_view text;
    bool unicode;
    bool bulk;
    bool fileIsVersion5 = false;
    // The offset of the next unread line.
    std::size_t position = 0;
    unsigned lineNumber;
    // Filled and read only in bulk mode.
    std::unordered_map<ChildIndexKey, Key*, ChildIndexHash> index;
    // Keeps deleted subtrees alive for the Parser's lifetime. Stale index entries still hold those
    // keys' addresses, and while the keys live, no new key can take an address they hold.
    std::vector<std::shared_ptr<Key>> removed;
};

} // namespace

std::shared_ptr<Key> parseRegFile(std::string_view bytes, RegFileForm& form)
{
    // Resets the form first, so that a blank file reports a plain Version 4 form with LF line
    // ends.
    form = RegFileForm{};
    form.utf16 = bytes.starts_with(utf16Mark);
    std::string text;
    if (!decode(form.utf16 ? bytes.substr(2) : bytes, form.utf16, text))
        throw RegFileError("line 1: a file with a UTF-16 byte-order mark that is not UTF-16 text");
    const std::size_t firstLineEnd = text.find('\n');
    // The line-end style is taken from the first line alone.
    form.crlf = firstLineEnd != std::string::npos && firstLineEnd > 0 && text[firstLineEnd - 1] == '\r';

    auto root = std::make_shared<Key>();
    root->name = std::string(rootName);
    // A file of whitespace alone yields an empty root and needs no header.
    if (text.find_first_not_of(" \t\r\n") == std::string::npos)
        return root;
    Parser parser(text, form.utf16, true, 0);
    form.version5 = parser.readHeader();
    parser.parse(*root, form.version5);
    return root;
}

void applyRegText(Key& root, std::string_view bytes, const RegFileForm& form, unsigned linesBefore)
{
    std::string text;
    // `bytes` carries no mark; it is text to be appended to a file whose form was read before.
    if (!decode(bytes, form.utf16, text))
        throw RegFileError("line " + std::to_string(linesBefore + 1) + ": text that is not UTF-16");
    // No header is read, and non-bulk mode inserts keys sorted at once, so the tree stays ordered
    // after each call.
    Parser(text, form.utf16, false, linesBefore).parse(root, form.version5);
}

std::string formatRegFile(const Key& root, const RegFileForm& form)
{
    const std::string newline = newlineOf(form);
    // Writes the header and one blank line. The root's own values are not written; the parser
    // never gives the root any.
    std::string text = std::string(form.version5 ? version5Header : version4Header) + newline + newline;
    // Depth first, parents before children, without recursion.
    std::vector<std::pair<const Key*, std::string>> pending;
    // Children are pushed in reverse, so that popping yields them in sorted order and each parent
    // is written before its subtree.
    for (auto subkey = root.subkeys.rbegin(); subkey != root.subkeys.rend(); ++subkey)
        pending.emplace_back(subkey->get(), std::string(rootName) + "\\" + (*subkey)->name);
    while (!pending.empty())
    {
        auto [key, path] = std::move(pending.back());
        pending.pop_back();
        text += "[" + path + "]" + newline;
        if (key->security)
            text += std::string(securityComment) + toSddl(*key->security) + newline;
        for (const auto& value : key->values)
            text += formatValue(value, form, newline);
        // Each key block ends with an empty line.
        text += newline;
        for (auto subkey = key->subkeys.rbegin(); subkey != key->subkeys.rend(); ++subkey)
            pending.emplace_back(subkey->get(), path + "\\" + (*subkey)->name);
    }
    // The whole text is converted at once and the mark put in front; the change builders below add
    // no mark.
    return form.utf16 ? std::string(utf16Mark) + utf8ToUtf16(text) : text;
}

std::string formatKeyDeletion(const std::string& path, const RegFileForm& form)
{
    // Path "SOFTWARE\A" gives "[-HKEY_LOCAL_MACHINE\SOFTWARE\A]".
    return encoded("[-" + std::string(rootName) + "\\" + path + "]" + newlineOf(form), form);
}

std::string formatValueDeletion(const std::string& path, const std::string& valueName,
                                const RegFileForm& form)
{
    const std::string newline = newlineOf(form);
    // Writes the key header, then "name"=- or @=-, which the parser reads as a value deletion.
    return encoded("[" + std::string(rootName) + "\\" + path + "]" + newline +
                       (valueName.empty() ? "@" : quoted(valueName)) + "=-" + newline,
                   form);
}

std::string formatKeySecurity(const std::string& path, const KeySecurity& security, const RegFileForm& form)
{
    const std::string newline = newlineOf(form);
    // The key header followed by its security line; the parser sets that key's security from it.
    return encoded("[" + std::string(rootName) + "\\" + path + "]" + newline + std::string(securityComment) +
                       toSddl(security) + newline,
                   form);
}

namespace
{

// A record mark: ";change <length> <check>", the length the number of bytes of the record after the
// mark's line, the check the CRC-32 of ";change <length>" in 8 hexadecimal digits, so that a comment
// that only looks like a mark is none.
std::uint32_t markCheck(std::string_view mark)
{
    // Computed bit by bit over the mark's characters, with no table, so writer and reader agree on
    // the check.
    std::uint32_t crc = 0xFFFFFFFF;
    for (const char character : mark)
    {
        crc ^= static_cast<unsigned char>(character);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
    }
    return ~crc;
}

// The length a record mark line counts; none for any other line.
std::optional<std::size_t> recordLength(std::string_view line)
{
    // Needs ";change", a space, and at least two more characters.
    if (line.size() < recordMark.size() + 2 || !line.starts_with(recordMark) ||
        line[recordMark.size()] != ' ')
        return std::nullopt;
    const std::string_view rest = line.substr(recordMark.size() + 1);
    const std::size_t space = rest.find(' ');
    // The length must have 1 to 15 digits, with no leading zero unless it is "0", and exactly one
    // space and 8 check digits must follow, making rest one space plus 8 characters longer than
    // the length.
    if (space == std::string_view::npos || space == 0 || space > 15 || (rest[0] == '0' && space > 1) ||
        rest.size() != space + 9)
        return std::nullopt;
    std::size_t length = 0;
    const auto [lengthEnd, lengthError] = std::from_chars(rest.data(), rest.data() + space, length);
    std::uint32_t check = 0;
    const std::string_view digits = rest.substr(space + 1);
    const auto [checkEnd, checkError] =
        std::from_chars(digits.data(), digits.data() + digits.size(), check, 16);
    // Digits A to F are refused because formatRecord writes lower case. The check must equal
    // markCheck of the line up to the length, so ";change 42 xxxxxxxx" is checked against ";change
    // 42".
    if (lengthError != std::errc() || lengthEnd != rest.data() + space || checkError != std::errc() ||
        checkEnd != digits.data() + digits.size() ||
        std::any_of(digits.begin(), digits.end(), [](char digit) { return digit >= 'A' && digit <= 'F'; }) ||
        check != markCheck(line.substr(0, recordMark.size() + 1 + space)))
        return std::nullopt;
    return length;
}

// A line of a text in a file's encoding: its characters as 8-bit text (a UTF-16 unit beyond Latin-1 as
// 0x80, which no line's structure uses), without its line end or a CR before it.
struct TextLine
{
    // Offsets count bytes of the whole text, so that completeLength can cut at them.
    std::size_t start = 0; // the offset of its first byte
    std::size_t next = 0;  // the offset after its line end
    bool ended = false;    // false for a last line without its line end
    std::string text;
};

// The lines of a text, from its last one back.
class LinesFromEnd
{
public:
    // Starts at the end of the text; unit is 2 bytes for UTF-16.
    LinesFromEnd(std::string_view textBytes, bool utf16Text)
        : bytes(textBytes), utf16(utf16Text), unit(utf16Text ? 2 : 1), at(textBytes.size())
    {
    }

    // Only the first call can meet a line without its line end; every earlier line ends at the LF
    // found before it. For "a\n\n" the calls give "", then "a".
    bool previous(TextLine& line)
    {
        if (at == 0)
            return false;
        line.next = at;
        line.ended = first ? endsInLineEnd(at) : true;
        first = false;
        // The text excludes the LF unit.
        const std::size_t end = line.ended ? at - unit : at;
        line.start = lineEndBefore(end);
        line.text.clear();
        for (std::size_t offset = line.start; offset < end; offset += unit)
            line.text += !utf16 || bytes[offset + 1] == '\0' ? bytes[offset] : '\x80';
        if (!line.text.empty() && line.text.back() == '\r')
            line.text.pop_back();
        at = line.start;
        return true;
    }

private:
    bool endsInLineEnd(std::size_t end) const
    {
        // An LF counts only as a whole unit, so in UTF-16 a 0x0A byte in another unit's high byte
        // is no line end.
        return end >= unit && bytes[end - unit] == '\n' && (!utf16 || bytes[end - 1] == '\0');
    }

    // The offset after the last line end before `end`, or 0.
    std::size_t lineEndBefore(std::size_t end) const
    {
        // Tests offsets a unit apart, going back from `end`, and stops when fewer than a unit's
        // bytes are left.
        for (std::size_t offset = end; offset >= unit; offset -= unit)
            if (endsInLineEnd(offset))
                return offset;
        return 0;
    }

    std::string_view bytes;
    bool utf16;
    std::size_t unit;
    std::size_t at;
    bool first = true;
};

constexpr std::string_view keyHeaderStart = "[HKEY_LOCAL_MACHINE\\";
constexpr std::string_view keyDeletionStart = "[-HKEY_LOCAL_MACHINE\\";

bool startsOrBegins(std::string_view line, std::string_view start)
{
    // True when the line starts with `start`, or is a cut-short prefix of it: "[HKEY_LO" begins a
    // key header.
    return line.starts_with(start) || start.starts_with(line);
}

// A value deletion line, "name"=- or @=-, whole (`whole`) or cut short anywhere.
bool isValueDeletion(std::string_view line, bool whole)
{
    // Starts past the opening quote or @. Inside a quoted name, a backslash skips the character
    // after it.
    std::size_t at = 1;
    if (line.starts_with('"'))
    {
        while (at < line.size() && line[at] != '"')
            at += line[at] == '\\' ? 2 : 1;
        // An unclosed name can only be a line cut short.
        if (at >= line.size())
            return !whole;
        ++at;
    }
    else if (!line.starts_with('@'))
        return false;
    const std::string_view rest = line.substr(at);
    // A whole line must end exactly in "=-". A cut line may end in any prefix of it, including
    // nothing, so `"x"=` qualifies.
    return whole ? rest == "=-" : std::string_view("=-").starts_with(rest);
}

// The lines records hold, as every version writes them: key headers of HKEY_LOCAL_MACHINE, key
// deletions, value deletions and security lines (a change of another kind needs its lines here).
bool isWholeRecordLine(std::string_view line)
{
    // A header must be whole, closed with ']'. A security line counts at any length once it starts
    // with ";security: ".
    return ((line.starts_with(keyHeaderStart) || line.starts_with(keyDeletionStart)) &&
            line.ends_with(']')) ||
           isValueDeletion(line, true) || line.starts_with(securityComment);
}

// A record's line, whole or cut short anywhere (also an empty line cut before its LF).
bool isRecordLineBegun(std::string_view line)
{
    if (line.starts_with('['))
        return startsOrBegins(line, keyHeaderStart) || startsOrBegins(line, keyDeletionStart);
    if (line.starts_with('"') || line.starts_with('@'))
        return isValueDeletion(line, false);
    // An empty line counts as begun, since a record's closing empty line may have been cut before
    // its LF.
    return line.empty() || startsOrBegins(line, securityComment);
}

// The last line of a record cut short: a record's line, or the start of one, that its writer may not have
// finished. A whole key header or value deletion is finished; a security line may have been cut anywhere
// and still read. A lone ";" is a comment: it changes nothing, and it is also how a record mark of this
// version starts, whose writer was stopped after it (what stands before it must read as it did).
bool isCutRecordLine(std::string_view line)
{
    // A header counts as cut only while its ']' is missing.
    if (line.starts_with('['))
        return (startsOrBegins(line, keyHeaderStart) || startsOrBegins(line, keyDeletionStart)) &&
               !line.ends_with(']');
    if (line.starts_with('"') || line.starts_with('@'))
        return isValueDeletion(line, false) && !isValueDeletion(line, true);
    // A lone ";" is excluded; any longer beginning of ";security: " counts.
    return line.size() > 1 && startsOrBegins(line, securityComment);
}

} // namespace

std::string formatRecord(std::string_view changeLines, const RegFileForm& form)
{
    // changeLines are already in the file's encoding; the mark line and the closing empty line are
    // encoded here the same way.
    const std::string newline = newlineOf(form);
    const std::string emptyLine = encoded(newline, form);
    // The length counts the change bytes plus the closing empty line. With LF line ends and 30
    // bytes of changes, the mark starts ";change 31".
    const std::string mark =
        std::string(recordMark) + " " + std::to_string(changeLines.size() + emptyLine.size());
    char check[9];
    std::snprintf(check, sizeof(check), "%08x", static_cast<unsigned>(markCheck(mark)));
    return encoded(mark + " " + check + newline, form) + std::string(changeLines) + emptyLine;
}

std::string lineBreakBeforeRecord(std::string_view fileEnd, const RegFileForm& form)
{
    // Returns nothing for an empty file, since there is no line to end.
    const std::size_t unit = form.utf16 ? 2 : 1;
    if (fileEnd.size() < unit)
        return "";
    // The last character, when it is one byte wide (a UTF-16 unit with a zero high byte).
    const char last = !form.utf16 || fileEnd.back() == '\0' ? fileEnd[fileEnd.size() - unit] : '\0';
    if (last == '\n')
        return "";
    // A lone CR only needs its LF.
    return encoded(last == '\r' ? "\n" : newlineOf(form), form);
}

unsigned countLines(std::string_view bytes, const RegFileForm& form)
{
    // Counts LF characters; this count is meant to become applyRegText's linesBefore.
    unsigned lines = 0;
    if (!form.utf16)
        return static_cast<unsigned>(std::count(bytes.begin(), bytes.end(), '\n'));
    // In UTF-16, only units at even offsets count, and only when their high byte is zero.
    for (std::size_t at = 0; at + 1 < bytes.size(); at += 2)
        lines += bytes[at] == '\n' && bytes[at + 1] == '\0' ? 1 : 0;
    return lines;
}

std::size_t completeLength(std::string_view bytes, bool utf16)
{
    const std::size_t unit = utf16 ? 2 : 1;
    // A trailing half UTF-16 unit is dropped and never counts as whole.
    const std::string_view text = bytes.substr(0, bytes.size() - bytes.size() % unit);
    std::size_t complete = text.size();

    // Every record ends in an empty line and holds no other mark, so a torn one is the last mark after the
    // text's last empty line, followed by record lines only (its last line possibly cut short): a mark that
    // counts more bytes than follow its line, or is itself the last line, without its line end (its writer
    // was stopped right after it).
    LinesFromEnd lines(text, utf16);
    // Whether every line after the current one, toward the end, is a record line.
    bool recordLinesAfter = true;
    // Goes back only to the last ended empty line, which closes the last whole record.
    for (TextLine line; lines.previous(line) && !(line.ended && line.text.empty());)
    {
        const std::optional<std::size_t> length =
            line.text.starts_with(recordMark) ? recordLength(line.text) : std::nullopt;
        if (length)
        {
            // A mark is torn when its own line lacks its LF, or when it counts more bytes than
            // follow it: a mark of 40 with 25 bytes after its line cuts the text at the mark
            // line's start. Only the last mark is looked at; when other lines follow it, nothing
            // is cut.
            if (recordLinesAfter && (!line.ended || *length > text.size() - line.next))
                complete = line.start;
            break;
        }
        recordLinesAfter =
            recordLinesAfter && (line.ended ? isWholeRecordLine(line.text) : isRecordLineBegun(line.text));
    }

    // A record as earlier versions wrote it (";change" alone, no length), cut inside its last line.
    LinesFromEnd oldForm(text, utf16);
    TextLine last;
    // The old form applies only when the last line is unended and is a cut record line.
    if (!oldForm.previous(last) || last.ended || !isCutRecordLine(last.text))
        return complete;
    for (TextLine line; oldForm.previous(line);)
    {
        // Walks back over whole record lines until a bare ";change" line. The smaller cut of the
        // two checks wins.
        if (line.text == recordMark)
            return std::min(complete, line.start);
        if (!isWholeRecordLine(line.text))
            break;
    }
    return complete;
}

std::size_t completeLength(std::string_view file)
{
    // Offsets count from the file's first byte, mark included. The mark forms part of the first
    // line and keeps units aligned.
    return completeLength(file, file.starts_with(utf16Mark));
}

} // namespace vistra::win32::registry
