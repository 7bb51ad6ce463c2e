#pragma once

#include <cstdint>

namespace Vandrel::Utilities::Multithreading
{

// Something that can be locked and unlocked; held for a scope through ScopedLock.
struct Lockable
{
    virtual ~Lockable() = default;
    virtual void Lock() = 0;
    virtual void Unlock() = 0;
};

// A lock that can also be tried with a time-out in milliseconds (negative: no limit).
struct TryLockable : Lockable
{
    virtual bool TryLock(std::int32_t milliseconds) = 0;
};

} // namespace Vandrel::Utilities::Multithreading
