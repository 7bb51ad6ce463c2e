#pragma once
// The part of a named mutex that other processes see: a pair of lock files in the private runtime
// folder, named after the mutex (sanitised and hashed).
//
// - "<base>.lock": whoever holds its exclusive lock owns the mutex. The owner writes a mark into it and
//   clears the mark when it releases; a mark found by the next owner means the previous one ended
//   without releasing (the kernel drops the lock when a process dies): the mutex was abandoned.
// - "<base>.users": every process with the mutex open holds a shared lock on it, so that the first one
//   to open the name knows the mutex is new, as Windows does: a mutex abandoned by a process that was
//   its last user is forgotten with it.

#include <windows.h>

#include <memory>
#include <string>

namespace vistra::win32
{

class NamedMutexFile
{
public:
    struct Opened
    {
        std::unique_ptr<NamedMutexFile> file; // null on failure
        bool isNew = false;                   // no other process had the name open
        DWORD error = ERROR_SUCCESS;          // the failure
    };

    static Opened open(const std::string& name);

    ~NamedMutexFile();
    NamedMutexFile(const NamedMutexFile&) = delete;
    NamedMutexFile& operator=(const NamedMutexFile&) = delete;

    enum class TryResult
    {
        Busy,          // another process owns it
        Taken,         // now owned by this process
        TakenAbandoned // now owned by this process; the previous owner ended without releasing it
    };
    TryResult tryLock();
    void unlock();  // a release: clears the mark
    void abandon(); // the owner ended: the mark stays for the next owner to find

private:
    NamedMutexFile(int lockFd, int usersFd);

    int lockFd;
    int usersFd;
};

// The base path of the lock files of a mutex name (without extension), inside `folder`.
std::string lockFileBase(const std::string& folder, const std::string& name);

} // namespace vistra::win32
