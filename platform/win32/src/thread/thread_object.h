#pragma once
// A thread as the kernel sees it: id, priority, exit code, the mutexes it owns, and whether it was
// ended by TerminateThread. Every thread that uses the API has one (created on first use); threads
// made by CreateThread also have handles to theirs.

#include "handle/kernel_object.h"
#include "synch/kernel_lock.h"

#include <memory>
#include <vector>

namespace vistra::win32
{

class MutexObject;

class ThreadObject : public KernelObject
{
public:
    ThreadObject();
    ~ThreadObject() override;
    ThreadObject(const ThreadObject&) = delete;
    ThreadObject& operator=(const ThreadObject&) = delete;

    DWORD id() const { return threadId; }

    bool isWaitable() const override { return true; }
    // Signalled once the thread has ended.
    Acquired tryAcquire(ThreadObject& waiter) override;

    // The members below are called with the kernel lock held.

    bool hasEnded() const { return ended; }
    DWORD exitCode() const { return ended ? finalExitCode : STILL_ACTIVE; }
    int priority() const { return threadPriority; }
    void setPriority(int priority) { threadPriority = priority; }

    void addOwnedMutex(std::shared_ptr<MutexObject> mutex);
    void removeOwnedMutex(const MutexObject& mutex);

    // A wait for `object` begins; endWait tells the object that it is over (so does the thread's end).
    void beginWait(std::shared_ptr<KernelObject> object) { awaited = std::move(object); }
    void endWait();

    // The thread has ended (returned from its routine, left the process, or been terminated): records
    // the exit code (the termination's, when there was one), abandons the mutexes it owns and wakes its
    // waiters. Later calls change nothing.
    void markEnded(DWORD code);

    // TerminateThread: the thread ends at its next blocking call, or now when it is blocked in one.
    // Returns only when `self` is another thread.
    void terminate(KernelLock& lock, DWORD code);

    // Called by the thread itself on every blocking call: when it has been terminated it never returns.
    void stopIfTerminated(KernelLock& lock);
    // A blocking call blocks: once per call (countBlockingCall), and at every sleep within it.
    void countBlockingCall() { ++blockingCalls; }
    void setBlocked(bool isBlocked) { blocked = isBlocked; }
    bool isBlocked() const { return blocked; }
    unsigned long blockingCallCount() const { return blockingCalls; }

private:
    [[noreturn]] void park(KernelLock& lock);

    const DWORD threadId;
    int threadPriority = THREAD_PRIORITY_NORMAL;
    bool ended = false;
    DWORD finalExitCode = STILL_ACTIVE;
    bool terminated = false;
    DWORD terminationCode = 0;
    bool blocked = false;
    unsigned long blockingCalls = 0;
    std::vector<std::shared_ptr<MutexObject>> ownedMutexes;
    std::shared_ptr<KernelObject> awaited;
};

// The calling thread's object (created on first use; marked ended when the thread leaves).
std::shared_ptr<ThreadObject> currentThread();

// Makes `object` the calling thread's object: the first thing a thread made by CreateThread does.
void adoptCurrentThread(std::shared_ptr<ThreadObject> object);

// The living thread with that id; null when there is none.
std::shared_ptr<ThreadObject> findThread(DWORD threadId);

} // namespace vistra::win32
