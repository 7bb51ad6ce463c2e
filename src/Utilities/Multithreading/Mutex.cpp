/*
 * Gives a Mutex the implementation CreateMutexImpl picks for its name, owned by the base.
 */
#include "Utilities/Multithreading/Mutex.h"

#include "Utilities/Multithreading/LockableImpl.h"

namespace Vandrel::Utilities::Multithreading
{

Mutex::Mutex(const std::string& name) : SynchronizationObject(CreateMutexImpl(name)) {}

Mutex::~Mutex() = default;

} // namespace Vandrel::Utilities::Multithreading
