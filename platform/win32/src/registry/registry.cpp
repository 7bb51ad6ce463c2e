// HKEY_LOCAL_MACHINE, kept in a .reg file that is the one registry of every process using it.
//
// - Every call first looks whether the file changed since this process read it (another process's
//   change): records appended since are applied, a file replaced is read again.
// - A change takes an exclusive lock on the file, reads what changed, checks the change, appends it as a
//   record in the file's own form ("[-key]", "name"=-, a security line) and only then makes it in memory:
//   a change that cannot be written is not made. Readers read under a shared lock, so they see complete
//   records only. An appended record survives the process's crash at any point.
// - The records are folded into a rewritten file (written beside it, flushed, then renamed over it, with
//   the file's mode) by RegFlushKey, when they outgrow the rest of the file, and when the process ends.
// - A registry path that is a symbolic link is written through: the file it points to is read and
//   replaced, the link stays.

#include "registry_tree.h"

#include <bench/bench.h>
#include <bench/runtime_directory.h>
#include <shlwapi.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <iostream>
#include <map>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>

namespace vistra::win32::registry
{
namespace
{

// What a handle stands for: the key it names and the rights it was granted when opened. withKey
// and changeKey check these rights against what an operation needs. HKEY_LOCAL_MACHINE itself has
// no entry and is mapped to the current root with all rights.
struct OpenKey
{
    std::shared_ptr<Key> key;
    ACCESS_MASK access = 0;
};

// What identifies the file's content as read: a write by anyone changes one of these.
struct FileIdentity
{
    dev_t device = 0;
    ino_t inode = 0;
    // A size of -1 means no file has been read or written since the tree was last emptied; refresh
    // tests size >= 0 to tell that a file was there before.
    off_t size = -1;
    timespec modified{};

    static FileIdentity of(const struct stat& info)
    {
        // The modification time is kept to the nanosecond, so two writes within the same second
        // still change the identity.
        return {info.st_dev, info.st_ino, info.st_size, info.st_mtim};
    }
    // Same device and inode means the file was appended to or written in place. A file renamed
    // over the path has a new inode, so readChanges then reads it whole.
    bool sameFile(const FileIdentity& other) const { return device == other.device && inode == other.inode; }
    bool operator==(const FileIdentity& other) const
    {
        // An equal identity lets refresh and readChanges return without reading anything.
        return sameFile(other) && size == other.size && modified.tv_sec == other.modified.tv_sec &&
               modified.tv_nsec == other.modified.tv_nsec;
    }
};

// A change planned on the tree as it is: the record that states it in the file, and how to make it.
struct Change
{
    // The bytes to append. When it is empty, change writes nothing and never runs apply, so a plan
    // that refuses just leaves it empty.
    std::string record;
    // Runs only after the record is in the file, so memory never holds a change that the file
    // lacks.
    std::function<void()> apply;
};

// A descriptor opened for reading and appending and held under flock; the lock lasts until the
// destructor closes it. info is the fstat of the locked descriptor, so it describes the file
// exactly as locked.
class LockedFile
{
public:
    LockedFile() = default;
    ~LockedFile()
    {
        if (descriptor >= 0)
            ::close(descriptor); // drops the lock
    }
    LockedFile(const LockedFile&) = delete;
    LockedFile& operator=(const LockedFile&) = delete;

    // Opens the file at path and locks it; retries when the file was replaced meanwhile. False with errno.
    bool open(const std::string& path, int operation)
    {
        // Between opening and being granted the lock, another process may rename a folded file
        // over the path. Reading the old inode would then miss every later change. So the inode of
        // the path is compared with the descriptor's, and on a mismatch the open is tried again.
        while (true)
        {
            // O_APPEND places every write at the current end of the file.
            descriptor = ::open(path.c_str(), O_RDWR | O_APPEND | O_CLOEXEC);
            if (descriptor < 0)
                return false;
            int result = 0;
            // A signal may interrupt a blocked flock; the lock is retried until it is granted or
            // fails for another reason.
            do
                result = ::flock(descriptor, operation);
            while (result != 0 && errno == EINTR);
            struct stat byPath
            {
            };
            // On failure the descriptor stays set, and the destructor closes it.
            if (result != 0 || ::fstat(descriptor, &info) != 0)
                return false;
            // If stat on the path fails because the file was removed, the loop tries again; the
            // next ::open then fails with ENOENT, which callers treat as no file.
            if (::stat(path.c_str(), &byPath) == 0 && byPath.st_dev == info.st_dev &&
                byPath.st_ino == info.st_ino)
                return true;
            ::close(descriptor);
            descriptor = -1;
        }
    }

    int descriptor = -1;
    struct stat info
    {
    };
};

// Reads the bytes [from, to) with pread, leaving the file offset alone. It loops over short reads
// and retries on EINTR. It returns false when a read fails or the file ends before `to`. `to` must
// not be below `from`.
bool readRange(int descriptor, off_t from, off_t to, std::string& bytes)
{
    bytes.resize(static_cast<std::size_t>(to - from));
    std::size_t done = 0;
    while (done < bytes.size())
    {
        const ssize_t result =
            ::pread(descriptor, bytes.data() + done, bytes.size() - done, from + static_cast<off_t>(done));
        if (result < 0 && errno == EINTR)
            continue;
        if (result <= 0)
            return false;
        done += static_cast<std::size_t>(result);
    }
    return true;
}

// Loops until every byte is written and retries on EINTR. On false, part of the bytes may already
// be in the file; change truncates them away.
bool writeAll(int descriptor, const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size())
    {
        const ssize_t result = ::write(descriptor, bytes.data() + done, bytes.size() - done);
        if (result < 0 && errno == EINTR)
            continue;
        if (result <= 0)
            return false;
        done += static_cast<std::size_t>(result);
    }
    return true;
}

// The process's view of the registry file: the tree, the open handles, and what was last read of
// the file. Every entry point holds `mutex` for the whole call, file locks included, so the
// members need no other guard.
class Registry
{
public:
    std::mutex mutex;

    ~Registry()
    {
        // The records of this process's changes are folded into the file as the process ends.
        std::lock_guard lock(mutex);
        // known.size above foldedSize means records were appended after the file was last read or
        // written whole. A broken file is skipped, so an unreadable file is never overwritten with
        // the empty tree that stands in for it.
        if (root && !broken && known.size > foldedSize)
            flush();
    }

    // Brings the tree up to the file; ERROR_SUCCESS or ERROR_BADDB.
    LONG refresh()
    {
        std::string configured;
        try
        {
            // A failure to find the path is reported but does not set `broken`, so the next call
            // simply tries again.
            configured = vistra::bench::windows().registry;
            if (configured.empty())
                configured = vistra::bench::runtimeDirectory() + "/registry.reg";
        }
        catch (const std::exception& error)
        {
            report("the registry file cannot be placed: " + std::string(error.what()));
            return ERROR_BADDB;
        }
        // On the first call, or when the configured path changes, the tree restarts empty with
        // size -1. The stat below then reads the file in full. Handles open on the old tree find
        // no key in the empty one and are marked deleted.
        if (configured != configuredPath || !root)
        {
            configuredPath = configured;
            replaceTree(std::make_shared<Key>(), RegFileForm{}, FileIdentity{});
            broken = false;
        }
        // A link is written through: the file it names is the registry.
        char resolved[PATH_MAX];
        // The path is resolved on every call, so a link pointed elsewhere meanwhile is followed.
        // When realpath fails (for example, there is no file yet), the configured path is used as
        // it is.
        filePath =
            ::realpath(configuredPath.c_str(), resolved) != nullptr ? std::string(resolved) : configuredPath;

        struct stat info
        {
        };
        if (::stat(filePath.c_str(), &info) != 0)
        {
            if (errno != ENOENT)
                return fail(filePath + ": " + std::strerror(errno));
            // Example: a file read at 200 bytes is then removed. known.size is 200, so the tree is
            // emptied and the size becomes -1. Later calls that still find no file leave the tree
            // as it is.
            if (known.size >= 0 || broken) // the file was removed: the registry is empty
                replaceTree(std::make_shared<Key>(), form, FileIdentity{});
            broken = false;
            return ERROR_SUCCESS;
        }
        if (S_ISDIR(info.st_mode))
            return fail(filePath + ": the registry path names a folder");
        if (!S_ISREG(info.st_mode))
            return fail(filePath + ": the registry path names no regular file");
        // A check without a lock: an unchanged file needs no read. A broken file keeps returning
        // ERROR_BADDB until its identity changes.
        if (FileIdentity::of(info) == known)
            return broken ? ERROR_BADDB : ERROR_SUCCESS;

        LockedFile file;
        // The shared lock keeps writers from appending while the file is read. ENOENT here means
        // the file vanished after the stat, so refresh starts over and takes the no-file path.
        if (!file.open(filePath, LOCK_SH))
            return errno == ENOENT ? refresh() : fail(filePath + ": " + std::strerror(errno));
        return readChanges(file);
    }

    // Makes a change planned by `plan` (run on the up-to-date tree): its record is appended to the file
    // under the exclusive lock first; the tree changes only when the record is in place.
    template <typename Plan> LONG change(Plan plan)
    {
        LockedFile file;
        if (!file.open(filePath, LOCK_EX))
        {
            if (errno != ENOENT)
                return fail(filePath + ": " + std::strerror(errno));
            // No file: an empty registry, where no key can change.
            Change nothing;
            // With no file, the plan runs on the empty tree. A plan that still produced a record
            // is refused, because there is nowhere to write it.
            const LONG status = plan(nothing);
            return nothing.record.empty() ? status : ERROR_REGISTRY_IO_FAILED;
        }
        // This read happens under the exclusive lock, so the plan sees every record other
        // processes appended before this one.
        if (const LONG status = readChanges(file); status != ERROR_SUCCESS)
            return status;
        Change planned;
        const LONG status = plan(planned);
        if (planned.record.empty())
            return status;
        if (!writeAll(file.descriptor, planned.record))
        {
            report("cannot write " + filePath + ": " + std::strerror(errno));
            // The file is cut back to its size when the lock was taken, so a part-written record
            // does not stay in it. The tree is left unchanged.
            if (::ftruncate(file.descriptor, file.info.st_size) != 0)
                report("cannot take back a part-written change of " + filePath + ": " + std::strerror(errno));
            // The truncation changes the file's modification time; remembering the file keeps
            // refresh from reading it again as another process's change.
            rememberFile(file.descriptor);
            return status == ERROR_SUCCESS ? ERROR_REGISTRY_IO_FAILED : status;
        }
        // The record is in the file, so memory now follows it. rememberFile then takes the new
        // size and time, so the next refresh does not apply this process's own record a second
        // time.
        planned.apply();
        rememberFile(file.descriptor);
        // Folds once the appended part outgrows the part before it. Example: foldedSize 1000 and
        // known.size 2001 give 1001 > 1000, so it folds. The exclusive lock is still held.
        if (known.size - foldedSize > foldedSize)
            fold(file);
        return status;
    }

    // Folds the appended records into a rewritten file.
    LONG flush()
    {
        LockedFile file;
        // With no file there are no records to fold.
        if (!file.open(filePath, LOCK_EX))
            return errno == ENOENT ? ERROR_SUCCESS : fail(filePath + ": " + std::strerror(errno));
        // Other processes' records are read first, so the rewritten file keeps them.
        if (const LONG status = readChanges(file); status != ERROR_SUCCESS)
            return status;
        return fold(file);
    }

    // Every handle operation comes through here, so each one sees the file as it stands, including
    // other processes' changes.
    LONG resolve(HKEY handle, OpenKey& open)
    {
        if (const LONG result = refresh(); result != ERROR_SUCCESS)
            return result;
        return lookupHandle(handle, open);
    }

    // The key of a handle in the tree as it stands.
    LONG lookupHandle(HKEY handle, OpenKey& open)
    {
        if (handle == HKEY_LOCAL_MACHINE)
        {
            open = {root, KEY_ALL_ACCESS};
            return ERROR_SUCCESS;
        }
        const auto found = handles.find(reinterpret_cast<std::uintptr_t>(handle));
        if (found == handles.end())
            return ERROR_INVALID_HANDLE;
        // A handle whose key was deleted, here or by a file read again, keeps giving
        // ERROR_KEY_DELETED until it is closed.
        if (found->second.key->deleted)
            return ERROR_KEY_DELETED;
        open = found->second;
        return ERROR_SUCCESS;
    }

    HKEY add(OpenKey open)
    {
        // Handles count up by 4 from 0x1000, so the first is 0x1004. None is reused within the
        // process, and the value serves only as a map key.
        nextHandle += 4;
        handles.emplace(nextHandle, std::move(open));
        return reinterpret_cast<HKEY>(nextHandle);
    }

    // True only for a handle that was in the map, so closing a handle twice gives
    // ERROR_INVALID_HANDLE.
    bool close(HKEY handle) { return handles.erase(reinterpret_cast<std::uintptr_t>(handle)) == 1; }

    // A hive root is a direct child of HKEY_LOCAL_MACHINE; RegDeleteKeyA and planDeleteTree refuse
    // to delete one.
    bool isHiveRoot(const Key& key) const { return key.parent == root.get(); }

    const RegFileForm& fileForm() const { return form; }

private:
    // Reads what changed in the locked file since it was last read: the records appended to the same
    // file, or else the whole file.
    LONG readChanges(const LockedFile& file)
    {
        const FileIdentity now = FileIdentity::of(file.info);
        if (now == known)
            return broken ? ERROR_BADDB : ERROR_SUCCESS;
        // Only appended text is read when the file is the same inode, is longer, and holds at
        // least the guard's bytes. Example: known.size 500 and a 64-byte guard read from 436 to
        // the new end. The first 64 bytes must match the guard, or the earlier text was rewritten
        // and the whole file is read.
        if (!broken && now.sameFile(known) && now.size > known.size &&
            known.size >= static_cast<off_t>(guard.size()))
        {
            std::string bytes;
            const off_t guardStart = known.size - static_cast<off_t>(guard.size());
            if (readRange(file.descriptor, guardStart, now.size, bytes) &&
                bytes.compare(0, guard.size(), guard) == 0)
            {
                const std::string_view appended = std::string_view(bytes).substr(guard.size());
                try
                {
                    // Numbering continues after `lines`, so an error names the file's own line. A
                    // failure may leave the tree partly changed; the full read below replaces it.
                    applyRegText(*root, appended, form, lines);
                    lines += countLines(appended, form);
                    known = now;
                    // The guard plus the appended bytes end where the file now ends, so their last
                    // 64 bytes become the new guard.
                    keepGuard(bytes);
                    return ERROR_SUCCESS;
                }
                catch (const RegFileError&)
                {
                    // Read the whole file again, which names the line.
                }
            }
        }
        // Reached when the file was replaced, shrank, was rewritten in place, was broken, or its
        // appended text could not be applied.
        std::string bytes;
        if (!readRange(file.descriptor, 0, now.size, bytes))
            return fail(filePath + ": " + std::strerror(errno));
        RegFileForm readForm;
        try
        {
            auto tree = parseRegFile(bytes, readForm);
            replaceTree(std::move(tree), readForm, now);
        }
        catch (const RegFileError& error)
        {
            // An unreadable file still becomes `known`, so an unchanged file is not parsed again
            // on every call. fail sets `broken`, so those calls return ERROR_BADDB, and the empty
            // tree stands in meanwhile.
            replaceTree(std::make_shared<Key>(), RegFileForm{}, now);
            return fail(filePath + ": " + error.what());
        }
        broken = false;
        // The whole file as read counts as folded; only later appends count toward the next fold.
        foldedSize = now.size;
        // `form` was set from readForm by replaceTree, so the lines are counted in the file's own
        // form.
        lines = countLines(bytes, form);
        keepGuard(bytes);
        return ERROR_SUCCESS;
    }

    // Writes the tree in the file's form beside the file, then puts it in the file's place.
    LONG fold(const LockedFile& file)
    {
        // Nothing was appended since the file was last read or written whole, so there is nothing
        // to fold.
        if (known.size == foldedSize)
            return ERROR_SUCCESS;
        const std::string text = formatRegFile(*root, form);
        // The temporary file lies in the same directory, so rename replaces the registry file in
        // one step on the same file system. Processes still holding the old inode see it change in
        // LockedFile::open and reopen.
        std::string temporary = filePath + ".XXXXXX";
        const int descriptor = ::mkstemp(temporary.data());
        if (descriptor < 0)
        {
            report("cannot write " + filePath + ": " + std::strerror(errno));
            return ERROR_REGISTRY_IO_FAILED;
        }
        // The permission bits are copied. Ownership is copied only when running as root, since
        // other users cannot give a file to someone else. fsync comes before rename, so the
        // renamed file's content is on disk.
        bool complete = writeAll(descriptor, text) && ::fchmod(descriptor, file.info.st_mode & 07777) == 0;
        if (complete && ::geteuid() == 0 && ::fchown(descriptor, file.info.st_uid, file.info.st_gid) != 0)
            complete = false;
        complete = complete && ::fsync(descriptor) == 0;
        // errno is saved before close can change it; the report then names the write, chmod, chown
        // or fsync error, or, when those succeeded, the rename error.
        const int error = errno;
        ::close(descriptor);
        if (!complete || std::rename(temporary.c_str(), filePath.c_str()) != 0)
        {
            report("cannot write " + filePath + ": " + std::strerror(complete ? errno : error));
            ::unlink(temporary.c_str());
            return ERROR_REGISTRY_IO_FAILED;
        }
        struct stat info
        {
        };
        // The renamed file is a new inode, so its identity is taken again by path.
        if (::stat(filePath.c_str(), &info) == 0)
            known = FileIdentity::of(info);
        // The file now holds only the tree, so neither change nor the destructor folds again until
        // new records are appended.
        foldedSize = known.size;
        lines = countLines(text, form);
        keepGuard(text);
        return ERROR_SUCCESS;
    }

    // After an append or a truncation of its own, takes the file's new state from the locked
    // descriptor. The guard comes from the last 64 bytes. The lines of the bytes past the old size
    // are counted. The new identity replaces the old one.
    void rememberFile(int descriptor)
    {
        struct stat info
        {
        };
        if (::fstat(descriptor, &info) != 0)
            return;
        std::string bytes;
        // Clamped at 0 for a file shorter than the guard.
        const off_t from = std::max<off_t>(0, info.st_size - static_cast<off_t>(guardLength));
        if (readRange(descriptor, from, info.st_size, bytes))
            guard = bytes;
        std::string appended;
        if (known.size >= 0 && info.st_size > known.size &&
            readRange(descriptor, known.size, info.st_size, appended))
            lines += countLines(appended, form);
        known = FileIdentity::of(info);
    }

    void keepGuard(std::string_view bytes)
    {
        // For a text shorter than 64 bytes, the guard is the whole text.
        guard.assign(bytes.substr(bytes.size() - std::min(bytes.size(), guardLength)));
    }

    // Puts a new tree in force; open handles follow their keys into it by path, or see them deleted.
    void replaceTree(std::shared_ptr<Key> tree, const RegFileForm& readForm, const FileIdentity& identity)
    {
        // The new root takes the hive's name.
        tree->name = "HKEY_LOCAL_MACHINE";
        if (root)
        {
            for (auto& [handle, open] : handles)
            {
                // Keys already deleted are left as they are.
                if (open.key->deleted || open.key.get() == root.get())
                    continue;
                std::shared_ptr<Key> key = tree;
                const std::string path = pathOf(*open.key);
                std::size_t start = 0;
                // The handle's path is walked segment by segment through the new tree. Example:
                // for the path A\B, the first pass finds A and the second finds B. On the second
                // pass find returns npos, so end is the path's size and start moves past it.
                while (key && start <= path.size())
                {
                    const std::size_t end = std::min(path.find('\\', start), path.size());
                    key = key->findSubkey(std::string_view(path).substr(start, end - start));
                    start = end + 1;
                }
                // A handle whose key still exists in the new tree now points at it; one whose key
                // is gone is marked deleted.
                if (key)
                    open.key = key;
                else
                    markDeleted(*open.key);
            }
            markDeleted(*root);
        }
        root = std::move(tree);
        // The form comes from the file, so records are appended and folds are written the way the
        // file was written.
        form = readForm;
        known = identity;
        foldedSize = identity.size;
    }

    LONG fail(const std::string& problem)
    {
        // `broken` makes later calls return ERROR_BADDB until the file's identity changes and it
        // is read again.
        broken = true;
        report(problem);
        return ERROR_BADDB;
    }

    static void report(const std::string& problem) { std::cerr << "registry: " << problem << std::endl; }

    // The number of final bytes compared before text is treated as appended.
    static constexpr std::size_t guardLength = 64;

    std::shared_ptr<Key> root;
    RegFileForm form;
    std::string configuredPath;
    std::string filePath;
    FileIdentity known;
    // Set to -1 when the tree is emptied; refresh and readChanges set it again when a file is
    // read.
    off_t foldedSize = -1; // the file's size when it was last read or written whole
    unsigned lines = 0;    // lines of the file as read, for naming the line of a later record
    std::string guard;     // the file's last bytes as read: an append leaves them in place
    bool broken = false;
    std::map<std::uintptr_t, OpenKey> handles;
    std::uintptr_t nextHandle = 0x1000;
};

Registry& theRegistry()
{
    // Built on first use and destroyed as the process exits, when the destructor folds this
    // process's records.
    static Registry instance;
    return instance;
}

// The key a path names below base: a trailing backslash names the same key; an empty path names base.
std::shared_ptr<Key> lookup(const std::shared_ptr<Key>& base, LPCSTR subKey, LONG& error)
{
    // A null or empty path names the base itself. The error is written only on failure.
    std::string_view path = subKey == nullptr ? std::string_view() : std::string_view(subKey);
    if (path.empty())
        return base;
    if (path.front() == '\\')
    {
        error = ERROR_BAD_PATHNAME;
        return nullptr;
    }
    // Only one trailing backslash is dropped. "A\\" (two of them) leaves "A\", whose empty last
    // segment gives ERROR_BAD_PATHNAME.
    if (path.back() == '\\')
        path.remove_suffix(1);
    auto key = base;
    while (true)
    {
        // Example: "A\B" gives end 1, finds A and drops "A\"; "B" then has no backslash, so end is
        // its size and B is returned.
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
    // The key's own security decides what it may grant; the WOW64 view flags are dropped and
    // generic rights are mapped first.
    const ACCESS_MASK granted = grantedKeyAccess(target->effectiveSecurity());
    const ACCESS_MASK wanted = mapGenericKeyRights(desired & ~(KEY_WOW64_64KEY | KEY_WOW64_32KEY));
    const ACCESS_MASK specific = wanted & ~MAXIMUM_ALLOWED;
    // With MAXIMUM_ALLOWED, any specific rights asked for must still be granted, and the handle
    // gets everything the key grants; it is refused only when the key grants nothing. Without it,
    // the handle holds exactly the rights asked for.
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
    // The rights checked are those granted when the handle was opened, not the key's current
    // security.
    if ((open.access & needed) != needed)
        return ERROR_ACCESS_DENIED;
    return operation(store, open);
}

// Plans a change of an open key that needs the given rights on its handle, and makes it (see
// Registry::change). The plan sees the tree as the file holds it under the exclusive lock.
template <typename Plan> LONG changeKey(HKEY key, ACCESS_MASK needed, Plan plan)
{
    auto& store = theRegistry();
    std::lock_guard lock(store.mutex);
    OpenKey open;
    if (const LONG status = store.resolve(key, open); status != ERROR_SUCCESS)
        return status;
    // The tree may be replaced while readChanges runs under the exclusive lock. So the handle is
    // looked up again inside the plan, where its key may have moved or been deleted, and its
    // rights are checked once more.
    return store.change(
        [&](Change& change) -> LONG
        {
            OpenKey current;
            if (const LONG status = store.lookupHandle(key, current); status != ERROR_SUCCESS)
                return status;
            if ((current.access & needed) != needed)
                return ERROR_ACCESS_DENIED;
            return plan(store, current, change);
        });
}

bool copyName(const std::string& name, LPSTR buffer, LPDWORD length)
{
    // There must be room for the name and its terminating NUL. Example: the name "Abc" needs
    // *length of at least 4. On success *length becomes 3, without the NUL; on failure it is left
    // as it was.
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
    // The type is set even when the call then fails.
    if (data != nullptr && dataLength == nullptr)
        return ERROR_INVALID_PARAMETER;
    if (dataLength == nullptr)
        return ERROR_SUCCESS;
    const DWORD size = static_cast<DWORD>(value.data.size());
    // A buffer that is too small gets nothing copied, and *dataLength reports the size needed. A
    // null buffer with a length is a query for the size.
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

// Plans deleting a key and everything below it, children first, as Windows does it: the first key that
// cannot be deleted ends it, and the keys deleted before it stay deleted. No recursion.
LONG planDeleteTree(Registry& store, const std::shared_ptr<Key>& top, Change& change)
{
    // HKEY_LOCAL_MACHINE and the hive roots below it cannot be deleted.
    if (top->parent == nullptr || store.isHiveRoot(*top))
        return ERROR_ACCESS_DENIED;
    struct Frame
    {
        Key* key;
        std::size_t next;
    };
    // An explicit stack walks the tree depth first. `next` indexes a frame's next child, so a key
    // is reached again after each child and is deleted only after all of them.
    std::vector<Frame> pending{{top.get(), 0}};
    std::vector<Key*> deletedInOrder;
    LONG status = ERROR_SUCCESS;
    const auto mayList = [](const Key& key)
    {
        const ACCESS_MASK needed = KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE;
        // A key with subkeys must grant enumerating and querying to be walked; a key without
        // subkeys needs neither.
        return key.subkeys.empty() || (grantedKeyAccess(key.effectiveSecurity()) & needed) == needed;
    };
    if (!mayList(*top))
        status = ERROR_ACCESS_DENIED;
    while (status == ERROR_SUCCESS && !pending.empty())
    {
        // The reference is used before any push_back and not after it, because a push_back may
        // move the vector.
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
        // All children are done, so the key itself needs DELETE. The first refusal ends the walk,
        // and the keys gathered before it stay gathered.
        if ((grantedKeyAccess(frame.key->effectiveSecurity()) & DELETE) == 0)
            status = ERROR_ACCESS_DENIED;
        else
        {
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
            // The owning pointer is taken from the parent's list, so the key outlives its removal
            // while apply runs.
            for (const auto& sibling : key->parent->subkeys)
                if (sibling.get() == key)
                    tops.push_back(sibling);
        }
    // apply is set even when the walk stopped with an error; change writes and applies a non-empty
    // record whatever status the plan returns.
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

extern "C" LSTATUS WINAPI RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM desired, PHKEY result)
{
    // Only options of 0 are accepted.
    if (options != 0)
        return ERROR_INVALID_PARAMETER;
    return openKey(key, subKey, desired, result);
}

extern "C" LSTATUS WINAPI RegOpenKeyA(HKEY key, LPCSTR subKey, PHKEY result)
{
    // An empty subkey returns the given handle itself: no new handle is made and no rights are
    // checked.
    if (result != nullptr && (subKey == nullptr || *subKey == '\0'))
    {
        *result = key;
        return ERROR_SUCCESS;
    }
    return openKey(key, subKey, MAXIMUM_ALLOWED, result);
}

extern "C" LSTATUS WINAPI RegCloseKey(HKEY key)
{
    // HKEY_LOCAL_MACHINE is not in the handle map, so closing it always succeeds.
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
    // Class names and write times are not kept by the tree: the class is reported empty and the
    // time as zero.
    if (reserved != nullptr || (className != nullptr && classLength == nullptr))
        return ERROR_INVALID_PARAMETER;
    return withKey(key, KEY_QUERY_VALUE,
                   [&](Registry&, const OpenKey& open) -> LONG
                   {
                       const Key& found = *open.key;
                       // The class buffer is written only if it has room for the terminating NUL.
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
                       // The length is that of a self-relative descriptor holding the owner and
                       // the DACL.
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
                       // Subkeys are numbered in the order the key stores them.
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
                       // Values are numbered in the order the key stores them; copyData reports
                       // the type and fills the data.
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
                       // A null name asks for the default value, whose name is empty.
                       const Value* value = open.key->findValue(valueName == nullptr ? "" : valueName);
                       if (value == nullptr)
                           return ERROR_FILE_NOT_FOUND;
                       return copyData(*value, type, data, dataLength);
                   });
}

extern "C" LSTATUS WINAPI RegDeleteValueA(HKEY key, LPCSTR valueName)
{
    // The name is copied now so that apply can keep it by value after the call returns.
    const std::string name = valueName == nullptr ? "" : valueName;
    return changeKey(key, KEY_SET_VALUE,
                     [&](Registry& store, const OpenKey& open, Change& change) -> LONG
                     {
                         const Value* value = open.key->findValue(name);
                         if (value == nullptr)
                             return ERROR_FILE_NOT_FOUND;
                         // The record names the value as the key stores it.
                         change.record =
                             formatValueDeletion(pathOf(*open.key), value->name, store.fileForm());
                         change.apply = [target = open.key, name] { target->removeValue(name); };
                         return ERROR_SUCCESS;
                     });
}

extern "C" LSTATUS WINAPI RegDeleteKeyA(HKEY key, LPCSTR subKey)
{
    if (subKey == nullptr)
        return ERROR_INVALID_PARAMETER;
    // Rights on the handle are not checked; the target key's own security must grant DELETE.
    return changeKey(key, 0,
                     [&](Registry& store, const OpenKey& open, Change& change) -> LONG
                     {
                         LONG status = ERROR_SUCCESS;
                         const auto target = lookup(open.key, subKey, status);
                         if (!target)
                             return status;
                         // Only a key without subkeys can be deleted this way.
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

extern "C" DWORD WINAPI SHDeleteKeyA(HKEY key, LPCSTR subKey)
{
    return static_cast<DWORD>(changeKey(key, 0,
                                        [&](Registry& store, const OpenKey& open, Change& change) -> LONG
                                        {
                                            LONG status = ERROR_SUCCESS;
                                            // A null subkey names the handle's own key, so
                                            // SHDeleteKeyA then deletes that key and everything
                                            // below it.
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
    // SACLs are never handed out.
    if (information & SACL_SECURITY_INFORMATION)
        return ERROR_PRIVILEGE_NOT_HELD;
    return withKey(key, READ_CONTROL,
                   [&](Registry&, const OpenKey& open) -> LONG
                   {
                       const auto bytes =
                           toSelfRelativeDescriptor(open.key->effectiveSecurity(), information);
                       // A null or too small buffer gets the size it needs and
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
    // The handle needs WRITE_DAC to change the DACL and WRITE_OWNER to change the owner; other
    // parts need no rights.
    ACCESS_MASK needed = 0;
    if (information & DACL_SECURITY_INFORMATION)
        needed |= WRITE_DAC;
    if (information & OWNER_SECURITY_INFORMATION)
        needed |= WRITE_OWNER;
    return changeKey(key, needed,
                     [&](Registry& store, const OpenKey& open, Change& change) -> LONG
                     {
                         // The parts of the descriptor selected by `information` replace those
                         // parts of the key's effective security; the rest is kept.
                         KeySecurity security = open.key->effectiveSecurity();
                         if (!applyDescriptor(descriptor, information, security))
                             return ERROR_INVALID_PARAMETER;
                         // The descriptor is checked before the root is refused, so an invalid
                         // descriptor gives ERROR_INVALID_PARAMETER even on HKEY_LOCAL_MACHINE.
                         if (open.key->parent == nullptr)
                             return ERROR_ACCESS_DENIED; // HKEY_LOCAL_MACHINE's own security is fixed
                         change.record = formatKeySecurity(pathOf(*open.key), security, store.fileForm());
                         change.apply = [target = open.key, security]
                         {
                             // Security equal to the default is dropped rather than kept on the
                             // key.
                             if (security == defaultKeySecurity())
                                 target->security.reset();
                             else
                                 target->security = security;
                         };
                         return ERROR_SUCCESS;
                     });
}

extern "C" LSTATUS WINAPI RegFlushKey(HKEY key)
{
    auto& store = theRegistry();
    std::lock_guard lock(store.mutex);
    OpenKey open;
    // The handle only has to be valid: the whole file is folded, whichever key is named.
    if (const LONG status = store.resolve(key, open); status != ERROR_SUCCESS)
        return status;
    return store.flush();
}
