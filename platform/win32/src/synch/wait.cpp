// Waiting for one object. The time-out is of the instrument's time (scaled by the bench) only for an
// object that stands for the instrument's work, an event completing device I/O; any other wait runs on
// the machine's clock.

#include "handle/handle_table.h"
#include "synch/kernel_lock.h"
#include "thread/thread_object.h"

using namespace vistra::win32;

extern "C" DWORD WINAPI WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds)
{
    const auto object = lookupHandle(hHandle);
    if (object == nullptr || !object->isWaitable())
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    const auto self = currentThread();
    const Deadline deadline = timeoutAfter(dwMilliseconds, object->waitsOnInstrumentTime());

    KernelLock lock(kernelMutex());
    Acquired acquired = Acquired::No;
    self->beginWait(object);
    const bool signalled = waitUntil(
        lock, *self,
        [&]
        {
            acquired = object->tryAcquire(*self);
            return acquired != Acquired::No;
        },
        deadline, object->pollInterval());
    self->endWait();
    if (!signalled)
        return WAIT_TIMEOUT;
    return acquired == Acquired::Abandoned ? WAIT_ABANDONED : WAIT_OBJECT_0;
}
