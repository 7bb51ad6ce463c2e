/*
 * Reads and writes the registry tree as REGEDIT4 text whose keys all lie below HKEY_LOCAL_MACHINE,
 * and keeps each key's subkeys sorted for lookup. Parser walks the text line by line: key headers
 * open or create keys through Key::addSubkey, value lines go through parseValue into
 * Key::setValue, and security lines set the current key's descriptor. formatRegFile walks the tree
 * the other way, parents before children, and emits the forms parseValue reads back: plain text
 * strings, dword: numbers and hex bytes with an optional type. Any unreadable line throws
 * RegFileError naming that line.
 */
#include "registry_tree.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace vistra::win32::registry
{
namespace
{

constexpr std::string_view rootName = "HKEY_LOCAL_MACHINE";
constexpr std::string_view securityComment = ";security: ";
constexpr std::size_t hexLineWidth = 76;

// Folds ASCII letters only, with no locale, so compareNames orders names the same way on every
// system.
char upper(char character)
{
    return (character >= 'a' && character <= 'z') ? static_cast<char>(character - 'a' + 'A') : character;
}

std::string hexByte(BYTE byte)
{
    constexpr char digits[] = "0123456789abcdef";
    return {digits[byte >> 4], digits[byte & 0xF]};
}

// Escapes only backslash and double quote, the two escapes readQuoted accepts; any other backslash
// would fail on reading.
std::string quoted(std::string_view text)
{
    std::string result = "\"";
    for (char character : text)
    {
        if (character == '\\' || character == '"')
            result += '\\';
        result += character;
    }
    return result + "\"";
}

// A REG_SZ is written as quoted text only when it ends in one terminating zero and has no inner
// zero, CR or LF, because one quoted line cannot hold them; anything else falls back to hex(1).
bool isPlainString(const Value& value)
{
    if (value.type != REG_SZ || value.data.empty() || value.data.back() != 0)
        return false;
    return std::none_of(value.data.begin(), value.data.end() - 1,
                        [](BYTE byte) { return byte == 0 || byte == '\n' || byte == '\r'; });
}

std::string formatValue(const Value& value)
{
    // The unnamed default value is written as @, which parseValue reads back as an empty name.
    const std::string name = value.name.empty() ? "@" : quoted(value.name);
    if (isPlainString(value))
        return name + "=" +
               quoted(std::string_view(reinterpret_cast<const char*>(value.data.data()),
                                       value.data.size() - 1)) +
               "\n";
    // DWORD data of any length other than four bytes goes out as hex(4) so that no bytes are lost;
    // for example 255 becomes dword:000000ff.
    if (value.type == REG_DWORD && value.data.size() == 4)
    {
        DWORD number = 0;
        std::memcpy(&number, value.data.data(), 4);
        char digits[9];
        std::snprintf(digits, sizeof(digits), "%08x", static_cast<unsigned>(number));
        return name + "=dword:" + digits + "\n";
    }
    std::string line = name + "=hex";
    if (value.type != REG_BINARY)
    {
        char digits[9];
        // Lower-case hexadecimal with no leading zeros; for example type 2 gives hex(2):, while
        // REG_BINARY is written as plain hex:.
        const auto end = std::to_chars(digits, digits + sizeof(digits), value.type, 16).ptr;
        line += "(" + std::string(digits, end) + ")";
    }
    line += ":";
    std::string text;
    for (std::size_t index = 0; index < value.data.size(); ++index)
    {
        line += hexByte(value.data[index]);
        if (index + 1 < value.data.size())
        {
            line += ",";
            // Lines are cut only after a comma once they reach 76 characters; the backslash joins
            // the next line and the two leading spaces are skipped by parseHex.
            if (line.size() >= hexLineWidth)
            {
                text += line + "\\\n";
                line = "  ";
            }
        }
    }
    return text + line + "\n";
}

void formatKey(const Key& key, const std::string& path, std::string& text)
{
    text += "[" + path + "]\n";
    if (key.security)
        text += std::string(securityComment) + toSddl(*key.security) + "\n";
    for (const auto& value : key.values)
        text += formatValue(value);
    // Each key's block ends in a blank line, and its subkeys follow it, so every parent's header
    // comes before its children's.
    text += "\n";
    for (const auto& subkey : key.subkeys)
        formatKey(*subkey, path + "\\" + subkey->name, text);
}

class Parser
{
public:
    explicit Parser(std::string_view source) : text(source) {}

    std::shared_ptr<Key> parse()
    {
        auto root = std::make_shared<Key>();
        root->name = std::string(rootName);
        std::string line;
        bool headerSeen = false;
        Key* current = nullptr;
        // Lines before REGEDIT4 may only be empty; once the header is seen, current stays null
        // until the first key header, so security and value lines have a key to attach to.
        while (nextLine(line))
        {
            if (!headerSeen)
            {
                if (line.empty())
                    continue;
                if (line != "REGEDIT4")
                    fail("the file does not begin with REGEDIT4");
                headerSeen = true;
            }
            else if (line.empty())
                continue;
            else if (line.rfind(securityComment, 0) == 0)
            {
                if (current == nullptr)
                    fail("a security line before the first key");
                current->security = fromSddl(std::string_view(line).substr(securityComment.size()));
                if (!current->security)
                    fail("unreadable security descriptor");
                // A descriptor equal to the default is dropped, so only keys with their own
                // security keep one and effectiveSecurity falls back to the default.
                if (*current->security == defaultKeySecurity())
                    current->security.reset();
            }
            else if (line[0] == ';')
                continue;
            else if (line[0] == '[')
                current = &openKey(*root, line);
            else if (line[0] == '"' || line[0] == '@')
            {
                if (current == nullptr)
                    fail("a value before the first key");
                // setValue replaces a value whose name matches case-insensitively, so a name given
                // twice keeps the later data.
                current->setValue(parseValue(line));
            }
            else
                fail("neither a key, a value nor a comment");
        }
        // An empty text, or one of empty lines only, yields a root with no subkeys.
        if (!headerSeen && !text.empty() && text.find_first_not_of(" \t\r\n") != std::string_view::npos)
            fail("the file does not begin with REGEDIT4");
        return root;
    }

private:
    [[noreturn]] void fail(const std::string& problem) const
    {
        // lineNumber counts every line taken so far, including hex continuation lines, so the
        // message names the line where reading stopped.
        throw RegFileError("line " + std::to_string(lineNumber) + ": " + problem);
    }

    bool nextLine(std::string& line)
    {
        if (position >= text.size())
            return false;
        std::size_t end = text.find('\n', position);
        if (end == std::string_view::npos)
            end = text.size();
        line.assign(text.substr(position, end - position));
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Past the last line, position can exceed the text's size when no newline ends it; the
        // check at the top of nextLine covers that.
        position = end + 1;
        ++lineNumber;
        return true;
    }

    Key& openKey(Key& root, std::string_view line)
    {
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t'))
            line.remove_suffix(1);
        if (line.size() < 2 || line.back() != ']')
            fail("a key header must end with ]");
        std::string_view path = line.substr(1, line.size() - 2);
        if (!path.empty() && path[0] == '-')
            fail("key deletions have no place in a stored registry");
        // The root name matches case-insensitively and must be the whole first path part:
        // [HKEY_LOCAL_MACHINEX] fails because the character after the root name is not a
        // backslash.
        if (compareNames(path.substr(0, rootName.size()), rootName) != 0 ||
            (path.size() > rootName.size() && path[rootName.size()] != '\\'))
            fail("only keys of HKEY_LOCAL_MACHINE are kept");
        // Drops the root name and its backslash; [HKEY_LOCAL_MACHINE] alone leaves an empty path,
        // key stays &root and the check below rejects it.
        path.remove_prefix(std::min(path.size(), rootName.size() + 1));
        Key* key = &root;
        while (!path.empty())
        {
            // find returns npos for the last part, so min cuts the part at the path's end; a
            // doubled or trailing backslash gives an empty part.
            const std::size_t end = std::min(path.find('\\'), path.size());
            if (end == 0)
                fail("a key path with an empty name");
            key = key->addSubkey(path.substr(0, end)).get();
            path.remove_prefix(std::min(path.size(), end + 1));
        }
        if (key == &root)
            fail("HKEY_LOCAL_MACHINE itself holds no values");
        return *key;
    }

    std::string readQuoted(std::string_view line, std::size_t& at)
    {
        std::string result;
        // at must stand on the opening quote; on return it stands just past the closing one.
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

    Value parseValue(std::string_view line)
    {
        Value value;
        std::size_t at = 0;
        if (line[0] == '@')
            at = 1;
        else
            value.name = readQuoted(line, at);
        if (at >= line.size() || line[at] != '=')
            fail("a value name must be followed by =");
        ++at;
        const std::string_view data = line.substr(at);
        if (!data.empty() && data[0] == '"')
        {
            std::size_t stringAt = 0;
            const std::string content = readQuoted(data, stringAt);
            if (stringAt != data.size())
                fail("text after the closing quote");
            value.type = REG_SZ;
            value.data.assign(content.begin(), content.end());
            value.data.push_back(0);
        }
        else if (data.rfind("dword:", 0) == 0)
        {
            const std::string_view digits = data.substr(6);
            DWORD number = 0;
            const auto [end, error] =
                std::from_chars(digits.data(), digits.data() + digits.size(), number, 16);
            // The size limit also refuses a number padded past 8 digits, such as 000000001, which
            // from_chars alone would take.
            if (digits.empty() || digits.size() > 8 || error != std::errc() ||
                end != digits.data() + digits.size())
                fail("dword: needs up to 8 hexadecimal digits");
            value.type = REG_DWORD;
            value.data.resize(4);
            std::memcpy(value.data.data(), &number, 4);
        }
        else if (data.rfind("hex", 0) == 0)
            parseHex(data.substr(3), value);
        else
            fail("unknown value data (value deletions have no place in a stored registry)");
        return value;
    }

    void parseHex(std::string_view data, Value& value)
    {
        value.type = REG_BINARY;
        if (!data.empty() && data[0] == '(')
        {
            const std::size_t close = data.find(')');
            if (close == std::string_view::npos)
                fail("hex( without )");
            // The type in hex(...) is read straight into value.type; hex() has close at 1 and
            // fails.
            const auto [end, error] = std::from_chars(data.data() + 1, data.data() + close, value.type, 16);
            if (close == 1 || error != std::errc() || end != data.data() + close)
                fail("hex(type) needs a hexadecimal type");
            data.remove_prefix(close + 1);
        }
        if (data.empty() || data[0] != ':')
            fail("hex data must follow a colon");
        std::string bytes(data.substr(1));
        std::string continuation;
        // A trailing backslash joins the next physical line, so one value can span many lines of
        // the file.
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
        // hex: with nothing after it gives empty data, while a trailing comma leaves empty digits
        // after bytes and fails in appendByte.
        if (!digits.empty() || !value.data.empty())
            appendByte(digits, value);
    }

    void appendByte(const std::string& digits, Value& value)
    {
        unsigned byte = 0;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), byte, 16);
        // One or two digits per byte: a becomes 0x0a, while 001 fails.
        if (digits.empty() || digits.size() > 2 || error != std::errc() ||
            end != digits.data() + digits.size())
            fail("hex data must be bytes of two hexadecimal digits separated by commas");
        value.data.push_back(static_cast<BYTE>(byte));
    }

    // A view into the caller's text, which must outlive the parser; parseRegFile keeps it within
    // one call.
    std::string_view text;
    std::size_t position = 0;
    unsigned lineNumber = 0;
};

} // namespace

// ASCII letters compare folded to upper case and other bytes compare unsigned; when one name is a
// prefix of the other the shorter sorts first, so abc against ABD gives -1 and ab against ABC
// gives -1.
int compareNames(std::string_view first, std::string_view second)
{
    const std::size_t common = std::min(first.size(), second.size());
    for (std::size_t index = 0; index < common; ++index)
    {
        const auto a = static_cast<unsigned char>(upper(first[index]));
        const auto b = static_cast<unsigned char>(upper(second[index]));
        if (a != b)
            return a < b ? -1 : 1;
    }
    return first.size() == second.size() ? 0 : (first.size() < second.size() ? -1 : 1);
}

std::shared_ptr<Key> Key::findSubkey(std::string_view subkeyName) const
{
    // Binary search relies on subkeys staying sorted by compareNames, which addSubkey keeps by
    // inserting at the lower bound.
    const auto found = std::lower_bound(subkeys.begin(), subkeys.end(), subkeyName,
                                        [](const std::shared_ptr<Key>& key, std::string_view wanted)
                                        { return compareNames(key->name, wanted) < 0; });
    if (found != subkeys.end() && compareNames((*found)->name, subkeyName) == 0)
        return *found;
    return nullptr;
}

std::shared_ptr<Key> Key::addSubkey(std::string_view subkeyName)
{
    const auto found = std::lower_bound(subkeys.begin(), subkeys.end(), subkeyName,
                                        [](const std::shared_ptr<Key>& key, std::string_view wanted)
                                        { return compareNames(key->name, wanted) < 0; });
    if (found != subkeys.end() && compareNames((*found)->name, subkeyName) == 0)
        return *found;
    auto subkey = std::make_shared<Key>();
    subkey->name = std::string(subkeyName);
    // parent is a plain pointer; the child is owned through the parent's subkeys vector.
    subkey->parent = this;
    subkeys.insert(found, subkey);
    return subkey;
}

void Key::removeSubkey(const Key& subkey)
{
    // Matches by address, not by name, and leaves the removed key's deleted flag and parent as
    // they are.
    std::erase_if(subkeys, [&](const std::shared_ptr<Key>& candidate) { return candidate.get() == &subkey; });
}

const Value* Key::findValue(std::string_view valueName) const
{
    // Values keep their written order, so lookup is a linear case-insensitive scan returning the
    // first match.
    for (const auto& value : values)
        if (compareNames(value.name, valueName) == 0)
            return &value;
    return nullptr;
}

void Key::setValue(Value value)
{
    for (auto& existing : values)
        if (compareNames(existing.name, value.name) == 0)
        {
            existing = std::move(value);
            return;
        }
    values.push_back(std::move(value));
}

const KeySecurity& Key::effectiveSecurity() const
{
    return security ? *security : defaultKeySecurity();
}

// Children are marked before the key itself; keys stay in their parents' subkeys vectors, so only
// the flag and the cleared parent record the deletion.
void markDeleted(Key& key)
{
    for (const auto& subkey : key.subkeys)
        markDeleted(*subkey);
    key.deleted = true;
    key.parent = nullptr;
}

std::shared_ptr<Key> parseRegFile(std::string_view text)
{
    return Parser(text).parse();
}

std::string formatRegFile(const Key& root)
{
    // The root has no header of its own; each top-level subkey's path starts with
    // HKEY_LOCAL_MACHINE, which openKey requires.
    std::string text = "REGEDIT4\n\n";
    for (const auto& subkey : root.subkeys)
        formatKey(*subkey, std::string(rootName) + "\\" + subkey->name, text);
    return text;
}

} // namespace vistra::win32::registry
