#pragma once

#include "Utilities/Multithreading/SynchronizationObject.h"
#include "Utilities/Multithreading/Win32Lockable.h"

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

namespace Vandrel::Utilities::Multithreading
{

// A Windows mutex, named (system-wide) or not.
class MutexImpl : public Win32Lockable<SynchronizationObject::Impl>
{
public:
    explicit MutexImpl(const std::string& mutexName);
    void Unlock() override;
};

// A Windows semaphore starting at count 1; not re-entrant.
class SemaphoreImpl : public Win32Lockable<SynchronizationObject::Impl>
{
public:
    SemaphoreImpl(std::int32_t maximumCount, const std::string& semaphoreName);
    void Unlock() override;
};

// A critical section of this process. It cannot be tried, and its "handle" is only its address.
class CriticalSection : public SynchronizationObject::Impl
{
public:
    CriticalSection();
    ~CriticalSection() override;
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    void Lock() override;
    bool TryLock(std::int32_t milliseconds) override;
    void Unlock() override;
    HANDLE GetHandle() override;

private:
    CRITICAL_SECTION section;
};

// An empty name gives a CriticalSection, any other a MutexImpl of that name.
std::unique_ptr<SynchronizationObject::Impl> CreateMutexImpl(const std::string& name);

std::unique_ptr<SynchronizationObject::Impl> CreateSemaphoreImpl(std::int32_t maximumCount,
                                                                 const std::string& semaphoreName);

} // namespace Vandrel::Utilities::Multithreading
