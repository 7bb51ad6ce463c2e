#pragma once

#include "Utilities/Multithreading/Lockable.h"
#include "Utilities/Tools/SmartPointer.h"

#include <windows.h>

#include <cstdint>
#include <memory>

namespace Vandrel::Utilities::Multithreading
{

// A lock whose work is done by an implementation it owns (a Windows mutex, semaphore or critical
// section).
class SynchronizationObject : public TryLockable
{
public:
    struct Impl
    {
        virtual ~Impl() = default;
        virtual void Lock() = 0;
        virtual bool TryLock(std::int32_t milliseconds) = 0;
        virtual void Unlock() = 0;
        virtual HANDLE GetHandle() = 0;
    };

    explicit SynchronizationObject(std::unique_ptr<Impl> implementation);
    ~SynchronizationObject() override;

    void Lock() override;
    void Unlock() override;
    bool TryLock(std::int32_t milliseconds) override;

private:
    Tools::SmartPointer<Impl> impl;
};

} // namespace Vandrel::Utilities::Multithreading
