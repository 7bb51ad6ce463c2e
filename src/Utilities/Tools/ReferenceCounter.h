#pragma once

#include <cstdint>

namespace Vandrel::Utilities::Tools
{

// The count shared by all holders of one object. Not thread-safe: all holders of one object must be
// copied, assigned and released on one thread at a time.
class ReferenceCounter
{
public:
    using Count = std::uint16_t;

    ReferenceCounter() = default;
    ReferenceCounter(const ReferenceCounter&) = delete;
    ReferenceCounter& operator=(const ReferenceCounter&) = delete;

    // Returns the new count. Throws OverflowException, leaving the count as it was, when the count is
    // already at its maximum (65535 holders).
    Count Increment();
    // Returns the new count.
    Count Decrement() { return --count; }

private:
    Count count = 0;
};

} // namespace Vandrel::Utilities::Tools
