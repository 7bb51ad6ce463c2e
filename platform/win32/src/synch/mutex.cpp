// Mutexes. Unnamed ones live in this process; named ones exclude every process using the name.

#include "handle/handle_table.h"
#include "synch/kernel_lock.h"
#include "synch/mutex_object.h"
#include "synch/named_objects.h"
#include "thread/thread_object.h"

using namespace vistra::win32;

extern "C" HANDLE WINAPI CreateMutexA(LPSECURITY_ATTRIBUTES, BOOL bInitialOwner, LPCSTR lpName)
{
    const NamedCreation created = findOrCreate<MutexObject>(
        lpName,
        [&]
        {
            if (lpName == nullptr)
                return NamedCreation{std::make_shared<MutexObject>(nullptr)};
            auto opened = NamedMutexFile::open(lpName);
            if (opened.file == nullptr)
                return NamedCreation{nullptr, false, opened.error};
            // Known to another process: exists already, as far as the caller can tell.
            return NamedCreation{std::make_shared<MutexObject>(std::move(opened.file)), !opened.isNew};
        });

    // Windows gives the initial ownership only to the creator of the mutex.
    if (created.object != nullptr && bInitialOwner != FALSE && !created.existed)
    {
        const auto self = currentThread();
        KernelLock lock(kernelMutex());
        created.object->tryAcquire(*self);
    }
    return handleToCreated(created);
}

extern "C" BOOL WINAPI ReleaseMutex(HANDLE hMutex)
{
    const auto mutex = lookupHandleAs<MutexObject>(hMutex);
    if (mutex == nullptr)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    const auto self = currentThread();
    KernelLock lock(kernelMutex());
    const DWORD error = mutex->release(*self);
    if (error != ERROR_SUCCESS)
    {
        SetLastError(error);
        return FALSE;
    }
    return TRUE;
}
