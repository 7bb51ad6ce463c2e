#include "synch/mutex_object.h"

#include "synch/kernel_lock.h"
#include "thread/thread_object.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace vistra::win32
{

// Wakes this process's waiters when another process releases the mutex: a thread that waits on the
// shared release counter, for as long as the mutex object lives.
struct MutexObject::ReleaseWatch
{
    std::shared_ptr<NamedMutexFile::Releases> releases;
    std::atomic<std::uint32_t> seen{0}; // the counter as the waiters last tried
    std::atomic<bool> stop{false};
};

MutexObject::MutexObject(std::unique_ptr<NamedMutexFile> namedFile) : file(std::move(namedFile)) {}

MutexObject::~MutexObject()
{
    if (watch)
        watch->stop = true; // the watcher ends at its next look
}

void MutexObject::watchReleases(std::uint32_t seen)
{
    watch = std::make_shared<ReleaseWatch>();
    watch->releases = file->releases();
    watch->seen = seen;
    std::thread(
        [state = watch]
        {
            constexpr int lookAgainMilliseconds = 50;
            while (!state->stop)
            {
                state->releases->waitForRelease(state->seen, lookAgainMilliseconds);
                const std::uint32_t now = state->releases->current();
                if (now == state->seen)
                    continue;
                std::lock_guard lock(kernelMutex());
                state->seen = now;
                notifyWaiters();
            }
        })
        .detach();
}

Acquired MutexObject::tryAcquire(ThreadObject& waiter)
{
    if (ownerId == waiter.id())
    {
        ++recursion;
        return Acquired::Yes;
    }
    if (ownerId != 0)
        return Acquired::No;

    bool wasAbandoned = abandoned;
    if (file != nullptr)
    {
        const std::uint32_t releasesBefore = file->releases()->current();
        if (watch)
            watch->seen = releasesBefore;
        const auto taken = file->tryLock();
        if (taken == NamedMutexFile::TryResult::Busy)
        {
            // Listed first: the watcher's thread may take long to start on a busy machine.
            if (std::ranges::find(waitingThreads, waiter.id()) == waitingThreads.end())
            {
                waitingThreads.push_back(waiter.id());
                file->setWaiting(true);
            }
            if (!watch)
                watchReleases(releasesBefore);
            return Acquired::No;
        }
        wasAbandoned = taken == NamedMutexFile::TryResult::TakenAbandoned;
    }
    ownerId = waiter.id();
    recursion = 1;
    abandoned = false;
    waiter.addOwnedMutex(shared_from_this());
    return wasAbandoned ? Acquired::Abandoned : Acquired::Yes;
}

std::chrono::milliseconds MutexObject::pollInterval() const
{
    // A release by another process wakes the waiters through the release watch; an owner that dies
    // releases without a word, which the waiters see when they look again.
    return std::chrono::milliseconds(file != nullptr ? 10 : 0);
}

void MutexObject::waitEnded(ThreadObject& waiter)
{
    if (std::erase(waitingThreads, waiter.id()) != 0 && waitingThreads.empty())
        file->setWaiting(false);
}

DWORD MutexObject::release(ThreadObject& caller)
{
    if (ownerId != caller.id())
        return ERROR_NOT_OWNER;
    if (--recursion == 0)
    {
        ownerId = 0;
        if (file != nullptr)
            file->unlock();
        caller.removeOwnedMutex(*this); // may drop the last reference: touch nothing after it
        notifyWaiters();
    }
    return ERROR_SUCCESS;
}

void MutexObject::abandon(ThreadObject& owner)
{
    if (ownerId != owner.id())
        return;
    ownerId = 0;
    recursion = 0;
    if (file != nullptr)
        file->abandon();
    else
        abandoned = true;
}

} // namespace vistra::win32
