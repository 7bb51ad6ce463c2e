// The input is a registry file and the records appended to it since: two bytes (little-endian) give the
// file's length, a byte tells which keys are held open (key n of the file, in breadth-first order, when
// bit n % 8 is set), the file follows, the rest is what was appended.

#include "../registry_file/written_text_reads_back.h"
#include "registry/reg_text.h"

#include <cstdint>
#include <cstdlib>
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 3)
        return 0;
    const unsigned heldKeys = data[2];
    const std::string_view input(reinterpret_cast<const char*>(data) + 3, size - 3);
    const std::size_t fileLength = std::min<std::size_t>(data[0] | (data[1] << 8), input.size());
    const std::string_view file = input.substr(0, fileLength);
    const std::string_view appended = input.substr(fileLength);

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
    try
    {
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
