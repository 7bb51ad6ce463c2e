/*
 * Forwards each lock call to the owned implementation, whose unique_ptr object is moved into a
 * reference-counted SmartPointer that deletes it with its last holder.
 */
#include "Utilities/Multithreading/SynchronizationObject.h"

namespace Vandrel::Utilities::Multithreading
{

SynchronizationObject::SynchronizationObject(std::unique_ptr<Impl> implementation)
    : impl(implementation.release())
{
}

SynchronizationObject::~SynchronizationObject() = default;

// With a null implementation every call throws NullPointerException through SmartPointer's
// operator->.
void SynchronizationObject::Lock()
{
    impl->Lock();
}

void SynchronizationObject::Unlock()
{
    impl->Unlock();
}

bool SynchronizationObject::TryLock(std::int32_t milliseconds)
{
    return impl->TryLock(milliseconds);
}

} // namespace Vandrel::Utilities::Multithreading
