/*
 * Wraps Win32 mutexes, semaphores and critical sections as implementations of
 * SynchronizationObject; the two factory functions at the end choose which kind to build from the
 * name.
 */
#include "Utilities/Multithreading/LockableImpl.h"

#include <stdexcept>

namespace Vandrel::Utilities::Multithreading
{
namespace
{

LPCSTR NameOrNull(const std::string& name)
{
    // An empty name gives an unnamed object; any other name opens or creates the object of that
    // name, which other processes can open too.
    return name.empty() ? nullptr : name.c_str();
}

} // namespace

MutexImpl::MutexImpl(const std::string& mutexName)
    : Win32Lockable(CreateMutexA(nullptr, FALSE, NameOrNull(mutexName)), mutexName)
{
}

void MutexImpl::Unlock()
{
    ReleaseMutex(handle);
}

// The semaphore starts at count 1, so the first Lock succeeds without an earlier Unlock;
// maximumCount caps how far Unlock can raise it.
SemaphoreImpl::SemaphoreImpl(std::int32_t maximumCount, const std::string& semaphoreName)
    : Win32Lockable(CreateSemaphoreA(nullptr, 1, maximumCount, NameOrNull(semaphoreName)), semaphoreName)
{
}

void SemaphoreImpl::Unlock()
{
    // Raises the count by one.
    ReleaseSemaphore(handle, 1, nullptr);
}

CriticalSection::CriticalSection()
{
    InitializeCriticalSection(&section);
}

CriticalSection::~CriticalSection()
{
    DeleteCriticalSection(&section);
}

void CriticalSection::Lock()
{
    EnterCriticalSection(&section);
}

bool CriticalSection::TryLock(std::int32_t)
{
    throw std::runtime_error(
        "CriticalSection::TryLock: not yet implemented (TryEnterCriitcalSection not exists on  Win9X)");
}

void CriticalSection::Unlock()
{
    LeaveCriticalSection(&section);
}

HANDLE CriticalSection::GetHandle()
{
    // The CRITICAL_SECTION's address cast to HANDLE; it is not a kernel handle.
    return reinterpret_cast<HANDLE>(&section);
}

std::unique_ptr<SynchronizationObject::Impl> CreateMutexImpl(const std::string& name)
{
    // An unnamed mutex becomes a critical section; a named one needs the kernel mutex so that it
    // can be shared by its name.
    if (name.empty())
        return std::make_unique<CriticalSection>();
    return std::make_unique<MutexImpl>(name);
}

std::unique_ptr<SynchronizationObject::Impl> CreateSemaphoreImpl(std::int32_t maximumCount,
                                                                 const std::string& name)
{
    return std::make_unique<SemaphoreImpl>(maximumCount, name);
}

} // namespace Vandrel::Utilities::Multithreading
