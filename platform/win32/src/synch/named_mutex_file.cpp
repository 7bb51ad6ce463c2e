#include "synch/named_mutex_file.h"

#include <bench/runtime_directory.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <linux/futex.h>
#include <stdexcept>
#include <string_view>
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
constexpr std::size_t handOverOffset = 64; // the release counter leads the page
constexpr int waiterSlots = 16;
// How long a releasing owner stands back for a waiter of another process that does not take the mutex.
constexpr std::int64_t handOverNanoseconds = 50'000'000;

std::int64_t monotonicNanoseconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

// A waiter slot's lock: a byte past the shared page of the users file, an open file description's lock.
// The kernel drops it when its process ends, which the pid in the slot cannot tell (a dead process may
// stay unreaped, its pid may be reused).
struct flock slotRange(int slot, short type)
{
    struct flock range
    {
    };
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = static_cast<off_t>(sharedPageSize) + slot;
    range.l_len = 1;
    return range;
}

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

// Removes the files of the mutexes whose users all ended without closing them (killed, or never
// reaching their destructor), as the last user to close a name does: nobody holds the name when its users
// file can be locked exclusively while it still has its name.
void removeFilesOfNamesNobodyHolds(const std::string& folder)
{
    constexpr std::string_view prefix = "mutex-";
    constexpr std::string_view usersSuffix = ".users";
    DIR* const directory = ::opendir(folder.c_str());
    if (directory == nullptr)
        return;
    while (const dirent* entry = ::readdir(directory))
    {
        const std::string_view name = entry->d_name;
        if (!name.starts_with(prefix) || !name.ends_with(usersSuffix))
            continue;
        const std::string users = folder + "/" + std::string(name);
        const int usersFd = ::open(users.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (usersFd < 0)
            continue;
        struct stat info
        {
        };
        if (::fstat(usersFd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::getuid() &&
            lockFile(usersFd, LOCK_EX | LOCK_NB) == 0 && sameFile(usersFd, users))
        {
            const std::string base = users.substr(0, users.size() - usersSuffix.size());
            ::unlink((base + ".lock").c_str());
            ::unlink(users.c_str());
        }
        ::close(usersFd);
    }
    ::closedir(directory);
}

} // namespace

struct NamedMutexFile::HandOver
{
    std::atomic<pid_t> standingBack;          // the process that released for another's waiter; 0: none
    std::atomic<std::int64_t> standBackUntil; // CLOCK_MONOTONIC nanoseconds
    std::atomic<pid_t> waiters[waiterSlots];  // a slot is taken while its process holds the slot's lock
};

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
        const std::string folder = bench::runtimeDirectory();
        removeFilesOfNamesNobodyHolds(folder);
        base = lockFileBase(folder, name);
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
    if (isNew)
    {
        // Stale entries of processes gone with the previous mutex of this name: nobody else sees the page
        // before the shared lock below.
        const char cleared[sizeof(HandOver)]{};
        if (::pwrite(usersFd, cleared, sizeof cleared, handOverOffset) !=
            static_cast<ssize_t>(sizeof cleared))
        {
            // The slots' locks tell live waiters from stale entries anyway.
        }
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

NamedMutexFile::HandOver& NamedMutexFile::handOver() const
{
    static_assert(handOverOffset + sizeof(HandOver) <= sharedPageSize);
    static_assert(std::atomic<pid_t>::is_always_lock_free && std::atomic<std::int64_t>::is_always_lock_free);
    return *reinterpret_cast<HandOver*>(static_cast<char*>(shared->mapping) + handOverOffset);
}

bool NamedMutexFile::anotherProcessWaits() const
{
    for (int slot = 0; slot < waiterSlots; ++slot)
    {
        pid_t waiter = handOver().waiters[slot].load();
        if (waiter == 0 || waiter == ::getpid())
            continue;
        struct flock probe = slotRange(slot, F_WRLCK);
        if (::fcntl(usersFd, F_OFD_GETLK, &probe) != 0 || probe.l_type != F_UNLCK)
            return true;
        handOver().waiters[slot].compare_exchange_strong(waiter, 0); // it died waiting
    }
    return false;
}

bool NamedMutexFile::standsBack() const
{
    const pid_t standing = handOver().standingBack.load();
    return standing != 0 && standing == ::getpid() &&
           monotonicNanoseconds() < handOver().standBackUntil.load() && anotherProcessWaits();
}

void NamedMutexFile::setWaiting(bool waiting)
{
    if (waiting == (waiterSlot >= 0))
        return;
    if (!waiting)
    {
        handOver().waiters[waiterSlot].store(0);
        struct flock range = slotRange(waiterSlot, F_UNLCK);
        ::fcntl(usersFd, F_OFD_SETLK, &range);
        waiterSlot = -1;
        // An owner standing back for this process's waiters takes the mutex again at its next look.
        if (handOver().standingBack.load() != 0)
            announceRelease();
        return;
    }
    for (int slot = 0; slot < waiterSlots; ++slot)
    {
        struct flock range = slotRange(slot, F_WRLCK);
        if (::fcntl(usersFd, F_OFD_SETLK, &range) == 0)
        {
            handOver().waiters[slot].store(::getpid());
            waiterSlot = slot;
            return;
        }
    }
}

void NamedMutexFile::announceRelease()
{
    shared->counter->fetch_add(1);
    ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(shared->counter), FUTEX_WAKE, INT_MAX, nullptr,
              nullptr, 0);
}

NamedMutexFile::TryResult NamedMutexFile::tryLock()
{
    if (standsBack() || lockFile(lockFd, LOCK_EX | LOCK_NB) != 0)
        return TryResult::Busy;
    if (handOver().standingBack.load() != 0)
        handOver().standingBack.store(0);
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
    unlockFile();
}

void NamedMutexFile::abandon()
{
    unlockFile();
}

void NamedMutexFile::unlockFile()
{
    if (anotherProcessWaits())
    {
        handOver().standBackUntil.store(monotonicNanoseconds() + handOverNanoseconds);
        handOver().standingBack.store(::getpid());
    }
    lockFile(lockFd, LOCK_UN);
    announceRelease();
}

} // namespace vistra::win32
