#include "synch/mutex_object.h"

#include "synch/kernel_lock.h"
#include "thread/thread_object.h"

namespace vistra::win32
{

MutexObject::MutexObject(std::unique_ptr<NamedMutexFile> namedFile) : file(std::move(namedFile)) {}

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
        const auto taken = file->tryLock();
        if (taken == NamedMutexFile::TryResult::Busy)
            return Acquired::No;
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
    // Another process's release wakes nobody here.
    return std::chrono::milliseconds(file != nullptr ? 2 : 0);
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
