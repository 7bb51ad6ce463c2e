#include "shared_registry.h"

#include <bench/bench.h>
#include <bench/runtime_directory.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <sys/file.h>
#include <unistd.h>

namespace vistra::win32::registry
{

// The registry file, open and locked. Anything but a regular file is refused (EINVAL), and opening never
// waits for a writer of a FIFO.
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
        while (true)
        {
            descriptor = ::open(path.c_str(), O_RDWR | O_APPEND | O_CLOEXEC | O_NONBLOCK);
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

    int descriptor = -1;
    struct stat info
    {
    };
};

namespace
{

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

// Why LockedFile::open failed.
std::string openingProblem(int error)
{
    return error == EINVAL ? "the registry path names no regular file" : std::strerror(error);
}

void report(const std::string& problem)
{
    std::cerr << "registry: " << problem << std::endl;
}

// How many of the file's last bytes are kept: enough to see that an append left them in place, and to
// know whether the last line has its line end.
constexpr std::size_t tailLength = 64;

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
        replaceTree(std::make_shared<Key>(), RegFileForm{}, FileIdentity{});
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
            replaceTree(std::make_shared<Key>(), form, FileIdentity{});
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
        if (errno != ENOENT)
            return fail(filePath + ": " + openingProblem(errno));
        // No file: an empty registry, where no key can change.
        Change nothing;
        const LONG status = plan(nothing);
        return nothing.record.empty() ? status : ERROR_REGISTRY_IO_FAILED;
    }
    if (const LONG status = readChanges(file); status != ERROR_SUCCESS)
        return status;
    Change planned;
    const LONG status = plan(planned);
    if (planned.record.empty())
        return status;
    if (!writeAll(file.descriptor, lineBreakBeforeRecord(tail, form) + planned.record))
    {
        report("cannot write " + filePath + ": " + std::strerror(errno));
        if (::ftruncate(file.descriptor, file.info.st_size) != 0)
            report("cannot take back a part-written change of " + filePath + ": " + std::strerror(errno));
        rememberFile(file.descriptor);
        return status == ERROR_SUCCESS ? ERROR_REGISTRY_IO_FAILED : status;
    }
    planned.apply();
    rememberFile(file.descriptor);
    if (known.size - foldedSize > foldedSize)
        fold(file);
    return status;
}

LONG SharedRegistry::flush()
{
    LockedFile file;
    if (!file.open(filePath, LOCK_EX))
    {
        if (errno == ENOENT)
            return ERROR_SUCCESS;
        return fail(filePath + ": " + openingProblem(errno));
    }
    if (const LONG status = readChanges(file); status != ERROR_SUCCESS)
        return status;
    return fold(file);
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
// or else the whole file.
LONG SharedRegistry::readChanges(const LockedFile& file)
{
    const FileIdentity now = FileIdentity::of(file.info);
    if (now == known)
        return broken ? ERROR_BADDB : ERROR_SUCCESS;
    if (!broken && now.sameFile(known) && now.size > known.size &&
        known.size >= static_cast<off_t>(tail.size()))
    {
        std::string bytes;
        const off_t tailStart = known.size - static_cast<off_t>(tail.size());
        if (readRange(file.descriptor, tailStart, now.size, bytes) &&
            bytes.compare(0, tail.size(), tail) == 0)
        {
            const std::string_view appended = std::string_view(bytes).substr(tail.size());
            try
            {
                applyRegText(*root, appended, form, lines);
                lines += countLines(appended, form);
                known = now;
                keepTail(bytes);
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
    RegFileForm readForm;
    try
    {
        auto tree = parseRegFile(bytes, readForm);
        replaceTree(std::move(tree), readForm, now);
    }
    catch (const RegFileError& error)
    {
        replaceTree(std::make_shared<Key>(), RegFileForm{}, now);
        return fail(filePath + ": " + error.what());
    }
    broken = false;
    foldedSize = now.size;
    lines = countLines(bytes, form);
    keepTail(bytes);
    return ERROR_SUCCESS;
}

// Writes the tree in the file's form beside the file, then puts it in the file's place.
LONG SharedRegistry::fold(const LockedFile& file)
{
    if (known.size == foldedSize)
        return ERROR_SUCCESS;
    const std::string text = formatRegFile(*root, form);
    std::string temporary = filePath + ".XXXXXX";
    const int descriptor = ::mkstemp(temporary.data());
    if (descriptor < 0)
    {
        report("cannot write " + filePath + ": " + std::strerror(errno));
        return ERROR_REGISTRY_IO_FAILED;
    }
    bool complete = writeAll(descriptor, text) && ::fchmod(descriptor, file.info.st_mode & 07777) == 0;
    if (complete && ::geteuid() == 0 && ::fchown(descriptor, file.info.st_uid, file.info.st_gid) != 0)
        complete = false;
    complete = complete && ::fsync(descriptor) == 0;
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
    if (::stat(filePath.c_str(), &info) == 0)
        known = FileIdentity::of(info);
    foldedSize = known.size;
    lines = countLines(text, form);
    keepTail(text);
    return ERROR_SUCCESS;
}

// Takes in the file as this process appended to it.
void SharedRegistry::rememberFile(int descriptor)
{
    struct stat info
    {
    };
    if (::fstat(descriptor, &info) != 0)
        return;
    std::string bytes;
    const off_t from = std::max<off_t>(0, info.st_size - static_cast<off_t>(tailLength));
    if (readRange(descriptor, from, info.st_size, bytes))
        tail = bytes;
    std::string appended;
    if (known.size >= 0 && info.st_size > known.size &&
        readRange(descriptor, known.size, info.st_size, appended))
        lines += countLines(appended, form);
    known = FileIdentity::of(info);
}

void SharedRegistry::keepTail(std::string_view bytes)
{
    tail.assign(bytes.substr(bytes.size() - std::min(bytes.size(), tailLength)));
}

// Puts a new tree in force; open handles follow their keys into it by path, or see them deleted.
void SharedRegistry::replaceTree(std::shared_ptr<Key> tree, const RegFileForm& readForm,
                                 const FileIdentity& identity)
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
    known = identity;
    foldedSize = identity.size;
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
