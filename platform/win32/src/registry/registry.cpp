// HKEY_LOCAL_MACHINE, kept in a .reg file: read when first used, written back whole and atomically
// after every change.

#include "registry_tree.h"

#include <bench/bench.h>
#include <bench/runtime_directory.h>
#include <shlwapi.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <sstream>
#include <unistd.h>

namespace vistra::win32::registry
{
namespace
{

struct OpenKey
{
    std::shared_ptr<Key> key;
    ACCESS_MASK access = 0;
};

class Registry
{
public:
    std::mutex mutex;

    // Makes the registry named by the bench the one in force; ERROR_SUCCESS or ERROR_BADDB.
    LONG load()
    {
        std::string path;
        try
        {
            path = vistra::bench::current().windows.registry;
            if (path.empty())
                path = vistra::bench::runtimeDirectory() + "/registry.reg";
        }
        catch (const std::exception& error)
        {
            report("the registry file cannot be placed: " + std::string(error.what()));
            return ERROR_BADDB;
        }
        if (path == loadedPath && root)
            return broken ? ERROR_BADDB : ERROR_SUCCESS;

        if (root)
            markDeleted(*root);
        loadedPath = path;
        broken = false;
        root = std::make_shared<Key>();
        std::ifstream file(path, std::ios::binary);
        if (!file)
        {
            if (errno == ENOENT)
                return ERROR_SUCCESS;
            return fail(path + ": " + std::strerror(errno));
        }
        std::ostringstream text;
        text << file.rdbuf();
        try
        {
            root = parseRegFile(text.str());
        }
        catch (const RegFileError& error)
        {
            return fail(path + ": " + error.what());
        }
        return ERROR_SUCCESS;
    }

    // Writes the whole registry to a new file beside the old one, then puts it in the old one's place.
    LONG save()
    {
        const std::string text = formatRegFile(*root);
        std::string temporary = loadedPath + ".XXXXXX";
        const int descriptor = mkstemp(temporary.data());
        if (descriptor < 0)
        {
            report("cannot write " + loadedPath + ": " + std::strerror(errno));
            return ERROR_REGISTRY_IO_FAILED;
        }
        std::size_t written = 0;
        while (written < text.size())
        {
            const ssize_t result = ::write(descriptor, text.data() + written, text.size() - written);
            if (result < 0 && errno == EINTR)
                continue;
            if (result <= 0)
                break;
            written += static_cast<std::size_t>(result);
        }
        const bool complete = written == text.size() && fsync(descriptor) == 0;
        ::close(descriptor);
        if (!complete || std::rename(temporary.c_str(), loadedPath.c_str()) != 0)
        {
            report("cannot write " + loadedPath + ": " + std::strerror(errno));
            ::unlink(temporary.c_str());
            return ERROR_REGISTRY_IO_FAILED;
        }
        return ERROR_SUCCESS;
    }

    LONG resolve(HKEY handle, OpenKey& open)
    {
        if (const LONG result = load(); result != ERROR_SUCCESS)
            return result;
        if (handle == HKEY_LOCAL_MACHINE)
        {
            open = {root, KEY_ALL_ACCESS};
            return ERROR_SUCCESS;
        }
        const auto found = handles.find(reinterpret_cast<std::uintptr_t>(handle));
        if (found == handles.end())
            return ERROR_INVALID_HANDLE;
        if (found->second.key->deleted)
            return ERROR_KEY_DELETED;
        open = found->second;
        return ERROR_SUCCESS;
    }

    HKEY add(OpenKey open)
    {
        nextHandle += 4;
        handles.emplace(nextHandle, std::move(open));
        return reinterpret_cast<HKEY>(nextHandle);
    }

    bool close(HKEY handle) { return handles.erase(reinterpret_cast<std::uintptr_t>(handle)) == 1; }

    bool isHiveRoot(const Key& key) const { return key.parent == root.get(); }

private:
    LONG fail(const std::string& problem)
    {
        broken = true;
        report(problem);
        return ERROR_BADDB;
    }

    static void report(const std::string& problem) { std::cerr << "registry: " << problem << std::endl; }

    std::shared_ptr<Key> root;
    std::string loadedPath;
    bool broken = false;
    std::map<std::uintptr_t, OpenKey> handles;
    std::uintptr_t nextHandle = 0x1000;
};

Registry& theRegistry()
{
    static Registry instance;
    return instance;
}

// The key a path names below base: a trailing backslash names the same key; an empty path names base.
std::shared_ptr<Key> lookup(const std::shared_ptr<Key>& base, LPCSTR subKey, LONG& error)
{
    std::string_view path = subKey == nullptr ? std::string_view() : std::string_view(subKey);
    if (path.empty())
        return base;
    if (path.front() == '\\')
    {
        error = ERROR_BAD_PATHNAME;
        return nullptr;
    }
    if (path.back() == '\\')
        path.remove_suffix(1);
    auto key = base;
    while (true)
    {
        const std::size_t end = std::min(path.find('\\'), path.size());
        if (end == 0)
        {
            error = ERROR_BAD_PATHNAME;
            return nullptr;
        }
        key = key->findSubkey(path.substr(0, end));
        if (!key)
        {
            error = ERROR_FILE_NOT_FOUND;
            return nullptr;
        }
        if (end == path.size())
            return key;
        path.remove_prefix(end + 1);
    }
}

LONG openKey(HKEY key, LPCSTR subKey, REGSAM desired, PHKEY result)
{
    if (result == nullptr)
        return ERROR_INVALID_PARAMETER;
    auto& store = theRegistry();
    std::lock_guard lock(store.mutex);
    OpenKey base;
    if (const LONG status = store.resolve(key, base); status != ERROR_SUCCESS)
        return status;
    LONG status = ERROR_SUCCESS;
    const auto target = lookup(base.key, subKey, status);
    if (!target)
        return status;
    const ACCESS_MASK granted = grantedKeyAccess(target->effectiveSecurity());
    const ACCESS_MASK wanted = mapGenericKeyRights(desired & ~(KEY_WOW64_64KEY | KEY_WOW64_32KEY));
    const ACCESS_MASK specific = wanted & ~MAXIMUM_ALLOWED;
    if ((specific & ~granted) != 0 || ((wanted & MAXIMUM_ALLOWED) && granted == 0))
        return ERROR_ACCESS_DENIED;
    const ACCESS_MASK access = (wanted & MAXIMUM_ALLOWED) ? granted : specific;
    *result = store.add({target, access});
    return ERROR_SUCCESS;
}

// Runs an operation on an open key that needs the given rights on its handle.
template <typename Operation> LONG withKey(HKEY key, ACCESS_MASK needed, Operation operation)
{
    auto& store = theRegistry();
    std::lock_guard lock(store.mutex);
    OpenKey open;
    if (const LONG status = store.resolve(key, open); status != ERROR_SUCCESS)
        return status;
    if ((open.access & needed) != needed)
        return ERROR_ACCESS_DENIED;
    return operation(store, open);
}

bool copyName(const std::string& name, LPSTR buffer, LPDWORD length)
{
    if (buffer == nullptr || length == nullptr || name.size() + 1 > *length)
        return false;
    std::memcpy(buffer, name.c_str(), name.size() + 1);
    *length = static_cast<DWORD>(name.size());
    return true;
}

LONG copyData(const Value& value, LPDWORD type, LPBYTE data, LPDWORD dataLength)
{
    if (type != nullptr)
        *type = value.type;
    if (data != nullptr && dataLength == nullptr)
        return ERROR_INVALID_PARAMETER;
    if (dataLength == nullptr)
        return ERROR_SUCCESS;
    const DWORD size = static_cast<DWORD>(value.data.size());
    if (data != nullptr && *dataLength < size)
    {
        *dataLength = size;
        return ERROR_MORE_DATA;
    }
    if (data != nullptr && size != 0)
        std::memcpy(data, value.data.data(), size);
    *dataLength = size;
    return ERROR_SUCCESS;
}

// Deletes a key and everything below it, children first; the first key that cannot be deleted ends it.
LONG deleteTree(Registry& store, std::shared_ptr<Key> key)
{
    if (key->parent == nullptr || store.isHiveRoot(*key))
        return ERROR_ACCESS_DENIED;
    const ACCESS_MASK granted = grantedKeyAccess(key->effectiveSecurity());
    if (!key->subkeys.empty())
    {
        if ((granted & (KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE)) !=
            (KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE))
            return ERROR_ACCESS_DENIED;
        while (!key->subkeys.empty())
            if (const LONG status = deleteTree(store, key->subkeys.front()); status != ERROR_SUCCESS)
                return status;
    }
    if ((granted & DELETE) == 0)
        return ERROR_ACCESS_DENIED;
    key->parent->removeSubkey(*key);
    markDeleted(*key);
    return ERROR_SUCCESS;
}

} // namespace
} // namespace vistra::win32::registry

using namespace vistra::win32;
using namespace vistra::win32::registry;

extern "C" LSTATUS WINAPI RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM desired, PHKEY result)
{
    if (options != 0)
        return ERROR_INVALID_PARAMETER;
    return openKey(key, subKey, desired, result);
}

extern "C" LSTATUS WINAPI RegOpenKeyA(HKEY key, LPCSTR subKey, PHKEY result)
{
    if (result != nullptr && (subKey == nullptr || *subKey == '\0'))
    {
        *result = key;
        return ERROR_SUCCESS;
    }
    return openKey(key, subKey, MAXIMUM_ALLOWED, result);
}

extern "C" LSTATUS WINAPI RegCloseKey(HKEY key)
{
    if (key == HKEY_LOCAL_MACHINE)
        return ERROR_SUCCESS;
    auto& store = theRegistry();
    std::lock_guard lock(store.mutex);
    return store.close(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

extern "C" LSTATUS WINAPI RegQueryInfoKeyA(HKEY key, LPSTR className, LPDWORD classLength, LPDWORD reserved,
                                           LPDWORD subKeys, LPDWORD maxSubKeyLength, LPDWORD maxClassLength,
                                           LPDWORD values, LPDWORD maxValueNameLength, LPDWORD maxValueLength,
                                           LPDWORD securityDescriptorLength, PFILETIME lastWriteTime)
{
    if (reserved != nullptr || (className != nullptr && classLength == nullptr))
        return ERROR_INVALID_PARAMETER;
    return withKey(key, KEY_QUERY_VALUE,
                   [&](Registry&, const OpenKey& open) -> LONG
                   {
                       const Key& found = *open.key;
                       if (className != nullptr && *classLength > 0)
                           className[0] = '\0';
                       if (classLength != nullptr)
                           *classLength = 0;
                       if (subKeys != nullptr)
                           *subKeys = static_cast<DWORD>(found.subkeys.size());
                       if (maxSubKeyLength != nullptr)
                       {
                           *maxSubKeyLength = 0;
                           for (const auto& subkey : found.subkeys)
                               *maxSubKeyLength =
                                   std::max<DWORD>(*maxSubKeyLength, static_cast<DWORD>(subkey->name.size()));
                       }
                       if (maxClassLength != nullptr)
                           *maxClassLength = 0;
                       if (values != nullptr)
                           *values = static_cast<DWORD>(found.values.size());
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
                   [&](Registry&, const OpenKey& open) -> LONG
                   {
                       if (index >= open.key->subkeys.size())
                           return ERROR_NO_MORE_ITEMS;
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
                   [&](Registry&, const OpenKey& open) -> LONG
                   {
                       if (index >= open.key->values.size())
                           return ERROR_NO_MORE_ITEMS;
                       const Value& value = open.key->values[index];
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
                   [&](Registry&, const OpenKey& open) -> LONG
                   {
                       const Value* value = open.key->findValue(valueName == nullptr ? "" : valueName);
                       if (value == nullptr)
                           return ERROR_FILE_NOT_FOUND;
                       return copyData(*value, type, data, dataLength);
                   });
}

extern "C" LSTATUS WINAPI RegDeleteValueA(HKEY key, LPCSTR valueName)
{
    return withKey(key, KEY_SET_VALUE,
                   [&](Registry& store, const OpenKey& open) -> LONG
                   {
                       auto& values = open.key->values;
                       const std::string_view name = valueName == nullptr ? "" : valueName;
                       const auto before = values.size();
                       std::erase_if(values,
                                     [&](const Value& value) { return compareNames(value.name, name) == 0; });
                       if (values.size() == before)
                           return ERROR_FILE_NOT_FOUND;
                       return store.save();
                   });
}

extern "C" LSTATUS WINAPI RegDeleteKeyA(HKEY key, LPCSTR subKey)
{
    if (subKey == nullptr)
        return ERROR_INVALID_PARAMETER;
    return withKey(key, 0,
                   [&](Registry& store, const OpenKey& open) -> LONG
                   {
                       LONG status = ERROR_SUCCESS;
                       const auto target = lookup(open.key, subKey, status);
                       if (!target)
                           return status;
                       if (target->parent == nullptr || store.isHiveRoot(*target) ||
                           !target->subkeys.empty() ||
                           (grantedKeyAccess(target->effectiveSecurity()) & DELETE) == 0)
                           return ERROR_ACCESS_DENIED;
                       target->parent->removeSubkey(*target);
                       markDeleted(*target);
                       return store.save();
                   });
}

extern "C" DWORD WINAPI SHDeleteKeyA(HKEY key, LPCSTR subKey)
{
    return static_cast<DWORD>(withKey(key, 0,
                                      [&](Registry& store, const OpenKey& open) -> LONG
                                      {
                                          LONG status = ERROR_SUCCESS;
                                          const auto target = lookup(open.key, subKey, status);
                                          if (!target)
                                              return status;
                                          const bool hadChildren = !target->subkeys.empty();
                                          status = deleteTree(store, target);
                                          if (status == ERROR_SUCCESS || hadChildren)
                                          {
                                              const LONG saved = store.save();
                                              if (status == ERROR_SUCCESS)
                                                  status = saved;
                                          }
                                          return status;
                                      }));
}

extern "C" LSTATUS WINAPI RegGetKeySecurity(HKEY key, SECURITY_INFORMATION information,
                                            PSECURITY_DESCRIPTOR descriptor, LPDWORD descriptorLength)
{
    if (descriptorLength == nullptr)
        return ERROR_INVALID_PARAMETER;
    if (information & SACL_SECURITY_INFORMATION)
        return ERROR_PRIVILEGE_NOT_HELD;
    return withKey(key, READ_CONTROL,
                   [&](Registry&, const OpenKey& open) -> LONG
                   {
                       const auto bytes =
                           toSelfRelativeDescriptor(open.key->effectiveSecurity(), information);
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
    ACCESS_MASK needed = 0;
    if (information & DACL_SECURITY_INFORMATION)
        needed |= WRITE_DAC;
    if (information & OWNER_SECURITY_INFORMATION)
        needed |= WRITE_OWNER;
    return withKey(key, needed,
                   [&](Registry& store, const OpenKey& open) -> LONG
                   {
                       KeySecurity security = open.key->effectiveSecurity();
                       if (!applyDescriptor(descriptor, information, security))
                           return ERROR_INVALID_PARAMETER;
                       if (security == defaultKeySecurity())
                           open.key->security.reset();
                       else
                           open.key->security = security;
                       return store.save();
                   });
}
