/*
 * Keeps registry keys and values in memory as a tree, and compares names the way the registry
 * does. Every Key owns its subkeys through shared pointers and points back to its parent with a
 * raw pointer. Subkeys stay sorted by compareNames, so findSubkey and addSubkey can both
 * binary-search and addSubkey can insert in place. Values stay in the order they were written and
 * are found by a linear scan. Deletion only marks a subtree: markDeleted clears parent pointers,
 * and pathOf stops at the first null parent.
 */
#include "key_tree.h"

#include <algorithm>

namespace vistra::win32::registry
{
namespace
{

// Folds only ASCII a to z; any other byte, including each byte of a UTF-8 sequence, is left alone,
// so "ä" and "Ä" stay different.
char upper(char character)
{
    return (character >= 'a' && character <= 'z') ? static_cast<char>(character - 'a' + 'A') : character;
}

} // namespace

std::string upperCased(std::string_view text)
{
    std::string result(text);
    for (char& character : result)
        character = upper(character);
    return result;
}

// Compares folded bytes as unsigned, so bytes above 0x7F sort after ASCII, and a name that is a
// prefix of another sorts first ("Run" < "RunOnce"). Folding to upper case decides the order of
// '_': "A_" against "AB" compares '_' (0x5F) with 'B' (0x42), so "AB" comes first; "run" against
// "RUN" gives 0.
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
    // lower_bound relies on subkeys being sorted by compareNames; it yields the first key not
    // below the name, and the equality test confirms that key really matches.
    const auto found = std::lower_bound(subkeys.begin(), subkeys.end(), subkeyName,
                                        [](const std::shared_ptr<Key>& key, std::string_view wanted)
                                        { return compareNames(key->name, wanted) < 0; });
    if (found != subkeys.end() && compareNames((*found)->name, subkeyName) == 0)
        return *found;
    return nullptr;
}

// Uses the same search as findSubkey, so inserting at `found` keeps the order; when a key of any
// letter case already exists, it is returned and keeps its first spelling.
std::shared_ptr<Key> Key::addSubkey(std::string_view subkeyName)
{
    const auto found = std::lower_bound(subkeys.begin(), subkeys.end(), subkeyName,
                                        [](const std::shared_ptr<Key>& key, std::string_view wanted)
                                        { return compareNames(key->name, wanted) < 0; });
    if (found != subkeys.end() && compareNames((*found)->name, subkeyName) == 0)
        return *found;
    auto subkey = std::make_shared<Key>();
    subkey->name = std::string(subkeyName);
    // A raw back pointer: the parent owns the child through subkeys, so the two do not keep each
    // other alive.
    subkey->parent = this;
    subkeys.insert(found, subkey);
    return subkey;
}

// Matches by identity, not by name, so only this very key is taken out; the returned pointer can
// keep it alive after the erase.
std::shared_ptr<Key> Key::removeSubkey(const Key& subkey)
{
    const auto found =
        std::find_if(subkeys.begin(), subkeys.end(),
                     [&](const std::shared_ptr<Key>& candidate) { return candidate.get() == &subkey; });
    if (found == subkeys.end())
        return nullptr;
    std::shared_ptr<Key> removed = std::move(*found);
    subkeys.erase(found);
    return removed;
}

const Value* Key::findValue(std::string_view valueName) const
{
    // Linear, because values are kept in write order, not sorted.
    for (const auto& value : values)
        if (compareNames(value.name, valueName) == 0)
            return &value;
    return nullptr;
}

void Key::setValue(Value value)
{
    // A replaced value keeps its position but takes the new value's name spelling, since the whole
    // Value is overwritten.
    for (auto& existing : values)
        if (compareNames(existing.name, value.name) == 0)
        {
            existing = std::move(value);
            return;
        }
    values.push_back(std::move(value));
}

bool Key::removeValue(std::string_view valueName)
{
    // True when anything was erased; setValue keeps names unique, so a name matches at most once.
    return std::erase_if(values,
                         [&](const Value& value) { return compareNames(value.name, valueName) == 0; }) != 0;
}

const KeySecurity& Key::effectiveSecurity() const
{
    return security ? *security : defaultKeySecurity();
}

void markDeleted(Key& key)
{
    // Uses an explicit stack instead of recursion, so deep trees cost no stack depth. Subkeys are
    // not detached; only the parent pointers are cleared, so the subtree stays reachable from the
    // deleted key.
    std::vector<Key*> pending{&key};
    while (!pending.empty())
    {
        Key* next = pending.back();
        pending.pop_back();
        next->deleted = true;
        next->parent = nullptr;
        for (const auto& subkey : next->subkeys)
            pending.push_back(subkey.get());
    }
}

std::string pathOf(const Key& key)
{
    std::vector<const std::string*> names;
    // Walks up until a key with no parent, so the root's own name is never part of a path, and a
    // deleted key (parent null) yields "". A key "CurrentControlSet" under "SYSTEM" under the root
    // gives "SYSTEM\CurrentControlSet".
    for (const Key* at = &key; at->parent != nullptr; at = at->parent)
        names.push_back(&at->name);
    std::string path;
    for (auto name = names.rbegin(); name != names.rend(); ++name)
        path += (path.empty() ? "" : "\\") + **name;
    return path;
}
} // namespace vistra::win32::registry
