#include "shared_registry.h"

#include <bench/bench.h>
#include <bench/runtime_directory.h>
#include <vistra/win32_testing.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <iostream>
#include <optional>
#include <sys/file.h>
#include <unistd.h>

namespace vistra::win32::registry
{

// The registry file, open and locked: for reading under a shared lock, for appending under an exclusive
// one. Anything but a regular file is refused (EINVAL), and opening never waits for a writer of a FIFO.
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

    // Opens the file at path and locks it (LOCK_SH: read only, LOCK_EX: read and append); retries when the
    // file was replaced meanwhile. False with errno.
    bool open(const std::string& path, int operation)
    {
        const int access = operation == LOCK_SH ? O_RDONLY : O_RDWR | O_APPEND;
        while (true)
        {
            descriptor = ::open(path.c_str(), access | O_CLOEXEC | O_NONBLOCK);
            if (descriptor < 0)
                return false;
            if (::fstat(descriptor, &info) != 0)
                return false;
            if (!S_ISREG(info.st_mode))
            {
                errno = EINVAL;
                return false;
            }
            int result = 0;
            do
                result = ::flock(descriptor, operation);
            while (result != 0 && errno == EINTR);
            struct stat byPath
            {
            };
            if (result != 0 || ::fstat(descriptor, &info) != 0)
                return false;
            if (::stat(path.c_str(), &byPath) == 0 && byPath.st_dev == info.st_dev &&
                byPath.st_ino == info.st_ino)
                return true;
            ::close(descriptor);
            descriptor = -1;
        }
    }

    // The file that took this one's place, open and locked by this process: the lock moves to it.
    void replaceWith(int replacement, const struct stat& replacementInfo)
    {
        ::close(descriptor);
        descriptor = replacement;
        info = replacementInfo;
    }

    int descriptor = -1;
    struct stat info
    {
    };
};

namespace
{

using vistra::win32::testing::RegistryWrite;

// The testing hooks (vistra/win32_testing.h).
struct Hooks
{
    std::mutex mutex;
    std::optional<RegistryWrite> killDuring;
    unsigned long long bytesBeforeKill = 0;
    std::function<void()> afterNextRename;
};

Hooks& hooks()
{
    static Hooks instance;
    return instance;
}

// Writes bytes of the given kind; a process armed to be killed during such writes stops partway.
bool writeAll(int descriptor, std::string_view bytes, RegistryWrite kind)
{
    bool killed = false;
    {
        std::lock_guard lock(hooks().mutex);
        if (hooks().killDuring == kind)
        {
            killed = hooks().bytesBeforeKill < bytes.size();
            if (killed)
                bytes = bytes.substr(0, hooks().bytesBeforeKill);
            hooks().bytesBeforeKill -= bytes.size();
        }
    }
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
    if (killed)
        ::kill(::getpid(), SIGKILL);
    return true;
}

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

// Why LockedFile::open failed.
std::string openingProblem(int error)
{
    return error == EINVAL ? "the registry path names no regular file" : std::strerror(error);
}

// Whether opening the file failed because this process may not write it (its permissions, its file
// system): such a process reads the registry and may change nothing.
bool mayNotWrite(int error)
{
    return error == EACCES || error == EPERM || error == EROFS;
}

void report(const std::string& problem)
{
    std::cerr << "registry: " << problem << std::endl;
}

// How many of the file's last bytes are kept: enough to see that an append left them in place, and to
// know whether the last line has its line end.
constexpr std::size_t tailLength = 64;

// What a rewrite's name adds to the file's name, before mkstemp's six characters.
constexpr std::string_view rewriteSuffix = ".rewrite-";

} // namespace

SharedRegistry::FileIdentity SharedRegistry::FileIdentity::of(const struct stat& info)
{
    return {info.st_dev, info.st_ino, info.st_size, info.st_mtim};
}

bool SharedRegistry::FileIdentity::sameFile(const FileIdentity& other) const
{
    return device == other.device && inode == other.inode;
}

bool SharedRegistry::FileIdentity::operator==(const FileIdentity& other) const
{
    return sameFile(other) && size == other.size && modified.tv_sec == other.modified.tv_sec &&
           modified.tv_nsec == other.modified.tv_nsec;
}

SharedRegistry::~SharedRegistry()
{
    // The records of this process's changes are folded into the file as the process ends.
    std::lock_guard lock(mutex);
    if (root && !broken && known.size > foldedSize)
        flush();
}

LONG SharedRegistry::refresh()
{
    std::string configured;
    try
    {
        configured = vistra::bench::windows().registry;
        if (configured.empty())
            configured = vistra::bench::runtimeDirectory() + "/registry.reg";
    }
    catch (const std::exception& error)
    {
        report("the registry file cannot be placed: " + std::string(error.what()));
        return ERROR_BADDB;
    }
    if (configured != configuredPath || !root)
    {
        configuredPath = configured;
        replaceTree(std::make_shared<Key>(), RegFileForm{});
        takeIn(FileIdentity{}, -1, 0, "", true);
        broken = false;
    }
    // A link is written through: the file it names is the registry.
    char resolved[PATH_MAX];
    filePath =
        ::realpath(configuredPath.c_str(), resolved) != nullptr ? std::string(resolved) : configuredPath;

    struct stat info
    {
    };
    if (::stat(filePath.c_str(), &info) != 0)
    {
        if (errno != ENOENT)
            return fail(filePath + ": " + std::strerror(errno));
        if (known.size >= 0 || broken) // the file was removed: the registry is empty
        {
            replaceTree(std::make_shared<Key>(), form);
            takeIn(FileIdentity{}, -1, 0, "", true);
        }
        broken = false;
        return ERROR_SUCCESS;
    }
    if (S_ISDIR(info.st_mode))
        return fail(filePath + ": the registry path names a folder");
    if (!S_ISREG(info.st_mode))
        return fail(filePath + ": the registry path names no regular file");
    if (FileIdentity::of(info) == known)
        return broken ? ERROR_BADDB : ERROR_SUCCESS;

    LockedFile file;
    if (!file.open(filePath, LOCK_SH))
    {
        if (errno == ENOENT)
            return refresh();
        return fail(filePath + ": " + openingProblem(errno));
    }
    return readChanges(file);
}

LONG SharedRegistry::change(const std::function<LONG(Change&)>& plan)
{
    LockedFile file;
    if (!file.open(filePath, LOCK_EX))
    {
        if (mayNotWrite(errno))
            return refuseChange(plan);
        if (errno != ENOENT)
            return fail(filePath + ": " + openingProblem(errno));
        // No file: an empty registry, where no key can change.
        Change nothing;
        const LONG status = plan(nothing);
        return nothing.record.empty() ? status : ERROR_REGISTRY_IO_FAILED;
    }
    removeAbandonedRewrites();
    if (const LONG status = readChanges(file); status != ERROR_SUCCESS)
        return status;
    Change planned;
    const LONG status = plan(planned);
    if (planned.record.empty())
        return status;
    // A torn record is rewritten away first: a record appended after it would not be read.
    if (taken < known.size && fold(file) != ERROR_SUCCESS)
        return status == ERROR_SUCCESS ? ERROR_REGISTRY_IO_FAILED : status;
    const std::string written = lineBreakBeforeRecord(tail, form) + formatRecord(planned.record, form);
    const bool complete = writeAll(file.descriptor, written, RegistryWrite::Append);
    if (complete)
        planned.apply();
    else
    {
        report("cannot write " + filePath + ": " + std::strerror(errno));
        if (::ftruncate(file.descriptor, taken) != 0)
            report("cannot take back a part-written change of " + filePath + ": " + std::strerror(errno));
    }
    struct stat info
    {
    };
    if (::fstat(file.descriptor, &info) != 0)
        info = file.info;
    // The tree holds what it held, and the record when it was written whole.
    const std::string_view taking = complete ? std::string_view(written) : std::string_view();
    takeIn(FileIdentity::of(info), taken + static_cast<off_t>(taking.size()),
           lines + countLines(taking, form), tail + std::string(taking), false);
    if (!complete)
        return status == ERROR_SUCCESS ? ERROR_REGISTRY_IO_FAILED : status;
    if (taken - foldedSize > foldedSize)
        fold(file);
    return status;
}

// A process that may read the file but not write it: the change is planned on the file as it stands and
// refused when it would change anything; nothing is written or reported.
LONG SharedRegistry::refuseChange(const std::function<LONG(Change&)>& plan)
{
    LockedFile file;
    if (file.open(filePath, LOCK_SH))
    {
        if (const LONG status = readChanges(file); status != ERROR_SUCCESS)
            return status;
    }
    Change planned;
    const LONG status = plan(planned);
    return planned.record.empty() ? status : ERROR_ACCESS_DENIED;
}

LONG SharedRegistry::flush()
{
    LockedFile file;
    if (!file.open(filePath, LOCK_EX))
    {
        // Without a file nothing is to be folded. A process that may not write the file cannot fold:
        // the records stay in the file, where every reader takes them in, until one who may write it does.
        if (errno == ENOENT || mayNotWrite(errno))
            return ERROR_SUCCESS;
        return fail(filePath + ": " + openingProblem(errno));
    }
    removeAbandonedRewrites();
    if (const LONG status = readChanges(file); status != ERROR_SUCCESS)
        return status;
    return known.size == foldedSize ? ERROR_SUCCESS : fold(file);
}

LONG SharedRegistry::resolve(HKEY handle, OpenKey& open)
{
    if (const LONG result = refresh(); result != ERROR_SUCCESS)
        return result;
    return lookupHandle(handle, open);
}

LONG SharedRegistry::lookupHandle(HKEY handle, OpenKey& open) const
{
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

HKEY SharedRegistry::add(OpenKey open)
{
    nextHandle += 4;
    handles.emplace(nextHandle, std::move(open));
    return reinterpret_cast<HKEY>(nextHandle);
}

bool SharedRegistry::close(HKEY handle)
{
    return handles.erase(reinterpret_cast<std::uintptr_t>(handle)) == 1;
}

// Reads what changed in the locked file since it was last read: the records appended to the same file,
// or else the whole file; a torn record at its end is left out.
LONG SharedRegistry::readChanges(const LockedFile& file)
{
    const FileIdentity now = FileIdentity::of(file.info);
    if (now == known)
        return broken ? ERROR_BADDB : ERROR_SUCCESS;
    if (!broken && now.sameFile(known) && now.size > known.size && taken >= static_cast<off_t>(tail.size()))
    {
        std::string bytes;
        if (readRange(file.descriptor, taken - static_cast<off_t>(tail.size()), now.size, bytes) &&
            bytes.starts_with(tail))
        {
            std::string_view appended = std::string_view(bytes).substr(tail.size());
            appended = appended.substr(0, completeLength(appended, form.utf16));
            try
            {
                applyRegText(*root, appended, form, lines);
                takeIn(now, taken + static_cast<off_t>(appended.size()), lines + countLines(appended, form),
                       std::string_view(bytes).substr(0, tail.size() + appended.size()), false);
                return ERROR_SUCCESS;
            }
            catch (const RegFileError&)
            {
                // Read the whole file again, which names the line.
            }
        }
    }
    std::string bytes;
    if (!readRange(file.descriptor, 0, now.size, bytes))
        return fail(filePath + ": " + std::strerror(errno));
    const std::string_view complete = std::string_view(bytes).substr(0, completeLength(bytes));
    RegFileForm readForm;
    try
    {
        auto tree = parseRegFile(complete, readForm);
        replaceTree(std::move(tree), readForm);
    }
    catch (const RegFileError& error)
    {
        replaceTree(std::make_shared<Key>(), RegFileForm{});
        takeIn(now, now.size, 0, "", true);
        return fail(filePath + ": " + error.what());
    }
    broken = false;
    takeIn(now, static_cast<off_t>(complete.size()), countLines(complete, form), complete, true);
    return ERROR_SUCCESS;
}

// Writes the tree in the file's form beside the file, then puts it in the file's place; the new file,
// locked from its start, becomes the locked file.
LONG SharedRegistry::fold(LockedFile& file)
{
    const std::string text = formatRegFile(*root, form);
    std::string temporary = filePath + std::string(rewriteSuffix) + "XXXXXX";
    const int descriptor = ::mkostemp(temporary.data(), O_APPEND | O_CLOEXEC);
    if (descriptor < 0)
    {
        report("cannot write " + filePath + ": " + std::strerror(errno));
        return ERROR_REGISTRY_IO_FAILED;
    }
    struct stat written
    {
    };
    // Nobody else holds a lock on a file just made: this one never waits.
    bool complete = ::flock(descriptor, LOCK_EX) == 0 && writeAll(descriptor, text, RegistryWrite::Rewrite) &&
                    ::fchmod(descriptor, file.info.st_mode & 07777) == 0;
    if (complete && ::geteuid() == 0 && ::fchown(descriptor, file.info.st_uid, file.info.st_gid) != 0)
        complete = false;
    complete = complete && ::fsync(descriptor) == 0 && ::fstat(descriptor, &written) == 0;
    if (!complete || std::rename(temporary.c_str(), filePath.c_str()) != 0)
    {
        report("cannot write " + filePath + ": " + std::strerror(errno));
        ::unlink(temporary.c_str());
        ::close(descriptor);
        return ERROR_REGISTRY_IO_FAILED;
    }
    std::function<void()> afterRename;
    {
        std::lock_guard lock(hooks().mutex);
        afterRename.swap(hooks().afterNextRename);
    }
    if (afterRename)
        afterRename();
    file.replaceWith(descriptor, written);
    takeIn(FileIdentity::of(written), static_cast<off_t>(text.size()), countLines(text, form), text, true);
    return ERROR_SUCCESS;
}

// Removes the rewrites left beside the file by processes killed before their rename. A rewrite is begun
// under the file's exclusive lock, which the caller holds, and stays locked by its writer until it is in
// place: one that can be locked now has no writer.
void SharedRegistry::removeAbandonedRewrites() const
{
    const std::size_t slash = filePath.rfind('/');
    const std::string folder = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                                          : filePath.substr(0, slash);
    const std::string prefix = filePath.substr(slash + 1) + std::string(rewriteSuffix);
    DIR* const directory = ::opendir(folder.c_str());
    if (directory == nullptr)
        return;
    while (const dirent* entry = ::readdir(directory))
    {
        const std::string_view name = entry->d_name;
        if (!name.starts_with(prefix) || name.size() != prefix.size() + 6)
            continue;
        const int rewrite =
            ::openat(::dirfd(directory), entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (rewrite < 0)
            continue;
        struct stat info
        {
        };
        if (::fstat(rewrite, &info) == 0 && S_ISREG(info.st_mode) && ::flock(rewrite, LOCK_EX | LOCK_NB) == 0)
            ::unlinkat(::dirfd(directory), entry->d_name, 0);
        ::close(rewrite);
    }
    ::closedir(directory);
}

// The one place that says what the tree holds of the file (see the members' comment).
void SharedRegistry::takeIn(const FileIdentity& identity, off_t complete, unsigned lineCount,
                            std::string_view completeEnd, bool readWhole)
{
    known = identity;
    taken = complete;
    lines = lineCount;
    tail.assign(completeEnd.substr(completeEnd.size() - std::min(completeEnd.size(), tailLength)));
    if (readWhole)
        foldedSize = complete;
}

// Puts a new tree in force; open handles follow their keys into it by path, or see them deleted.
void SharedRegistry::replaceTree(std::shared_ptr<Key> tree, const RegFileForm& readForm)
{
    tree->name = "HKEY_LOCAL_MACHINE";
    if (root)
    {
        for (auto& [handle, open] : handles)
        {
            if (open.key->deleted || open.key.get() == root.get())
                continue;
            std::shared_ptr<Key> key = tree;
            const std::string path = pathOf(*open.key);
            std::size_t start = 0;
            while (key && start <= path.size())
            {
                const std::size_t end = std::min(path.find('\\', start), path.size());
                key = key->findSubkey(std::string_view(path).substr(start, end - start));
                start = end + 1;
            }
            if (key)
                open.key = key;
            else
                markDeleted(*open.key);
        }
        markDeleted(*root);
    }
    root = std::move(tree);
    form = readForm;
}

LONG SharedRegistry::fail(const std::string& problem)
{
    broken = true;
    report(problem);
    return ERROR_BADDB;
}

SharedRegistry& theRegistry()
{
    static SharedRegistry instance;
    return instance;
}

} // namespace vistra::win32::registry

namespace vistra::win32::testing
{

void killDuringRegistryWrite(RegistryWrite write, unsigned long long bytes)
{
    std::lock_guard lock(registry::hooks().mutex);
    registry::hooks().killDuring = write;
    registry::hooks().bytesBeforeKill = bytes;
}

void onNextRegistryRename(std::function<void()> action)
{
    std::lock_guard lock(registry::hooks().mutex);
    registry::hooks().afterNextRename = std::move(action);
}

} // namespace vistra::win32::testing
