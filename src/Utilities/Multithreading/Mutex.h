#pragma once

#include "Utilities/Multithreading/SynchronizationObject.h"

#include <string>

namespace Vandrel::Utilities::Multithreading
{

// A re-entrant lock. With a name it is a system-wide Windows mutex, shared by every process that uses
// the name; with an empty name it is a critical section of this process (which cannot be tried).
class Mutex : public SynchronizationObject
{
public:
    explicit Mutex(const std::string& name);
    ~Mutex() override;
};

} // namespace Vandrel::Utilities::Multithreading
