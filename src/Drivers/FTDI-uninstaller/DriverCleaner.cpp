/*
 * Implements the registry, file and access primitives that concrete cleaners combine into their
 * cleaning sequences, recording progress in the object's log text and failures in its error text.
 * Prefix-based deletions scan a key's subkeys or values and, because a deletion shifts the
 * enumeration indices, rescan from index zero after each deletion until a pass deletes nothing.
 * When a key tree resists deletion, deleteKeyTree grants Administrators full access over the tree
 * through grantTreeAccess and grantKeyAccess, which save each replaced access list in
 * replacedAccess, retries, and puts those lists back through restoreReplacedAccess if the retry
 * fails too. File deletion covers single files, a folder's files, driver store folders named by a
 * list, and OEM INF files that mention a device id.
 */
#include "DriverCleaner.h"

#include <shlwapi.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <share.h>

namespace
{

// Case-insensitive "text starts with prefix", comparing the first strlen(prefix) characters.
bool startsWith(const char* text, const std::string& prefix)
{
    // An empty prefix matches any text; the deleting callers check emptyPrefix first so that no
    // scan matches everything.
    for (std::size_t index = 0; index < prefix.size(); ++index)
    {
        // Reaching the text's terminator first means the text is shorter than the prefix and
        // cannot start with it; it also keeps the loop from reading past the text.
        if (text[index] == '\0')
            return false;
        if (std::tolower(static_cast<unsigned char>(text[index])) !=
            std::tolower(static_cast<unsigned char>(prefix[index])))
            return false;
    }
    return true;
}

// Writes the code's bits as an unsigned 32-bit number in lowercase hexadecimal without leading
// zeros, e.g. 5 gives "5" and 1010 gives "3f2"; 16 characters hold the at most 8 digits.
std::string hex(LONG code)
{
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof(digits), static_cast<std::uint32_t>(code), 16).ptr;
    return std::string(digits, end);
}

// A setup-class instance key name: the class GUID in braces, a backslash and four decimal digits.
bool isClassInstance(const char* driver)
{
    // The shape is 43 characters: 38 for the braced GUID, one backslash and four digits, so a name
    // ending in "\0003" can pass while one ending in "\003" already fails on length.
    static constexpr char shape[] = "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}\\dddd";
    if (std::strlen(driver) != sizeof(shape) - 1)
        return false;
    for (std::size_t index = 0; index < sizeof(shape) - 1; ++index)
    {
        const auto character = static_cast<unsigned char>(driver[index]);
        // Places marked 'x' take a hex digit of either case, places marked 'd' a decimal digit,
        // and every other place must equal the shape's own character: a brace, a hyphen or the
        // backslash.
        const bool fits = shape[index] == 'x'   ? std::isxdigit(character) != 0
                          : shape[index] == 'd' ? std::isdigit(character) != 0
                                                : character == static_cast<unsigned char>(shape[index]);
        if (!fits)
            return false;
    }
    return true;
}

// Opens a key under HKEY_LOCAL_MACHINE, returning null on any failure without an error line;
// callers treat null as nothing to do.
HKEY openKey(const std::string& path, REGSAM access)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, access, &key) != ERROR_SUCCESS)
        return nullptr;
    return key;
}

bool countSubkeys(HKEY key, DWORD& count)
{
    return RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr, nullptr,
                            nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

bool countValues(HKEY key, DWORD& count)
{
    return RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, nullptr,
                            nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

// The buffer size is passed as the length, so a subkey name that does not fit with its terminator
// makes the call fail, which ends every loop that uses this call as its condition.
bool subkeyName(HKEY key, DWORD index, char (&name)[DriverCleaner::registryTextSize])
{
    DWORD length = sizeof(name);
    return RegEnumKeyExA(key, index, name, &length, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

// Reads a value into a text of registryTextSize bytes, always terminated.
bool readText(HKEY key, const char* valueName, char (&text)[DriverCleaner::registryTextSize + 1])
{
    // Only registryTextSize bytes are offered although the buffer has one more, so the terminator
    // index below is at most 256 and in range even when the data fills the offered space
    // unterminated; larger data makes the query fail.
    DWORD size = DriverCleaner::registryTextSize;
    if (RegQueryValueExA(key, valueName, nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size) !=
        ERROR_SUCCESS)
        return false;
    text[std::min<DWORD>(size, DriverCleaner::registryTextSize)] = '\0';
    return true;
}

// Deletes, one at a time, the subkeys that match, enumerating again from the start after every deletion;
// a subkey that cannot be deleted ends the scan.
template <typename Matches>
void deleteMatchingSubkeys(DriverCleaner& cleaner, HKEY key, const std::string& keyPath, Matches matches)
{
    // Restarting is needed because deleting a subkey shifts the indices of those after it, so
    // going on with the next index would skip one; the loop ends when a full pass deletes nothing.
    bool deleted = true;
    while (deleted)
    {
        deleted = false;
        DWORD count = 0;
        // A count that cannot be read, or no subkeys left, ends the scan.
        if (!countSubkeys(key, count) || count == 0)
            return;
        char name[DriverCleaner::registryTextSize];
        for (DWORD index = 0; subkeyName(key, index, name); ++index)
        {
            if (!matches(name))
                continue;
            // Giving up on the first failure keeps the next pass from finding and retrying the
            // same subkey forever.
            if (cleaner.deleteKeyTree(keyPath, name) != 0)
                return;
            deleted = true;
            break;
        }
    }
}

} // namespace

DriverCleaner::DriverCleaner()
{
    clearTexts();
}

DriverCleaner::~DriverCleaner() = default;

// The lengths go back to zero with the texts, so addError and addLog append from the start again.
void DriverCleaner::clearTexts()
{
    errors[0] = '\0';
    log[0] = '\0';
    errorsLength = 0;
    logLength = 0;
}

// A line goes in whole or, when it no longer fits, not at all.
void DriverCleaner::addError(const std::string& line)
{
    // The +1 keeps room for the terminator copied with the line; e.g. with 1000 bytes used, a
    // 30-character line needs 1031 > 1024 and is dropped, while a later 23-character line needs
    // exactly 1024 and still fits.
    if (errorsLength + line.size() + 1 > errorTextCapacity)
        return;
    // The line's terminator is copied too, so the text stays terminated and errorsLength points at
    // it, where the next line will start.
    std::memcpy(errors + errorsLength, line.c_str(), line.size() + 1);
    errorsLength += line.size();
}

void DriverCleaner::addLog(const std::string& line)
{
    // The same whole-line rule as addError, against the 10240-byte log.
    if (logLength + line.size() + 1 > logTextCapacity)
        return;
    std::memcpy(log + logLength, line.c_str(), line.size() + 1);
    logLength += line.size();
}

// Returns true, meaning skip, for an empty prefix: startsWith would match every name with it and
// the caller would delete every subkey or value it scans.
bool DriverCleaner::emptyPrefix(const std::string& prefix, const std::string& key)
{
    if (!prefix.empty())
        return false;
    addError("empty prefix: " + key + " skipped\n");
    return true;
}

bool DriverCleaner::valueHasPrefix(const std::string& key, const std::string& subkey, const char* valueName,
                                   const std::string& prefix)
{
    // The two parts are joined without a separator, so key must end in a backslash for the path to
    // name the subkey.
    HKEY opened = openKey(key + subkey, KEY_READ);
    if (opened == nullptr)
        return false;
    char data[registryTextSize + 1] = {};
    const bool read = readText(opened, valueName, data);
    RegCloseKey(opened);
    // A missing key or value, or data too long for the buffer, counts as no match.
    return read && startsWith(data, prefix);
}

bool DriverCleaner::readDriverValue(const std::string& key, const std::string& subkey,
                                    char (&driver)[registryTextSize])
{
    // Here a backslash is inserted, since the device paths built by deleteClassKeysOfDevices end
    // with the device name.
    HKEY opened = openKey(key + "\\" + subkey, KEY_READ);
    if (opened == nullptr)
        return false;
    char data[registryTextSize + 1] = {};
    const bool read = readText(opened, "Driver", data);
    RegCloseKey(opened);
    if (!read)
        return false;
    // The text may hold up to 256 characters while driver has 256 bytes, so at most 255 are kept
    // to leave room for the terminator.
    const std::size_t length = std::min(std::strlen(data), registryTextSize - 1);
    std::memcpy(driver, data, length);
    driver[length] = '\0';
    return true;
}

// Returns 0 on success and the second SHDeleteKeyA result otherwise; the first attempt's failure
// code is not returned.
LONG DriverCleaner::deleteKeyTree(const std::string& key, const std::string& subkey)
{
    const std::string path = key + subkey;
    addLog("DELETING: " + path + "\n");
    if (SHDeleteKeyA(HKEY_LOCAL_MACHINE, path.c_str()) == ERROR_SUCCESS)
        return 0;
    // Only the access lists saved for this attempt are kept, so a restore touches only this tree.
    replacedAccess.clear();
    grantTreeAccess(path);
    const DWORD result = SHDeleteKeyA(HKEY_LOCAL_MACHINE, path.c_str());
    if (result == ERROR_SUCCESS)
    {
        // Once the tree is gone, the saved lists have no keys to return to.
        replacedAccess.clear();
        return 0;
    }
    addError("can't delete key " + path + "\n");
    // The retry may have removed part of the tree; the restore skips keys that no longer open.
    restoreReplacedAccess();
    return static_cast<LONG>(result);
}

void DriverCleaner::grantTreeAccess(const std::string& path)
{
    addLog("SET ALL ACCESS: " + path + "\n");
    // A key that cannot be opened for reading is left as it is, together with everything below it.
    HKEY key = openKey(path, KEY_READ);
    if (key == nullptr)
        return;
    DWORD count = 0;
    if (countSubkeys(key, count))
    {
        if (count == 0)
            grantKeyAccess(path);
        char name[registryTextSize];
        // Walks depth first: each subkey's tree is granted before its parent, and the parent is
        // granted again after each subkey, e.g. for A with leaf subkeys B and C the order is B, A,
        // C, A; grantKeyAccess saves a key's list once per attempt, so repeats only set the new
        // list again.
        for (DWORD index = 0; count != 0 && subkeyName(key, index, name); ++index)
        {
            grantTreeAccess(path + "\\" + name);
            grantKeyAccess(path);
        }
    }
    RegCloseKey(key);
}

void DriverCleaner::grantKeyAccess(const std::string& path)
{
    HKEY key = nullptr;
    if (RegOpenKeyA(HKEY_LOCAL_MACHINE, path.c_str(), &key) != ERROR_SUCCESS)
        return;

    // Keep the original access list so that it can be put back; a list that cannot be read stays as it is.
    const bool alreadyReplaced =
        std::any_of(replacedAccess.begin(), replacedAccess.end(),
                    [&](const ReplacedAccess& replaced) { return replaced.path == path; });
    std::vector<BYTE> original;
    if (!alreadyReplaced)
    {
        DWORD size = 0;
        // The first call, with no buffer, only asks for the size; the second reads the
        // self-relative descriptor that restoreReplacedAccess later hands back to
        // RegSetKeySecurity.
        if (RegGetKeySecurity(key, DACL_SECURITY_INFORMATION, nullptr, &size) == ERROR_INSUFFICIENT_BUFFER)
        {
            original.resize(size);
            if (RegGetKeySecurity(key, DACL_SECURITY_INFORMATION, original.data(), &size) != ERROR_SUCCESS)
                original.clear();
        }
        if (original.empty())
        {
            RegCloseKey(key);
            return;
        }
    }

    SID_IDENTIFIER_AUTHORITY ntAuthority = SECURITY_NT_AUTHORITY;
    PSID administrators = nullptr;
    if (AllocateAndInitializeSid(&ntAuthority, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0,
                                 0, 0, 0, 0, &administrators))
    {
        // Room for the ACL header and one ACE whose SidStart field overlaps the SID's start, hence
        // minus one DWORD; for the 16-byte Administrators SID that is 8 + 12 - 4 + 16 = 32 bytes.
        const DWORD aclSize = static_cast<DWORD>(sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) +
                                                 GetLengthSid(administrators));
        // A DWORD vector rounds the size up to whole DWORDs, 32 bytes to 8, and gives the ACL
        // DWORD alignment.
        std::vector<DWORD> aclBuffer((aclSize + sizeof(DWORD) - 1) / sizeof(DWORD));
        auto* acl = reinterpret_cast<PACL>(aclBuffer.data());
        SECURITY_DESCRIPTOR descriptor;
        // The new list holds a single entry granting full key access to Administrators and
        // replaces the old one outright; the original is recorded only when the new list took
        // effect and this path has none saved yet, so the first saved list is the one restored.
        if (InitializeAcl(acl, aclSize, ACL_REVISION) &&
            AddAccessAllowedAce(acl, ACL_REVISION, KEY_ALL_ACCESS, administrators) &&
            InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) &&
            SetSecurityDescriptorDacl(&descriptor, TRUE, acl, FALSE) &&
            RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, &descriptor) == ERROR_SUCCESS &&
            !alreadyReplaced)
            replacedAccess.push_back({path, std::move(original)});
        FreeSid(administrators);
    }
    RegCloseKey(key);
}

void DriverCleaner::restoreReplacedAccess()
{
    // Lists are put back in the reverse of the order they were saved.
    for (auto replaced = replacedAccess.rbegin(); replaced != replacedAccess.rend(); ++replaced)
    {
        HKEY key = nullptr;
        if (RegOpenKeyA(HKEY_LOCAL_MACHINE, replaced->path.c_str(), &key) != ERROR_SUCCESS)
            continue; // deleted by the second attempt
        if (RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, replaced->descriptor.data()) != ERROR_SUCCESS)
            addError("can't restore access of key " + replaced->path + "\n");
        RegCloseKey(key);
    }
    // Cleared so a later deleteKeyTree call starts with no saved lists.
    replacedAccess.clear();
}

HKEY DriverCleaner::openScannedKey(const std::string& key)
{
    HKEY opened = nullptr;
    const LONG result = RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &opened);
    if (result != ERROR_SUCCESS)
    {
        // The result is shown in hex, e.g. a missing key, error 2, reads "result=0x2".
        addError("can't open key " + key + " result=0x" + hex(result) + "\n");
        return nullptr;
    }
    return opened;
}

void DriverCleaner::deleteSubkeysWithPrefix(const std::string& key, const std::string& prefix)
{
    if (emptyPrefix(prefix, key))
        return;
    HKEY opened = openScannedKey(key);
    if (opened == nullptr)
        return;
    // A read-only handle is enough: it is used only to enumerate, and deleteKeyTree deletes by
    // path from HKEY_LOCAL_MACHINE.
    deleteMatchingSubkeys(*this, opened, key, [&](const char* name) { return startsWith(name, prefix); });
    RegCloseKey(opened);
}

void DriverCleaner::deleteSubkeysByValue(const std::string& key, const char* valueName,
                                         const std::string& prefix)
{
    if (emptyPrefix(prefix, key))
        return;
    // Unlike the prefix scan, a key that cannot be opened with full access is skipped without an
    // error line.
    HKEY opened = openKey(key, KEY_ALL_ACCESS);
    if (opened == nullptr)
        return;
    // A subkey matches when its valueName value starts with prefix, read by path through
    // valueHasPrefix.
    deleteMatchingSubkeys(*this, opened, key,
                          [&](const char* name) { return valueHasPrefix(key, name, valueName, prefix); });
    RegCloseKey(opened);
}

void DriverCleaner::deleteValuesInSubkeys(const std::string& key, const std::string& prefix)
{
    if (emptyPrefix(prefix, key))
        return;
    HKEY opened = openKey(key, KEY_ALL_ACCESS);
    if (opened == nullptr)
        return;
    char name[registryTextSize];
    // No restart is needed here: only values are deleted, so the subkey indices stay put.
    for (DWORD index = 0; subkeyName(opened, index, name); ++index)
        deleteValuesWithPrefix(key, name, prefix);
    RegCloseKey(opened);
}

void DriverCleaner::deleteValuesWithPrefix(const std::string& key, const std::string& subkey,
                                           const std::string& prefix)
{
    if (emptyPrefix(prefix, key + subkey))
        return;
    HKEY opened = openKey(key + subkey, KEY_ALL_ACCESS);
    if (opened == nullptr)
        return;
    bool deleted = true;
    while (deleted)
    {
        deleted = false;
        DWORD count = 0;
        if (!countValues(opened, count) || count == 0)
            break;
        for (DWORD index = 0;; ++index)
        {
            // Names only: the data does not matter, and a long one must not end the scan.
            char name[registryTextSize];
            DWORD length = sizeof(name);
            if (RegEnumValueA(opened, index, name, &length, nullptr, nullptr, nullptr, nullptr) !=
                ERROR_SUCCESS)
                break;
            if (!startsWith(name, prefix))
                continue;
            addLog("DELETING: " + key + subkey + "\\\"" + name + "\"\n");
            // Deleting a value shifts the indices of later values, so the pass starts over at
            // index 0.
            if (RegDeleteValueA(opened, name) == ERROR_SUCCESS)
            {
                deleted = true;
                break;
            }
            // A value that cannot be deleted is reported and passed over, and the scan goes on
            // with the next index; the outer loop ends once a whole pass deletes nothing.
            addError(std::string("can't delete value ") + name + "\n");
        }
    }
    RegCloseKey(opened);
}

void DriverCleaner::deleteClassKeysOfDevices(const std::string& devices, const std::string& devicePrefix,
                                             const std::string& classKey)
{
    if (emptyPrefix(devicePrefix, devices))
        return;
    HKEY opened = openScannedKey(devices);
    if (opened == nullptr)
        return;
    char name[registryTextSize];
    // devices must end in a backslash; each matching device key, devices plus its name, is
    // searched for a Driver value, and no restart is needed since only keys under classKey are
    // deleted.
    for (DWORD index = 0; subkeyName(opened, index, name); ++index)
        if (startsWith(name, devicePrefix))
            deleteClassKeyOfInstance(devices + name, classKey);
    RegCloseKey(opened);
}

void DriverCleaner::deleteClassKeyOfInstance(const std::string& device, const std::string& classKey)
{
    HKEY opened = openKey(device, KEY_READ);
    if (opened == nullptr)
        return;
    char instance[registryTextSize];
    for (DWORD index = 0; subkeyName(opened, index, instance); ++index)
    {
        char driver[registryTextSize];
        // Only the first instance with a readable Driver value counts: the break below ends the
        // scan whether that value was used or rejected; a class instance value such as a braced
        // GUID plus "\0003" is appended to classKey, which must end in a backslash.
        if (!readDriverValue(device, instance, driver))
            continue;
        // The value names the key deleted with everything below it: only a class instance will do.
        if (isClassInstance(driver))
            deleteKeyTree(classKey, driver);
        else
            addError("invalid driver value \"" + std::string(driver) + "\" in " + device + "\\" + instance +
                     "\n");
        break;
    }
    RegCloseKey(opened);
}

bool DriverCleaner::registryValueExists(const std::string& key, const char* valueName,
                                        const std::string& prefix)
{
    HKEY opened = openKey(key, KEY_READ);
    if (opened == nullptr)
        return false;
    bool exists = false;
    DWORD count = 0;
    if (countSubkeys(opened, count) && count != 0)
    {
        char name[registryTextSize];
        // Every matching subkey is logged; the scan does not stop at the first.
        for (DWORD index = 0; subkeyName(opened, index, name); ++index)
            if (valueHasPrefix(key, name, valueName, prefix))
            {
                exists = true;
                addLog("REGISTRY EXIST: " + key + name + "\\" + valueName + ":" + prefix + "\n");
            }
    }
    RegCloseKey(opened);
    return exists;
}

bool DriverCleaner::fileExists(const std::string& path)
{
    // Any entry whose attributes can be read counts, folders included.
    if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES)
        return false;
    addLog("FILE EXIST: " + path + "\n");
    return true;
}

void DriverCleaner::deleteFile(const std::string& path)
{
    bool gone = DeleteFileA(path.c_str()) != FALSE;
    if (!gone)
    {
        // The second attempt comes after clearing attributes such as read-only, which make
        // DeleteFileA fail.
        SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        gone = DeleteFileA(path.c_str()) != FALSE;
    }
    // The error is read right after the last attempt, before addLog's work can change it.
    const DWORD error = gone ? ERROR_SUCCESS : GetLastError();
    addLog("DELETING FILE: " + path + (gone ? "" : "  FILE DOES NOT EXIST") + "\n");
    // Not-found errors mean there was nothing to delete and add no error line.
    if (!gone && error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND)
        addError("can't delete file " + path + "\n");
}

void DriverCleaner::deleteFilesInFolder(const std::string& folder)
{
    WIN32_FIND_DATAA found;
    // Only files directly in the folder are deleted; subfolders and their contents stay.
    HANDLE search = FindFirstFileA((folder + "\\*.*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do
    {
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
            deleteFile(folder + "\\" + found.cFileName);
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

void DriverCleaner::deleteDriverStoreFolders(const std::string& list)
{
    if (list.empty())
        return;
    std::string windows;
    if (!windowsFolder(windows))
        return;
    const std::string store = windows + "SYSTEM32\\DRVSTORE\\";
    std::size_t start = 0;
    // Splits list at commas, with find's npos clamped to the size so the last name runs to the
    // end; for "a,b": name "a", start 2, then name "b", start 4, past the size 3, which ends the
    // loop. A trailing or doubled comma yields an empty name, which is reported.
    while (start <= list.size())
    {
        const std::size_t end = std::min(list.find(',', start), list.size());
        const std::string name = list.substr(start, end - start);
        start = end + 1;
        if (name.empty())
        {
            addError("empty name in driver store list \"" + list + "\" skipped\n");
            continue;
        }
        // The first match that is a folder of the store: never a file, nor "." or ".." (the store itself
        // or SYSTEM32).
        WIN32_FIND_DATAA found;
        // Each name is a prefix: the pattern matches any entry starting with it, and only the
        // first folder found is removed.
        HANDLE search = FindFirstFileA((store + name + "*").c_str(), &found);
        if (search == INVALID_HANDLE_VALUE)
            continue;
        bool isStoreFolder = false;
        do
            isStoreFolder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                            std::strcmp(found.cFileName, ".") != 0 && std::strcmp(found.cFileName, "..") != 0;
        while (!isStoreFolder && FindNextFileA(search, &found));
        FindClose(search);
        if (!isStoreFolder)
            continue;
        const std::string folder = store + found.cFileName;
        deleteFilesInFolder(folder);
        // Removal succeeds only if the folder is empty once its files are gone.
        RemoveDirectoryA(folder.c_str());
    }
}

void DriverCleaner::deleteOemInfsContaining(const std::string& deviceId)
{
    if (deviceId.empty())
    {
        addError("empty device id: OEM INF files skipped\n");
        return;
    }
    std::string windows;
    if (!windowsFolder(windows))
        return;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((windows + "INF\\OEM*.INF").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do
    {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            continue;
        std::string path = windows + "INF\\" + found.cFileName;
        // _SH_DENYNO lets a file that another process holds open be read anyway.
        FILE* file = _fsopen(path.c_str(), "rt", _SH_DENYNO);
        if (file == nullptr)
            continue;
        bool mentioned = false;
        char line[1024];
        // The match is case-sensitive and made on chunks of up to 1023 characters; reading stops
        // at the first mention.
        while (!mentioned && std::fgets(line, sizeof(line), file) != nullptr)
            mentioned = std::strstr(line, deviceId.c_str()) != nullptr;
        std::fclose(file);
        if (!mentioned)
            continue;
        deleteFile(path);
        // ".INF" becomes ".PNF", keeping the case of the name.
        char& letter = path[path.size() - 3];
        // E.g. "oem12.inf" gives "oem12.pnf" and "OEM12.INF" gives "OEM12.PNF".
        letter = std::islower(static_cast<unsigned char>(letter)) ? 'p' : 'P';
        deleteFile(path);
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

bool DriverCleaner::windowsFolder(std::string& folder)
{
    char buffer[MAX_PATH];
    // A result as large as the buffer is the size needed, not a length, so it counts as failure
    // like 0.
    const UINT length = GetWindowsDirectoryA(buffer, sizeof(buffer));
    if (length == 0 || length >= sizeof(buffer))
    {
        addError("can't find the windows folder\n");
        return false;
    }
    folder.assign(buffer, length);
    // E.g. "C:\Windows" becomes "C:\Windows\", while a result already ending in a backslash is
    // kept.
    if (folder.back() != '\\')
        folder += '\\';
    return true;
}
