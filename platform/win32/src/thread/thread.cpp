// Threads: creation, exit codes, forced ending and (recorded) priorities.

#include "handle/handle_table.h"
#include "synch/kernel_lock.h"
#include "thread/thread_object.h"
#include "vistra/win32_testing.h"

#include <atomic>
#include <chrono>
#include <system_error>
#include <thread>
#include <unistd.h>

using namespace vistra::win32;

namespace
{

// Accepts exactly the seven named levels; any other number, including one lying between two of
// them, is refused.
bool isPriority(int priority)
{
    switch (priority)
    {
    case THREAD_PRIORITY_IDLE:
    case THREAD_PRIORITY_LOWEST:
    case THREAD_PRIORITY_BELOW_NORMAL:
    case THREAD_PRIORITY_NORMAL:
    case THREAD_PRIORITY_ABOVE_NORMAL:
    case THREAD_PRIORITY_HIGHEST:
    case THREAD_PRIORITY_TIME_CRITICAL:
        return true;
    default:
        return false;
    }
}

// When the lookup yields null, ERROR_INVALID_HANDLE is set here, so callers test only for null and
// return their own failure value.
std::shared_ptr<ThreadObject> threadOf(HANDLE handle)
{
    auto thread = lookupHandleAs<ThreadObject>(handle);
    if (thread == nullptr)
        SetLastError(ERROR_INVALID_HANDLE);
    return thread;
}

// Milliseconds the next created thread waits before its routine (testing::holdBackNextThread); 0: none.
std::atomic<unsigned long> nextThreadHeldBack{0};
// Raised by testing::releaseHeldBackThreads, under the kernel lock.
unsigned long heldBackReleases = 0;

} // namespace

namespace vistra::win32::testing
{

void holdBackNextThread(unsigned long milliseconds)
{
    nextThreadHeldBack.store(milliseconds);
}

// Raising the counter makes it differ from every held-back thread's snapshot, so each thread
// waiting at that moment stops once notified. Threads created later take the new value as their
// snapshot.
void releaseHeldBackThreads()
{
    KernelLock lock(kernelMutex());
    ++heldBackReleases;
    notifyWaiters();
}

BlockingCalls blockingCalls(unsigned long threadId)
{
    const auto thread = findThread(static_cast<DWORD>(threadId));
    if (thread == nullptr)
        return {};
    // Both values are read under one lock, so the count and the blocked flag describe the same
    // moment.
    KernelLock lock(kernelMutex());
    return {thread->blockingCallCount(), thread->isBlocked()};
}

} // namespace vistra::win32::testing

extern "C" HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE lpStartAddress,
                                      LPVOID lpParameter, DWORD dwCreationFlags, LPDWORD lpThreadId)
{
    // Only zero flags are taken, so for example CREATE_SUSPENDED is refused.
    if (lpStartAddress == nullptr || dwCreationFlags != 0)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto thread = std::make_shared<ThreadObject>();
    // The handle is inserted before the thread starts, so the failure path below can take it out
    // again.
    const HANDLE handle = insertHandle(thread);
    const DWORD threadId = thread->id();
    // The exchange reads the hold-back and resets it to 0 in one step, so only this thread is held
    // back.
    const std::chrono::milliseconds heldBack(nextThreadHeldBack.exchange(0));
    unsigned long releasesAtCreation = 0;
    {
        KernelLock lock(kernelMutex());
        // Taken under the same lock that releases raise the counter under, so any release after
        // this point counts as a change for the new thread.
        releasesAtCreation = heldBackReleases;
    }
    try
    {
        std::thread(
            [thread, lpStartAddress, lpParameter, heldBack, releasesAtCreation]() mutable
            {
                // Adopting first makes currentThread() inside the routine return the same object
                // that the handle refers to.
                adoptCurrentThread(thread);
                {
                    KernelLock lock(kernelMutex());
                    if (heldBack.count() > 0) // a blocking wait: a termination ends it
                        waitUntil(
                            lock, *thread, [&] { return heldBackReleases != releasesAtCreation; },
                            std::chrono::steady_clock::now() + heldBack);
                    thread->stopIfTerminated(lock); // terminated before it began
                }
                // The routine runs without the kernel lock. markEnded records the termination code
                // instead of this return value when the thread was terminated.
                const DWORD exitCode = lpStartAddress(lpParameter);
                KernelLock lock(kernelMutex());
                // markEnded ignores later calls, so the thread-exit holder that marks it ended
                // with 0 changes nothing afterwards.
                thread->markEnded(exitCode);
            })
            .detach();
    }
    catch (const std::system_error&)
    {
        // Starting a std::thread reports failure as a system_error; removing the handle leaves
        // none that refers to a thread that never runs.
        removeHandle(handle);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (lpThreadId != nullptr)
        *lpThreadId = threadId;
    return handle;
}

extern "C" BOOL WINAPI TerminateThread(HANDLE hThread, DWORD dwExitCode)
{
    const auto thread = threadOf(hThread);
    if (thread == nullptr)
        return FALSE;
    KernelLock lock(kernelMutex());
    // When the target is the calling thread itself, this call does not return.
    thread->terminate(lock, dwExitCode);
    return TRUE;
}

extern "C" BOOL WINAPI GetExitCodeThread(HANDLE hThread, LPDWORD lpExitCode)
{
    const auto thread = threadOf(hThread);
    if (thread == nullptr)
        return FALSE;
    KernelLock lock(kernelMutex());
    *lpExitCode = thread->exitCode();
    return TRUE;
}

extern "C" HANDLE WINAPI GetCurrentThread()
{
    // The constant -2; this code puts no entry for it into the handle table.
    return reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-2));
}

extern "C" DWORD WINAPI GetCurrentThreadId()
{
    // currentThread creates an object on first use, so threads not made by CreateThread also get
    // an id.
    return currentThread()->id();
}

extern "C" BOOL WINAPI SetThreadPriority(HANDLE hThread, int nPriority)
{
    const auto thread = threadOf(hThread);
    if (thread == nullptr)
        return FALSE;
    // The handle is checked first, so a bad handle reports ERROR_INVALID_HANDLE even when the
    // priority is also bad.
    if (!isPriority(nPriority))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    KernelLock lock(kernelMutex());
    // The priority is only recorded: nothing here changes how the thread is scheduled.
    thread->setPriority(nPriority);
    return TRUE;
}

extern "C" int WINAPI GetThreadPriority(HANDLE hThread)
{
    const auto thread = threadOf(hThread);
    if (thread == nullptr)
        return THREAD_PRIORITY_ERROR_RETURN;
    KernelLock lock(kernelMutex());
    return thread->priority();
}

extern "C" HANDLE WINAPI GetCurrentProcess()
{
    return reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1));
}

extern "C" DWORD WINAPI GetCurrentProcessId()
{
    return static_cast<DWORD>(::getpid());
}
