#pragma once

#include "Utilities/Multithreading/Lockable.h"

namespace Vandrel::Utilities::Multithreading
{

// Holds a Lockable locked for one scope, however the scope is left. Cannot be copied: a copy would
// unlock once more than it locked.
class ScopedLock
{
public:
    explicit ScopedLock(Lockable& lockable) : held(lockable) { held.Lock(); }
    ~ScopedLock() { held.Unlock(); }

    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

private:
    Lockable& held;
};

} // namespace Vandrel::Utilities::Multithreading
