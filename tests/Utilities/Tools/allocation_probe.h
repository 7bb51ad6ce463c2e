#pragma once

#include <cstddef>

// Watches this test program's allocations through its replacement of the global operator new.
namespace AllocationProbe
{

// Allocations made so far.
std::size_t Count();
// Makes the next allocation fail with std::bad_alloc.
void FailNextAllocation();

} // namespace AllocationProbe
