/*
 * Holds the single lock and condition that all waitable objects share, turns millisecond counts
 * into deadlines, and runs the wait loop. A changer takes kernelMutex, alters state and calls
 * notifyWaiters; each waiter then re-runs its attempt inside waitUntil.
 */
#include "synch/kernel_lock.h"

#include "thread/thread_object.h"

#include <bench/bench.h>

namespace vistra::win32
{
namespace
{

struct Kernel
{
    std::mutex mutex;
    std::condition_variable changed;
};

// Never destroyed: detached and parked threads may still hold on to it while the process ends.
Kernel& kernel()
{
    static auto* instance = new Kernel;
    return *instance;
}

} // namespace

std::mutex& kernelMutex()
{
    return kernel().mutex;
}

void notifyWaiters()
{
    kernel().changed.notify_all();
}

Deadline deadlineAfter(DWORD milliseconds)
{
    if (milliseconds == INFINITE)
        return std::nullopt;
    return std::chrono::steady_clock::now() +
           std::chrono::milliseconds(bench::scaledMilliseconds(milliseconds));
}

Deadline timeoutAfter(DWORD milliseconds, bool instrumentTime)
{
    if (milliseconds == INFINITE)
        return std::nullopt;
    // Only instrument time is scaled; machine-clock time-outs stay as given.
    const unsigned long length = instrumentTime ? bench::scaledTimeout(milliseconds) : milliseconds;
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(length);
}

bool waitUntil(KernelLock& lock, ThreadObject& self, const std::function<bool()>& attempt, Deadline deadline,
               std::chrono::milliseconds pollInterval)
{
    for (bool counted = false;;)
    {
        // Checked before every attempt, so a terminated thread stops even when the attempt would
        // succeed.
        self.stopIfTerminated(lock);
        if (attempt())
            return true;
        const auto now = std::chrono::steady_clock::now();
        if (deadline && now >= *deadline)
            return false;

        // Wakes at the earlier of the deadline and the next poll: with a deadline 100 ms away and
        // a 10 ms poll, it looks again every 10 ms.
        Deadline wake = deadline;
        if (pollInterval.count() > 0 && (!wake || now + pollInterval < *wake))
            wake = now + pollInterval;

        // Counts one blocking call per wait, not one per wake.
        if (!counted)
            self.countBlockingCall();
        counted = true;
        self.setBlocked(true);
        if (wake)
            kernel().changed.wait_until(lock, *wake);
        else
            kernel().changed.wait(lock);
        self.setBlocked(false);
    }
}

} // namespace vistra::win32
