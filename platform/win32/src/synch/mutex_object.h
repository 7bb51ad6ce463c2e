#pragma once
// A Windows mutex: owned by one thread at a time, re-entered by its owner, abandoned when its owner
// ends without releasing it. A named mutex also excludes every other process that uses the name
// (NamedMutexFile).

#include "handle/kernel_object.h"
#include "synch/named_mutex_file.h"

#include <memory>
#include <vector>

namespace vistra::win32
{

class MutexObject : public KernelObject, public std::enable_shared_from_this<MutexObject>
{
public:
    // `file` is null for an unnamed mutex.
    explicit MutexObject(std::unique_ptr<NamedMutexFile> file);
    ~MutexObject() override;

    bool isWaitable() const override { return true; }
    Acquired tryAcquire(ThreadObject& waiter) override;
    std::chrono::milliseconds pollInterval() const override;
    void waitEnded(ThreadObject& waiter) override;

    // Kernel lock held. ReleaseMutex: ERROR_SUCCESS, or ERROR_NOT_OWNER when `caller` does not own it.
    DWORD release(ThreadObject& caller);

    // Kernel lock held: its owner has ended without releasing it.
    void abandon(ThreadObject& owner);

private:
    struct ReleaseWatch;
    void watchReleases(std::uint32_t seen); // `seen`: the release counter before the failed try

    std::unique_ptr<NamedMutexFile> file;
    std::shared_ptr<ReleaseWatch> watch; // named mutexes another process held while this one waited
    std::vector<DWORD> waitingThreads;   // this process's threads that found it held by another process
    DWORD ownerId = 0;                   // 0: nobody in this process owns it
    unsigned recursion = 0;
    bool abandoned = false; // unnamed mutexes; a named one keeps this in its file
};

} // namespace vistra::win32
