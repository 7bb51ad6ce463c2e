// The input is a registry file and the records appended to it since: two bytes (little-endian) give the
// file's length, a byte tells which keys are held open (key n of the file, in breadth-first order, when
// bit n % 8 is set), a byte chooses a key of the file and two more (little-endian) a byte of the record
// deleting it where its writer is cut short; the file follows, the rest is what was appended.
//
// The file and the appended text are read as the registry reads them, without a torn record at their
// end. The record cut short is left out, by a reader that reads the file anew as by one that takes in
// what was appended; read to its end, it deletes the key. Each text is also read whole, as a hand-written
// file is: where it reads, what the registry leaves out of it starts on a line beginning ";change" and
// sets no value (a comment, whatever its words, hides nothing).

#include "../registry_file/written_text_reads_back.h"
#include "registry/reg_text.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

using namespace vistra::win32::registry;

namespace
{

// Every key of the tree, breadth first; at most `limit`.
std::vector<std::shared_ptr<Key>> allKeys(const std::shared_ptr<Key>& root, std::size_t limit)
{
    std::vector<std::shared_ptr<Key>> keys{root};
    for (std::size_t next = 0; next < keys.size() && keys.size() < limit; ++next)
        for (const auto& subkey : keys[next]->subkeys)
            keys.push_back(subkey);
    return keys;
}

// The key a path below the root names in the tree as it stands.
std::shared_ptr<Key> find(const std::shared_ptr<Key>& root, std::string_view path)
{
    auto key = root;
    while (key && !path.empty())
    {
        const std::size_t end = std::min(path.find('\\'), path.size());
        key = key->findSubkey(path.substr(0, end));
        path.remove_prefix(std::min(path.size(), end + 1));
    }
    return key;
}

// The tree as text, for comparing trees.
std::string textOf(const Key& root, const RegFileForm& form)
{
    return formatRegFile(root, form);
}

// A line's characters as 8-bit text (a UTF-16 unit beyond Latin-1 as 0x80), without a CR at its end.
std::vector<std::string> linesOf(std::string_view bytes, bool utf16)
{
    std::vector<std::string> lines(1);
    const std::size_t unit = utf16 ? 2 : 1;
    for (std::size_t at = 0; at + unit <= bytes.size(); at += unit)
    {
        const char character = !utf16 || bytes[at + 1] == '\0' ? bytes[at] : '\x80';
        if (character == '\n')
            lines.emplace_back();
        else
            lines.back() += character;
    }
    for (auto& line : lines)
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
    return lines;
}

// Whether a line, or the start of one, sets a value: a value name followed by anything but "=-".
bool setsAValue(std::string_view line)
{
    std::size_t at = 1;
    if (line.starts_with('"'))
    {
        while (at < line.size() && line[at] != '"')
            at += line[at] == '\\' ? 2 : 1;
        ++at;
    }
    else if (!line.starts_with('@'))
        return false;
    const std::string_view rest = at < line.size() ? line.substr(at) : std::string_view();
    return !std::string_view("=-").starts_with(rest);
}

// A text the registry reads in part (`complete` of its bytes) that also reads whole, as a hand-written
// file: the part left out must start on a line beginning ";change" and set no value.
void requireLeftOutPartSetsNoValue(std::string_view text, std::size_t complete, bool utf16)
{
    if (complete >= text.size() - text.size() % (utf16 ? 2 : 1))
        return;
    const std::vector<std::string> lines = linesOf(text.substr(complete), utf16);
    const bool atLineStart =
        complete == 0 ||
        (utf16 ? text.substr(complete - 2, 2) == std::string_view("\n\0", 2) : text[complete - 1] == '\n');
    if (!atLineStart || !lines.front().starts_with(";change"))
        std::abort();
    for (const auto& line : lines)
        if (setsAValue(line))
            std::abort();
}

// A writer cut short after `cut` bytes of its record deleting `key` (which the file holds): what the file
// reads as, anew and as taken in, is the file without the change, or with it when the record is whole.
void requireTornRecordLeftOut(std::string_view file, const RegFileForm& form, const Key& key,
                              std::size_t cutAt)
{
    const std::string record =
        lineBreakBeforeRecord(file, form) + formatRecord(formatKeyDeletion(pathOf(key), form), form);
    const std::size_t cut = cutAt % (record.size() + 1);
    const std::string written = std::string(file) + record.substr(0, cut);

    RegFileForm formBefore;
    const auto before = parseRegFile(file, formBefore);
    const std::string unchanged = textOf(*before, form);
    const auto changedTree = parseRegFile(file, formBefore);
    applyRegText(*changedTree, record, form, countLines(file, form));
    const std::string expected = cut == record.size() ? textOf(*changedTree, form) : unchanged;

    RegFileForm readForm;
    const auto anew = parseRegFile(std::string_view(written).substr(0, completeLength(written)), readForm);
    if (textOf(*anew, form) != expected)
        std::abort();
    const std::string_view appended = std::string_view(written).substr(file.size());
    applyRegText(*before, appended.substr(0, completeLength(appended, form.utf16)), form,
                 countLines(file, form));
    if (textOf(*before, form) != expected)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    constexpr std::size_t header = 6;
    if (size < header)
        return 0;
    const unsigned heldKeys = data[2];
    const std::size_t chosenKey = data[3];
    const std::size_t cutAt = data[4] | (data[5] << 8);
    const std::string_view input(reinterpret_cast<const char*>(data) + header, size - header);
    const std::size_t fileLength = std::min<std::size_t>(data[0] | (data[1] << 8), input.size());
    std::string_view file = input.substr(0, fileLength);
    std::string_view appended = input.substr(fileLength);
    try
    {
        RegFileForm wholeForm;
        parseRegFile(file, wholeForm);
        requireLeftOutPartSetsNoValue(file, completeLength(file), wholeForm.utf16);
    }
    catch (const RegFileError&)
    {
        // Not a file as a whole: only what the registry reads of it is read below.
    }
    file = file.substr(0, completeLength(file));

    RegFileForm form;
    std::shared_ptr<Key> root;
    try
    {
        root = parseRegFile(file, form);
    }
    catch (const RegFileError&)
    {
        return 0;
    }
    std::vector<std::shared_ptr<Key>> handles;
    const auto keys = allKeys(root, 4096);
    for (std::size_t index = 0; index < keys.size(); ++index)
        if ((heldKeys >> (index % 8) & 1) != 0)
            handles.push_back(keys[index]);
    if (keys.size() > 1 && !file.empty())
        requireTornRecordLeftOut(file, form, *keys[1 + chosenKey % (keys.size() - 1)], cutAt);
    try
    {
        RegFileForm wholeForm;
        const auto whole = parseRegFile(file, wholeForm);
        applyRegText(*whole, appended, form, countLines(file, form));
        requireLeftOutPartSetsNoValue(appended, completeLength(appended, form.utf16), form.utf16);
    }
    catch (const RegFileError&)
    {
        // The appended text does not read as a whole.
    }
    try
    {
        appended = appended.substr(0, completeLength(appended, form.utf16));
        applyRegText(*root, appended, form, countLines(file, form));
    }
    catch (const RegFileError&)
    {
        // Applied up to the line it names; the tree stays whole.
    }

    for (const auto& key : handles)
    {
        if (key == root)
            continue;
        if (key->deleted != (key->parent == nullptr))
            std::abort();
        if (!key->deleted && find(root, pathOf(*key)) != key)
            std::abort();
    }
    for (const auto& key : allKeys(root, SIZE_MAX))
    {
        if (key->deleted)
            std::abort();
        for (std::size_t index = 0; index < key->subkeys.size(); ++index)
            if (key->subkeys[index]->parent != key.get() ||
                (index > 0 && compareNames(key->subkeys[index - 1]->name, key->subkeys[index]->name) >= 0))
                std::abort();
    }
    requireWrittenTextReadsBack(*root, form);
    return 0;
}
