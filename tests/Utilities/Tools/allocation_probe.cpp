/*
 * Replaces the global operator new and delete for the whole test program, so every allocation is
 * counted and the next one can be made to fail on request; memory comes from malloc and goes back
 * to free.
 */
#include "allocation_probe.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{
std::atomic<std::size_t> allocations{0};
std::atomic<bool> failNext{false};
} // namespace

namespace AllocationProbe
{

std::size_t Count()
{
    return allocations.load();
}

void FailNextAllocation()
{
    failNext = true;
}

} // namespace AllocationProbe

void* operator new(std::size_t size)
{
    ++allocations;
    if (failNext.exchange(false))
        throw std::bad_alloc();
    // A zero-byte request still asks malloc for one byte, so it cannot get null back and throw.
    if (void* memory = std::malloc(size == 0 ? 1 : size))
        return memory;
    throw std::bad_alloc();
}

void operator delete(void* memory) noexcept
{
    std::free(memory);
}

void operator delete(void* memory, std::size_t) noexcept
{
    std::free(memory);
}
