// Critical sections: process-local, re-entrant locks without a handle. Their state lives in the
// CRITICAL_SECTION itself and is guarded by the kernel lock; a critical section is never abandoned.

#include "synch/kernel_lock.h"
#include "thread/thread_object.h"

using namespace vistra::win32;

namespace
{

HANDLE asOwner(DWORD threadId)
{
    return reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(threadId));
}

} // namespace

extern "C" VOID WINAPI InitializeCriticalSection(LPCRITICAL_SECTION lpCriticalSection)
{
    *lpCriticalSection = CRITICAL_SECTION{nullptr, -1, 0, nullptr, nullptr, 0};
}

extern "C" VOID WINAPI EnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection)
{
    const auto self = currentThread();
    const HANDLE me = asOwner(self->id());
    KernelLock lock(kernelMutex());
    waitUntil(
        lock, *self,
        [&]
        {
            if (lpCriticalSection->OwningThread != nullptr && lpCriticalSection->OwningThread != me)
                return false;
            lpCriticalSection->OwningThread = me;
            lpCriticalSection->LockCount = 0;
            ++lpCriticalSection->RecursionCount;
            return true;
        },
        std::nullopt);
}

extern "C" VOID WINAPI LeaveCriticalSection(LPCRITICAL_SECTION lpCriticalSection)
{
    const auto self = currentThread();
    KernelLock lock(kernelMutex());
    if (lpCriticalSection->OwningThread != asOwner(self->id()))
        return; // not the owner's call: Windows' behaviour is undefined; leave the owner's hold intact
    if (--lpCriticalSection->RecursionCount == 0)
    {
        lpCriticalSection->OwningThread = nullptr;
        lpCriticalSection->LockCount = -1;
        notifyWaiters();
    }
}

extern "C" VOID WINAPI DeleteCriticalSection(LPCRITICAL_SECTION lpCriticalSection)
{
    KernelLock lock(kernelMutex());
    *lpCriticalSection = CRITICAL_SECTION{nullptr, -1, 0, nullptr, nullptr, 0};
}
