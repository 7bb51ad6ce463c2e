// Semaphores: a count between 0 and a maximum; a wait takes one, ReleaseSemaphore gives some back.

#include "handle/handle_table.h"
#include "synch/kernel_lock.h"
#include "synch/named_objects.h"

namespace vistra::win32
{
namespace
{

class SemaphoreObject : public KernelObject
{
public:
    SemaphoreObject(LONG initialCount, LONG maximumCount) : count(initialCount), maximum(maximumCount) {}

    bool isWaitable() const override { return true; }

    // Not signalled at zero; otherwise each successful wait takes one from the count.
    Acquired tryAcquire(ThreadObject&) override
    {
        if (count == 0)
            return Acquired::No;
        --count;
        return Acquired::Yes;
    }

    // Kernel lock held: ERROR_TOO_MANY_POSTS, count unchanged, when it would pass the maximum.
    DWORD release(LONG releaseCount, LONG& previousCount)
    {
        // Compared as maximum - count, which cannot overflow while 0 <= count <= maximum, whereas
        // count + releaseCount could. With maximum 5 and count 3, a release of 2 passes and a
        // release of 3 fails.
        if (releaseCount > maximum - count)
            return ERROR_TOO_MANY_POSTS;
        previousCount = count;
        count += releaseCount;
        // Called only after the count has risen, so waiters that are woken find the new count.
        notifyWaiters();
        return ERROR_SUCCESS;
    }

private:
    LONG count;
    const LONG maximum;
};

} // namespace
} // namespace vistra::win32

using namespace vistra::win32;

extern "C" HANDLE WINAPI CreateSemaphoreA(LPSECURITY_ATTRIBUTES, LONG lInitialCount, LONG lMaximumCount,
                                          LPCSTR lpName)
{
    // Rejects every combination that would break the rule 0 <= count <= maximum, which release
    // relies on.
    if (lMaximumCount <= 0 || lInitialCount < 0 || lInitialCount > lMaximumCount)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const auto make = [&]
    { return NamedCreation{std::make_shared<SemaphoreObject>(lInitialCount, lMaximumCount)}; };
    // When the name already exists, `make` never runs: the existing semaphore is returned with its
    // own counts, and the counts given here are ignored.
    return handleToCreated(findOrCreate<SemaphoreObject>(lpName, make));
}

extern "C" BOOL WINAPI ReleaseSemaphore(HANDLE hSemaphore, LONG lReleaseCount, PLONG lpPreviousCount)
{
    const auto semaphore = lookupHandleAs<SemaphoreObject>(hSemaphore);
    if (semaphore == nullptr)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (lReleaseCount <= 0)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The count is read and changed only under the kernel lock, which WaitForSingleObject also
    // holds while it calls tryAcquire.
    KernelLock lock(kernelMutex());
    LONG previous = 0;
    const DWORD error = semaphore->release(lReleaseCount, previous);
    if (error != ERROR_SUCCESS)
    {
        SetLastError(error);
        return FALSE;
    }
    // The previous count is reported only when the release succeeds.
    if (lpPreviousCount != nullptr)
        *lpPreviousCount = previous;
    return TRUE;
}
