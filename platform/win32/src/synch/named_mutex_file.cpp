#include "synch/named_mutex_file.h"

#include <bench/runtime_directory.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <stdexcept>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vistra::win32
{
namespace
{

constexpr char heldMark = 'H';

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

    const int usersFd = openPrivateFile(base + ".users");
    if (usersFd < 0)
        return {nullptr, false, ERROR_ACCESS_DENIED};
    const int lockFd = openPrivateFile(base + ".lock");
    if (lockFd < 0)
    {
        ::close(usersFd);
        return {nullptr, false, ERROR_ACCESS_DENIED};
    }

    // An exclusive lock on the users file succeeds only when no other process has the name open.
    const bool isNew = lockFile(usersFd, LOCK_EX | LOCK_NB) == 0;
    if (isNew && lockFile(lockFd, LOCK_EX | LOCK_NB) == 0)
    {
        // A mark left by a process that died as the name's last user belongs to a mutex that is gone.
        if (::ftruncate(lockFd, 0) != 0)
        {
            // A mark that cannot be cleared would make the first owner see an abandoned mutex; go on.
        }
        lockFile(lockFd, LOCK_UN);
    }
    if (lockFile(usersFd, LOCK_SH) != 0)
    {
        ::close(lockFd);
        ::close(usersFd);
        return {nullptr, false, ERROR_ACCESS_DENIED};
    }
    return {std::unique_ptr<NamedMutexFile>(new NamedMutexFile(lockFd, usersFd)), isNew, ERROR_SUCCESS};
}

NamedMutexFile::NamedMutexFile(int lock, int users) : lockFd(lock), usersFd(users) {}

NamedMutexFile::~NamedMutexFile()
{
    ::close(lockFd);
    ::close(usersFd);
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
}

void NamedMutexFile::abandon()
{
    lockFile(lockFd, LOCK_UN);
}

} // namespace vistra::win32
