#include "thread/thread_object.h"

#include "synch/mutex_object.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace vistra::win32
{
namespace
{

DWORD nextThreadId()
{
    static std::atomic<DWORD> lastId{0x100};
    return lastId.fetch_add(4) + 4; // Windows' thread ids are multiples of four
}

// Holds the calling thread's object and marks it ended when the thread leaves.
struct CurrentThreadHolder
{
    std::shared_ptr<ThreadObject> object;

    ~CurrentThreadHolder()
    {
        if (object == nullptr)
            return;
        KernelLock lock(kernelMutex());
        object->markEnded(0);
    }
};

thread_local CurrentThreadHolder holder;

// The threads by id, for tests. Its lock is taken inside no other lock of the library.
struct ThreadRegistry
{
    std::mutex mutex;
    std::unordered_map<DWORD, std::weak_ptr<ThreadObject>> threads;
};

// Never destroyed: thread objects may go while the process ends.
ThreadRegistry& registry()
{
    static auto* instance = new ThreadRegistry;
    return *instance;
}

void registerThread(const std::shared_ptr<ThreadObject>& object)
{
    std::lock_guard lock(registry().mutex);
    registry().threads[object->id()] = object;
}

} // namespace

ThreadObject::ThreadObject() : threadId(nextThreadId()) {}

ThreadObject::~ThreadObject()
{
    std::lock_guard lock(registry().mutex);
    registry().threads.erase(threadId);
}

Acquired ThreadObject::tryAcquire(ThreadObject&)
{
    return ended ? Acquired::Yes : Acquired::No;
}

void ThreadObject::addOwnedMutex(std::shared_ptr<MutexObject> mutex)
{
    ownedMutexes.push_back(std::move(mutex));
}

void ThreadObject::removeOwnedMutex(const MutexObject& mutex)
{
    std::erase_if(ownedMutexes, [&](const auto& owned) { return owned.get() == &mutex; });
}

void ThreadObject::endWait()
{
    if (const auto object = std::move(awaited))
        object->waitEnded(*this);
}

void ThreadObject::markEnded(DWORD code)
{
    if (ended)
        return;
    ended = true;
    endWait();
    finalExitCode = terminated ? terminationCode : code;
    const auto abandoned = std::move(ownedMutexes);
    ownedMutexes.clear();
    for (const auto& mutex : abandoned)
        mutex->abandon(*this);
    notifyWaiters();
}

void ThreadObject::terminate(KernelLock& lock, DWORD code)
{
    if (ended || terminated)
        return;
    terminated = true;
    terminationCode = code;
    if (this == currentThread().get())
        park(lock);
    if (blocked)
        markEnded(code); // it wakes only to stop: from now on it is gone
    notifyWaiters();
}

void ThreadObject::stopIfTerminated(KernelLock& lock)
{
    if (terminated)
        park(lock);
}

void ThreadObject::park(KernelLock& lock)
{
    markEnded(terminationCode);
    lock.unlock();
    // The thread must not run its own code again, and unwinding it could run that code (destructors,
    // catch-all handlers), so it sleeps for the rest of the process.
    for (;;)
        std::this_thread::sleep_for(std::chrono::hours(24));
}

std::shared_ptr<ThreadObject> currentThread()
{
    if (holder.object == nullptr)
    {
        holder.object = std::make_shared<ThreadObject>();
        registerThread(holder.object);
    }
    return holder.object;
}

void adoptCurrentThread(std::shared_ptr<ThreadObject> object)
{
    registerThread(object);
    holder.object = std::move(object);
}

std::shared_ptr<ThreadObject> findThread(DWORD threadId)
{
    std::lock_guard lock(registry().mutex);
    const auto found = registry().threads.find(threadId);
    return found == registry().threads.end() ? nullptr : found->second.lock();
}

} // namespace vistra::win32
