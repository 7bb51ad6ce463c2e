#pragma once
// The part of a named mutex that other processes see: a pair of lock files in the private runtime
// folder, named after the mutex (sanitised and hashed).
//
// - "<base>.lock": whoever holds its exclusive lock owns the mutex. The owner writes a mark into it and
//   clears the mark when it releases; a mark found by the next owner means the previous one ended
//   without releasing (the kernel drops the lock when a process dies): the mutex was abandoned.
// - "<base>.users": every process with the mutex open holds a shared lock on it, so that the first one
//   to open the name knows the mutex is new, as Windows does: a mutex abandoned by a process that was
//   its last user is forgotten with it. The last user to close the name removes both files; the files
//   of names whose users all ended without closing them are removed by the next process to open a name.
// - The users file also holds a release counter that an owner in any process raises, waking the waiters
//   of every process (a futex on the shared page), so a release is taken over as promptly as within one
//   process; a dead owner wakes nobody, and waiters look again every few milliseconds for that case.
// - The shared page also lists the processes that wait for the mutex, each holding a lock on its slot
//   (an open-file-description lock on the users file, dropped by the kernel when the process dies). An
//   owner that releases while another process waits stands back until a process other than its own
//   has taken the mutex, or a short hand-over time has passed (a waiter may be stopped), so that an
//   owner taking the mutex again and again does not starve the waiters of other processes.

#include <windows.h>

#include <atomic>
#include <cstdint>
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
    TryResult tryLock(); // Busy also while this process stands back for a waiter of another process
    void unlock();       // a release: clears the mark
    void abandon();      // the owner ended: the mark stays for the next owner to find

    // Whether a thread of this process waits for the mutex (this process is listed as a waiter). Silently
    // unlisted when every slot is taken: its waits then go without the hand-over.
    void setWaiting(bool waiting);

    // The shared release counter: a watcher of this process waits on it (see waitForRelease).
    struct Releases;
    std::shared_ptr<Releases> releases() const { return shared; }

private:
    struct HandOver;

    NamedMutexFile(int lockFd, int usersFd, std::string base, std::shared_ptr<Releases> releases);
    void unlockFile();
    void announceRelease();
    bool anotherProcessWaits() const;
    bool standsBack() const;
    HandOver& handOver() const;

    int lockFd;
    int usersFd;
    std::string base;
    std::shared_ptr<Releases> shared;
    int waiterSlot = -1; // this process's slot in the list of waiters; -1 when not listed
};

// The release counter of a named mutex in shared memory; lives as long as its last holder.
struct NamedMutexFile::Releases
{
    std::atomic<std::uint32_t>* counter = nullptr;
    void* mapping = nullptr;
    ~Releases();

    std::uint32_t current() const { return counter->load(); }
    // Waits until the counter differs from `seen` or `milliseconds` pass.
    void waitForRelease(std::uint32_t seen, int milliseconds) const;
};

// The base path of the lock files of a mutex name (without extension), inside `folder`.
std::string lockFileBase(const std::string& folder, const std::string& name);

} // namespace vistra::win32
