#include "synch/named_mutex_file.h"

#include <bench/runtime_directory.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <linux/futex.h>
#include <stdexcept>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace vistra::win32
{
namespace
{

constexpr char heldMark = 'H';
constexpr std::size_t sharedPageSize = 4096;

bool sameFile(int fd, const std::string& path)
{
    struct stat byDescriptor
    {
    };
    struct stat byPath
    {
    };
    return ::fstat(fd, &byDescriptor) == 0 && ::stat(path.c_str(), &byPath) == 0 &&
           byDescriptor.st_dev == byPath.st_dev && byDescriptor.st_ino == byPath.st_ino;
}

std::uint64_t fnv1a(const std::string& text)
{
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (const unsigned char c : text)
    {
        hash ^= c;
        hash *= 0x100000001b3ull;
    }
    return hash;
}

// Opens (creating) a private file; never follows a link, and refuses anything that is not a plain file
// of this user.
int openPrivateFile(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return -1;
    struct stat info
    {
    };
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::getuid())
    {
        ::close(fd);
        errno = EACCES;
        return -1;
    }
    return fd;
}

int lockFile(int fd, int operation)
{
    int result = 0;
    do
        result = ::flock(fd, operation);
    while (result != 0 && errno == EINTR);
    return result;
}

} // namespace

std::string lockFileBase(const std::string& folder, const std::string& name)
{
    std::string readable;
    for (const unsigned char c : name)
        if (std::isalnum(c) != 0 && readable.size() < 40)
            readable += static_cast<char>(c);
    char hash[17];
    std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(fnv1a(name)));
    return folder + "/mutex-" + readable + "-" + hash;
}

NamedMutexFile::Opened NamedMutexFile::open(const std::string& name)
{
    std::string base;
    try
    {
        base = lockFileBase(bench::runtimeDirectory(), name);
    }
    catch (const std::runtime_error&)
    {
        return {nullptr, false, ERROR_ACCESS_DENIED};
    }

    // The users file, locked; opened again when its last user removed it meanwhile.
    int usersFd = -1;
    bool isNew = false;
    for (;;)
    {
        usersFd = openPrivateFile(base + ".users");
        if (usersFd < 0)
            return {nullptr, false, ERROR_ACCESS_DENIED};
        // An exclusive lock on the users file succeeds only when no other process has the name open.
        isNew = lockFile(usersFd, LOCK_EX | LOCK_NB) == 0;
        if ((isNew || lockFile(usersFd, LOCK_SH) == 0) && sameFile(usersFd, base + ".users"))
            break;
        ::close(usersFd);
    }
    // The shared page must exist before it is mapped: a users file of another build of this library (or
    // one shortened from outside) is grown to it, which never disturbs a process that uses it.
    const int lockFd = openPrivateFile(base + ".lock");
    struct stat info
    {
    };
    if (lockFd < 0 || ::fstat(usersFd, &info) != 0 ||
        (static_cast<std::size_t>(info.st_size) < sharedPageSize &&
         ::ftruncate(usersFd, sharedPageSize) != 0))
    {
        if (lockFd >= 0)
            ::close(lockFd);
        ::close(usersFd);
        return {nullptr, false, ERROR_ACCESS_DENIED};
    }
    if (isNew && lockFile(lockFd, LOCK_EX | LOCK_NB) == 0)
    {
        // A mark left by a process that died as the name's last user belongs to a mutex that is gone.
        if (::ftruncate(lockFd, 0) != 0)
        {
            // A mark that cannot be cleared would make the first owner see an abandoned mutex; go on.
        }
        lockFile(lockFd, LOCK_UN);
    }
    if (isNew && lockFile(usersFd, LOCK_SH) != 0)
    {
        ::close(lockFd);
        ::close(usersFd);
        return {nullptr, false, ERROR_ACCESS_DENIED};
    }
    auto releases = std::make_shared<Releases>();
    releases->mapping = ::mmap(nullptr, sharedPageSize, PROT_READ | PROT_WRITE, MAP_SHARED, usersFd, 0);
    if (releases->mapping == MAP_FAILED)
    {
        releases->mapping = nullptr;
        ::close(lockFd);
        ::close(usersFd);
        return {nullptr, false, ERROR_ACCESS_DENIED};
    }
    releases->counter = static_cast<std::atomic<std::uint32_t>*>(releases->mapping);
    return {std::unique_ptr<NamedMutexFile>(new NamedMutexFile(lockFd, usersFd, base, std::move(releases))),
            isNew, ERROR_SUCCESS};
}

NamedMutexFile::NamedMutexFile(int lock, int users, std::string lockBase, std::shared_ptr<Releases> counter)
    : lockFd(lock), usersFd(users), base(std::move(lockBase)), shared(std::move(counter))
{
}

NamedMutexFile::~NamedMutexFile()
{
    // The last user of the name removes its files: nobody holds the name, so nothing is lost. Whoever
    // opened the files meanwhile finds them gone once it has its lock, and makes them anew.
    if (lockFile(usersFd, LOCK_EX | LOCK_NB) == 0)
    {
        ::unlink((base + ".lock").c_str());
        ::unlink((base + ".users").c_str());
    }
    ::close(lockFd);
    ::close(usersFd);
}

NamedMutexFile::Releases::~Releases()
{
    if (mapping != nullptr)
        ::munmap(mapping, sharedPageSize);
}

void NamedMutexFile::Releases::waitForRelease(std::uint32_t seen, int milliseconds) const
{
    const timespec timeout{0, milliseconds * 1000000L};
    ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(counter), FUTEX_WAIT, seen, &timeout, nullptr, 0);
}

void NamedMutexFile::announceRelease()
{
    shared->counter->fetch_add(1);
    ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(shared->counter), FUTEX_WAKE, INT_MAX, nullptr,
              nullptr, 0);
}

NamedMutexFile::TryResult NamedMutexFile::tryLock()
{
    if (lockFile(lockFd, LOCK_EX | LOCK_NB) != 0)
        return TryResult::Busy;
    char mark = 0;
    const bool wasAbandoned = ::pread(lockFd, &mark, 1, 0) == 1 && mark == heldMark;
    if (::pwrite(lockFd, &heldMark, 1, 0) != 1)
    {
        // Without its mark, the owner's death would go unnoticed; the mutex itself works on.
    }
    return wasAbandoned ? TryResult::TakenAbandoned : TryResult::Taken;
}

void NamedMutexFile::unlock()
{
    if (::ftruncate(lockFd, 0) != 0)
    {
        // The next owner will take the mutex as abandoned; nothing better can be done here.
    }
    lockFile(lockFd, LOCK_UN);
    announceRelease();
}

void NamedMutexFile::abandon()
{
    lockFile(lockFd, LOCK_UN);
    announceRelease();
}

} // namespace vistra::win32
