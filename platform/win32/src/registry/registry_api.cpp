// The registry calls of the Windows API over the shared registry (shared_registry.h): opening keys by
// path with the rights their security grants, reading keys and values, and the changes, each checked on
// the tree as the file holds it.

#include "shared_registry.h"

#include <shlwapi.h>

#include <algorithm>
#include <cstring>
#include <unordered_set>

namespace vistra::win32::registry
{
namespace
{

// The key a path names below base: a trailing backslash names the same key; an empty path names base.
std::shared_ptr<Key> lookup(const std::shared_ptr<Key>& base, LPCSTR subKey, LONG& error)
{
    // A null subKey is handled as an empty path, so both return base and leave error untouched.
    std::string_view path = subKey == nullptr ? std::string_view() : std::string_view(subKey);
    if (path.empty())
        return base;
    // A leading backslash is rejected rather than read as a root: "\Software" fails with
    // ERROR_BAD_PATHNAME.
    if (path.front() == '\\')
    {
        error = ERROR_BAD_PATHNAME;
        return nullptr;
    }
    // Only one trailing backslash is dropped. "A\\" becomes "A\", and after "A" is found the loop
    // meets an empty segment and fails with ERROR_BAD_PATHNAME.
    if (path.back() == '\\')
        path.remove_suffix(1);
    auto key = base;
    while (true)
    {
        // end is the length of the next segment. When no backslash is left, find returns npos and
        // min clamps it to the rest of the path. A doubled separator, as in "A\\B", gives end 0 on
        // the second segment.
        const std::size_t end = std::min(path.find('\\'), path.size());
        if (end == 0)
        {
            error = ERROR_BAD_PATHNAME;
            return nullptr;
        }
        // Each segment is looked up only among the direct subkeys of the key reached so far.
        key = key->findSubkey(path.substr(0, end));
        if (!key)
        {
            error = ERROR_FILE_NOT_FOUND;
            return nullptr;
        }
        // For "A\B" the first pass has end 1, finds A and drops "A\", leaving "B". The second pass
        // has end 1 equal to the size, so it returns B.
        if (end == path.size())
            return key;
        path.remove_prefix(end + 1);
    }
}

// Opens subKey below an open handle and registers a new handle for the key found. The rights come
// from the target key's own security, not from the base handle's access. The store mutex is held
// across resolve, lookup and add, so all three see one state of the tree.
LONG openKey(HKEY key, LPCSTR subKey, REGSAM desired, PHKEY result)
{
    if (result == nullptr)
        return ERROR_INVALID_PARAMETER;
    auto& store = theRegistry();
    std::lock_guard lock(store.mutex);
    OpenKey base;
    // resolve maps the HKEY to its OpenKey entry, and any failure status is passed back unchanged.
    if (const LONG status = store.resolve(key, base); status != ERROR_SUCCESS)
        return status;
    LONG status = ERROR_SUCCESS;
    const auto target = lookup(base.key, subKey, status);
    if (!target)
        return status;
    const ACCESS_MASK granted = grantedKeyAccess(target->effectiveSecurity());
    // The WOW64 view bits are removed before mapping, so they never count as rights asked for.
    // Generic rights are then mapped to key-specific ones.
    const ACCESS_MASK wanted = mapGenericKeyRights(desired & ~(KEY_WOW64_64KEY | KEY_WOW64_32KEY));
    const ACCESS_MASK specific = wanted & ~MAXIMUM_ALLOWED;
    // Every specific right asked for must be granted, and MAXIMUM_ALLOWED needs at least one
    // granted right. For example, KEY_QUERY_VALUE|MAXIMUM_ALLOWED against granted
    // KEY_QUERY_VALUE|KEY_SET_VALUE passes.
    if ((specific & ~granted) != 0 || ((wanted & MAXIMUM_ALLOWED) && granted == 0))
        return ERROR_ACCESS_DENIED;
    // With MAXIMUM_ALLOWED the handle carries every granted right (both rights in the example
    // above). Otherwise it carries exactly the specific rights asked for. The checks in withKey
    // and changeKey test against this mask.
    const ACCESS_MASK access = (wanted & MAXIMUM_ALLOWED) ? granted : specific;
    *result = store.add({target, access});
    return ERROR_SUCCESS;
}

// Runs an operation on an open key that needs the given rights on its handle.
template <typename Operation> LONG withKey(HKEY key, ACCESS_MASK needed, Operation operation)
{
    // The mutex is held through the resolve, the rights check and the operation, so the operation
    // reads the same tree the check used.
    auto& store = theRegistry();
    std::lock_guard lock(store.mutex);
    OpenKey open;
    if (const LONG status = store.resolve(key, open); status != ERROR_SUCCESS)
        return status;
    // Every bit of needed must be on the handle; a needed of 0 always passes.
    if ((open.access & needed) != needed)
        return ERROR_ACCESS_DENIED;
    return operation(store, open);
}

// Plans a change of an open key that needs the given rights on its handle, and makes it (see
// SharedRegistry::change). The plan sees the tree as the file holds it under the exclusive lock.
template <typename Plan> LONG changeKey(HKEY key, ACCESS_MASK needed, Plan plan)
{
    auto& store = theRegistry();
    std::lock_guard lock(store.mutex);
    OpenKey open;
    if (const LONG status = store.resolve(key, open); status != ERROR_SUCCESS)
        return status;
    // The handle is resolved before the change and looked up again inside the plan. The rights
    // check is made on that second lookup, so it holds for the state the plan actually sees.
    return store.change(
        [&](Change& change) -> LONG
        {
            OpenKey current;
            if (const LONG status = store.lookupHandle(key, current); status != ERROR_SUCCESS)
                return status;
            if ((current.access & needed) != needed)
                return ERROR_ACCESS_DENIED;
            // The plans here only fill change.record and change.apply and leave the tree as it is.
            // The edit itself is held back in the apply closure.
            return plan(store, current, change);
        });
}

// Needs room for the name plus its terminator. If the buffer is too small it returns false and
// leaves both buffer and *length untouched. On success *length excludes the terminator: a
// 5-character name needs *length of at least 6 and comes back as 5.
bool copyName(const std::string& name, LPSTR buffer, LPDWORD length)
{
    if (buffer == nullptr || length == nullptr || name.size() + 1 > *length)
        return false;
    std::memcpy(buffer, name.c_str(), name.size() + 1);
    *length = static_cast<DWORD>(name.size());
    return true;
}

// type is written first, whatever happens after. With data null and dataLength set, only the size
// is reported and the call succeeds. Passing data without dataLength is invalid.
LONG copyData(const Value& value, LPDWORD type, LPBYTE data, LPDWORD dataLength)
{
    if (type != nullptr)
        *type = value.type;
    if (data != nullptr && dataLength == nullptr)
        return ERROR_INVALID_PARAMETER;
    if (dataLength == nullptr)
        return ERROR_SUCCESS;
    const DWORD size = static_cast<DWORD>(value.data.size());
    // A short buffer gets the needed size back with nothing copied: a 12-byte value with
    // *dataLength 8 returns ERROR_MORE_DATA and sets *dataLength to 12.
    if (data != nullptr && *dataLength < size)
    {
        *dataLength = size;
        return ERROR_MORE_DATA;
    }
    // An empty value copies nothing but still reports size 0.
    if (data != nullptr && size != 0)
        std::memcpy(data, value.data.data(), size);
    *dataLength = size;
    return ERROR_SUCCESS;
}

// Plans deleting a key and everything below it, children first, as Windows does it: the first key that
// cannot be deleted ends it, and the keys deleted before it stay deleted. No recursion.
LONG planDeleteTree(SharedRegistry& store, const std::shared_ptr<Key>& top, Change& change)
{
    // A key with no parent, and any hive root, is refused before the walk starts, so nothing is
    // planned for them.
    if (top->parent == nullptr || store.isHiveRoot(*top))
        return ERROR_ACCESS_DENIED;
    // Each frame holds a key and the index of its next child to visit. The explicit stack takes
    // the place of recursion.
    struct Frame
    {
        Key* key;
        std::size_t next;
    };
    std::vector<Frame> pending{{top.get(), 0}};
    std::vector<Key*> deletedInOrder;
    LONG status = ERROR_SUCCESS;
    // A key with children needs both enumerate and query rights, because its children must be
    // listed. A leaf key needs neither.
    const auto mayList = [](const Key& key)
    {
        const ACCESS_MASK needed = KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE;
        return key.subkeys.empty() || (grantedKeyAccess(key.effectiveSecurity()) & needed) == needed;
    };
    if (!mayList(*top))
        status = ERROR_ACCESS_DENIED;
    while (status == ERROR_SUCCESS && !pending.empty())
    {
        // The reference taken from back() would dangle after push_back reallocates pending. The
        // continue after each push keeps it from being used again.
        Frame& frame = pending.back();
        if (frame.next < frame.key->subkeys.size())
        {
            Key* child = frame.key->subkeys[frame.next++].get();
            if (!mayList(*child))
                status = ERROR_ACCESS_DENIED;
            else
                pending.push_back({child, 0});
            continue;
        }
        // A key is deleted only once all its children are done, and only if its own security
        // grants DELETE. A refusal stops the walk, but keys already added to deletedInOrder stay
        // in it.
        if ((grantedKeyAccess(frame.key->effectiveSecurity()) & DELETE) == 0)
            status = ERROR_ACCESS_DENIED;
        else
        {
            // deletedInOrder ends up children before parents, with top last if the walk reaches
            // it.
            deletedInOrder.push_back(frame.key);
            pending.pop_back();
        }
    }
    // One record per deleted key whose parent stays.
    const std::unordered_set<const Key*> deleted(deletedInOrder.begin(), deletedInOrder.end());
    std::vector<std::shared_ptr<Key>> tops;
    for (Key* key : deletedInOrder)
        if (!deleted.contains(key->parent))
        {
            change.record += formatKeyDeletion(pathOf(*key), store.fileForm());
            // tops holds owning pointers taken from the parent's list, so the apply closure keeps
            // each key alive on its own while it removes and marks it.
            for (const auto& sibling : key->parent->subkeys)
                if (sibling.get() == key)
                    tops.push_back(sibling);
        }
    // Only the topmost deleted keys are removed; their descendants go with them. The record and
    // apply describe the keys deleted before any refusal, and the status is returned beside them.
    change.apply = [tops]
    {
        for (const auto& key : tops)
        {
            key->parent->removeSubkey(*key);
            markDeleted(*key);
        }
    };
    return status;
}

} // namespace
} // namespace vistra::win32::registry

using namespace vistra::win32;
using namespace vistra::win32::registry;

// Only an options value of 0 is accepted; everything else goes through openKey.
extern "C" LSTATUS WINAPI RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM desired, PHKEY result)
{
    if (options != 0)
        return ERROR_INVALID_PARAMETER;
    return openKey(key, subKey, desired, result);
}

// An empty or null subKey hands back the same handle without registering a new one. Any other path
// opens with MAXIMUM_ALLOWED.
extern "C" LSTATUS WINAPI RegOpenKeyA(HKEY key, LPCSTR subKey, PHKEY result)
{
    if (result != nullptr && (subKey == nullptr || *subKey == '\0'))
    {
        *result = key;
        return ERROR_SUCCESS;
    }
    return openKey(key, subKey, MAXIMUM_ALLOWED, result);
}

// Closing HKEY_LOCAL_MACHINE always succeeds without touching the store. Any other handle must be
// one the store knows.
extern "C" LSTATUS WINAPI RegCloseKey(HKEY key)
{
    if (key == HKEY_LOCAL_MACHINE)
        return ERROR_SUCCESS;
    auto& store = theRegistry();
    std::lock_guard lock(store.mutex);
    return store.close(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

// Needs KEY_QUERY_VALUE on the handle. The class name is always empty and the last write time is
// zero.
extern "C" LSTATUS WINAPI RegQueryInfoKeyA(HKEY key, LPSTR className, LPDWORD classLength, LPDWORD reserved,
                                           LPDWORD subKeys, LPDWORD maxSubKeyLength, LPDWORD maxClassLength,
                                           LPDWORD values, LPDWORD maxValueNameLength, LPDWORD maxValueLength,
                                           LPDWORD securityDescriptorLength, PFILETIME lastWriteTime)
{
    // reserved must be null, and a class buffer needs its length.
    if (reserved != nullptr || (className != nullptr && classLength == nullptr))
        return ERROR_INVALID_PARAMETER;
    return withKey(key, KEY_QUERY_VALUE,
                   [&](SharedRegistry&, const OpenKey& open) -> LONG
                   {
                       const Key& found = *open.key;
                       // The terminator is written only when the buffer has room for it.
                       if (className != nullptr && *classLength > 0)
                           className[0] = '\0';
                       if (classLength != nullptr)
                           *classLength = 0;
                       if (subKeys != nullptr)
                           *subKeys = static_cast<DWORD>(found.subkeys.size());
                       if (maxSubKeyLength != nullptr)
                       {
                           *maxSubKeyLength = 0;
                           // Lengths are in characters and exclude the terminator; a key with no
                           // subkeys reports 0.
                           for (const auto& subkey : found.subkeys)
                               *maxSubKeyLength =
                                   std::max<DWORD>(*maxSubKeyLength, static_cast<DWORD>(subkey->name.size()));
                       }
                       if (maxClassLength != nullptr)
                           *maxClassLength = 0;
                       if (values != nullptr)
                           *values = static_cast<DWORD>(found.values.size());
                       // The value maxima are found in one pass, even when neither output is asked
                       // for.
                       DWORD longestName = 0;
                       DWORD longestData = 0;
                       for (const auto& value : found.values)
                       {
                           longestName = std::max<DWORD>(longestName, static_cast<DWORD>(value.name.size()));
                           longestData = std::max<DWORD>(longestData, static_cast<DWORD>(value.data.size()));
                       }
                       if (maxValueNameLength != nullptr)
                           *maxValueNameLength = longestName;
                       if (maxValueLength != nullptr)
                           *maxValueLength = longestData;
                       // Reports the size of the self-relative descriptor with owner and DACL, the
                       // same form RegGetKeySecurity builds.
                       if (securityDescriptorLength != nullptr)
                           *securityDescriptorLength =
                               static_cast<DWORD>(toSelfRelativeDescriptor(found.effectiveSecurity(),
                                                                           OWNER_SECURITY_INFORMATION |
                                                                               DACL_SECURITY_INFORMATION)
                                                      .size());
                       if (lastWriteTime != nullptr)
                           *lastWriteTime = FILETIME{};
                       return ERROR_SUCCESS;
                   });
}

extern "C" LSTATUS WINAPI RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD nameLength,
                                        LPDWORD reserved, LPSTR className, LPDWORD classLength,
                                        PFILETIME lastWriteTime)
{
    if (name == nullptr || nameLength == nullptr || reserved != nullptr ||
        (className != nullptr && classLength == nullptr))
        return ERROR_INVALID_PARAMETER;
    return withKey(key, KEY_ENUMERATE_SUB_KEYS,
                   [&](SharedRegistry&, const OpenKey& open) -> LONG
                   {
                       // Indices follow the order of the subkeys list; one past the end reports
                       // ERROR_NO_MORE_ITEMS.
                       if (index >= open.key->subkeys.size())
                           return ERROR_NO_MORE_ITEMS;
                       // A name buffer that is too small gives ERROR_MORE_DATA with nameLength
                       // unchanged, because copyName writes nothing on failure.
                       if (!copyName(open.key->subkeys[index]->name, name, nameLength))
                           return ERROR_MORE_DATA;
                       if (className != nullptr && *classLength > 0)
                           className[0] = '\0';
                       if (classLength != nullptr)
                           *classLength = 0;
                       if (lastWriteTime != nullptr)
                           *lastWriteTime = FILETIME{};
                       return ERROR_SUCCESS;
                   });
}

extern "C" LSTATUS WINAPI RegEnumValueA(HKEY key, DWORD index, LPSTR valueName, LPDWORD valueNameLength,
                                        LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD dataLength)
{
    if (valueName == nullptr || valueNameLength == nullptr || reserved != nullptr)
        return ERROR_INVALID_PARAMETER;
    return withKey(key, KEY_QUERY_VALUE,
                   [&](SharedRegistry&, const OpenKey& open) -> LONG
                   {
                       if (index >= open.key->values.size())
                           return ERROR_NO_MORE_ITEMS;
                       const Value& value = open.key->values[index];
                       // The name is copied before the data, so a failed name copy leaves data and
                       // dataLength untouched, although type is never written then.
                       if (!copyName(value.name, valueName, valueNameLength))
                           return ERROR_MORE_DATA;
                       return copyData(value, type, data, dataLength);
                   });
}

extern "C" LSTATUS WINAPI RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type,
                                           LPBYTE data, LPDWORD dataLength)
{
    if (reserved != nullptr)
        return ERROR_INVALID_PARAMETER;
    return withKey(key, KEY_QUERY_VALUE,
                   [&](SharedRegistry&, const OpenKey& open) -> LONG
                   {
                       // A null valueName and an empty one both look up the value whose name is
                       // the empty string.
                       const Value* value = open.key->findValue(valueName == nullptr ? "" : valueName);
                       if (value == nullptr)
                           return ERROR_FILE_NOT_FOUND;
                       return copyData(*value, type, data, dataLength);
                   });
}

extern "C" LSTATUS WINAPI RegDeleteValueA(HKEY key, LPCSTR valueName)
{
    // The name is copied into a std::string so the apply closure can hold it by value after the
    // caller's pointer is gone.
    const std::string name = valueName == nullptr ? "" : valueName;
    return changeKey(key, KEY_SET_VALUE,
                     [&](SharedRegistry& store, const OpenKey& open, Change& change) -> LONG
                     {
                         const Value* value = open.key->findValue(name);
                         if (value == nullptr)
                             return ERROR_FILE_NOT_FOUND;
                         change.record =
                             formatValueDeletion(pathOf(*open.key), value->name, store.fileForm());
                         // The closure captures the key's shared_ptr and the name by value,
                         // because the plan's references end when the plan returns.
                         change.apply = [target = open.key, name] { target->removeValue(name); };
                         return ERROR_SUCCESS;
                     });
}

extern "C" LSTATUS WINAPI RegDeleteKeyA(HKEY key, LPCSTR subKey)
{
    if (subKey == nullptr)
        return ERROR_INVALID_PARAMETER;
    // The handle needs no rights (needed 0). Permission comes from DELETE in the target key's own
    // security.
    return changeKey(key, 0,
                     [&](SharedRegistry& store, const OpenKey& open, Change& change) -> LONG
                     {
                         LONG status = ERROR_SUCCESS;
                         const auto target = lookup(open.key, subKey, status);
                         if (!target)
                             return status;
                         // Only a childless key can be deleted here; a key with subkeys gives
                         // ERROR_ACCESS_DENIED, and SHDeleteKeyA deletes whole trees.
                         if (target->parent == nullptr || store.isHiveRoot(*target) ||
                             !target->subkeys.empty() ||
                             (grantedKeyAccess(target->effectiveSecurity()) & DELETE) == 0)
                             return ERROR_ACCESS_DENIED;
                         change.record = formatKeyDeletion(pathOf(*target), store.fileForm());
                         change.apply = [target]
                         {
                             target->parent->removeSubkey(*target);
                             markDeleted(*target);
                         };
                         return ERROR_SUCCESS;
                     });
}

// A null subKey reaches lookup as an empty path, so the handle's own key becomes the top of the
// tree to delete. The LONG status is returned cast to DWORD.
extern "C" DWORD WINAPI SHDeleteKeyA(HKEY key, LPCSTR subKey)
{
    return static_cast<DWORD>(
        changeKey(key, 0,
                  [&](SharedRegistry& store, const OpenKey& open, Change& change) -> LONG
                  {
                      LONG status = ERROR_SUCCESS;
                      const auto target = lookup(open.key, subKey, status);
                      if (!target)
                          return status;
                      return planDeleteTree(store, target, change);
                  }));
}

extern "C" LSTATUS WINAPI RegGetKeySecurity(HKEY key, SECURITY_INFORMATION information,
                                            PSECURITY_DESCRIPTOR descriptor, LPDWORD descriptorLength)
{
    if (descriptorLength == nullptr)
        return ERROR_INVALID_PARAMETER;
    // SACL access is refused outright, before the handle is checked.
    if (information & SACL_SECURITY_INFORMATION)
        return ERROR_PRIVILEGE_NOT_HELD;
    return withKey(key, READ_CONTROL,
                   [&](SharedRegistry&, const OpenKey& open) -> LONG
                   {
                       const auto bytes =
                           toSelfRelativeDescriptor(open.key->effectiveSecurity(), information);
                       // A null descriptor works as a size query, returning the needed length with
                       // ERROR_INSUFFICIENT_BUFFER.
                       if (descriptor == nullptr || *descriptorLength < bytes.size())
                       {
                           *descriptorLength = static_cast<DWORD>(bytes.size());
                           return ERROR_INSUFFICIENT_BUFFER;
                       }
                       std::memcpy(descriptor, bytes.data(), bytes.size());
                       *descriptorLength = static_cast<DWORD>(bytes.size());
                       return ERROR_SUCCESS;
                   });
}

extern "C" LSTATUS WINAPI RegSetKeySecurity(HKEY key, SECURITY_INFORMATION information,
                                            PSECURITY_DESCRIPTOR descriptor)
{
    if (information & SACL_SECURITY_INFORMATION)
        return ERROR_PRIVILEGE_NOT_HELD;
    // The rights needed follow the information bits: DACL needs WRITE_DAC and owner needs
    // WRITE_OWNER. Other bits add nothing, so they need no rights.
    ACCESS_MASK needed = 0;
    if (information & DACL_SECURITY_INFORMATION)
        needed |= WRITE_DAC;
    if (information & OWNER_SECURITY_INFORMATION)
        needed |= WRITE_OWNER;
    return changeKey(key, needed,
                     [&](SharedRegistry& store, const OpenKey& open, Change& change) -> LONG
                     {
                         // Starting from the effective security keeps the parts that information
                         // does not name.
                         KeySecurity security = open.key->effectiveSecurity();
                         // A descriptor that cannot be applied is reported before the root check.
                         if (!applyDescriptor(descriptor, information, security))
                             return ERROR_INVALID_PARAMETER;
                         if (open.key->parent == nullptr)
                             return ERROR_ACCESS_DENIED; // HKEY_LOCAL_MACHINE's own security is fixed
                         change.record = formatKeySecurity(pathOf(*open.key), security, store.fileForm());
                         change.apply = [target = open.key, security]
                         {
                             // When the result equals the default security, the key stores no
                             // security of its own.
                             if (security == defaultKeySecurity())
                                 target->security.reset();
                             else
                                 target->security = security;
                         };
                         return ERROR_SUCCESS;
                     });
}

// Needs a valid handle but no rights on it. flush takes no key, so it writes the whole store
// rather than just this key.
extern "C" LSTATUS WINAPI RegFlushKey(HKEY key)
{
    auto& store = theRegistry();
    std::lock_guard lock(store.mutex);
    OpenKey open;
    if (const LONG status = store.resolve(key, open); status != ERROR_SUCCESS)
        return status;
    return store.flush();
}
