/*
 * Keeps a seconds-and-microseconds pair on the heap behind a unique_ptr, and each copy gets its
 * own pair, so no two TimeValues share one. Now() reads the performance counter when a frequency
 * is known, and otherwise the GetTickCount milliseconds. Addition and subtraction carry or borrow
 * one second, which keeps microseconds within 0..999999 when both operands already are.
 * Comparisons order by seconds, then by microseconds.
 */
#include "Utilities/Tools/TimeValue.h"

#include "Utilities/Tools/SystemHelperWin.h"

#include <windows.h>

namespace Vandrel::Utilities::Tools
{
namespace
{

// Read on first use rather than by a static initialiser, so that a TimeValue taken during static
// initialisation uses the counter too.
std::int64_t PerformanceFrequency()
{
    // Zero when the machine has no counter; the function-local static is initialised once, on the
    // first call, and is thread-safe under C++11.
    static const std::int64_t frequency = GetPerformanceFrequency();
    return frequency;
}

} // namespace

TimeValue::TimeValue() : value(new Pair{0, 0}) {}

TimeValue::TimeValue(std::int32_t seconds, std::int32_t microseconds) : value(new Pair{seconds, microseconds})
{
}

// Copies the pair rather than the pointer, so changing the copy leaves other untouched.
TimeValue::TimeValue(const TimeValue& other) : value(new Pair(*other.value)) {}

TimeValue::~TimeValue() = default;

// Assigns into the existing pair, which every constructor allocates, so both sides always have
// one.
TimeValue& TimeValue::operator=(const TimeValue& other)
{
    *value = *other.value;
    return *this;
}

TimeValue TimeValue::Now()
{
    const std::int64_t frequency = PerformanceFrequency();
    if (frequency != 0)
    {
        LARGE_INTEGER counter{};
        QueryPerformanceCounter(&counter);
        // 64 bits wide, so the seconds do not start again from 0 after 4295 s of counter time.
        const auto microseconds = static_cast<std::int64_t>(static_cast<double>(counter.QuadPart) *
                                                            1000000.0 / static_cast<double>(frequency));
        // Example: frequency 10000000 and counter 25000000 give 2500000 µs, that is 2 s and 500000
        // µs.
        return TimeValue(static_cast<std::int32_t>(microseconds / 1000000),
                         static_cast<std::int32_t>(microseconds % 1000000));
    }
    // Unsigned, so the value does not turn negative after 2^31 ms of system uptime.
    const DWORD ticks = GetTickCount();
    // Ticks are milliseconds: 12345 gives 12 s and 345 × 1000 = 345000 µs.
    return TimeValue(static_cast<std::int32_t>(ticks / 1000), static_cast<std::int32_t>(ticks % 1000 * 1000));
}

void TimeValue::Set(std::int32_t seconds, std::int32_t microseconds)
{
    value->seconds = seconds;
    value->microseconds = microseconds;
}

TimeValue& TimeValue::operator+=(const TimeValue& other)
{
    value->seconds += other.value->seconds;
    value->microseconds += other.value->microseconds;
    // Carry: 1 s 700000 µs + 0 s 500000 µs gives 1200000 µs, stored as 2 s 200000 µs.
    if (value->microseconds > 999999)
    {
        value->seconds += 1;
        value->microseconds -= 1000000;
    }
    return *this;
}

TimeValue& TimeValue::operator-=(const TimeValue& other)
{
    value->seconds -= other.value->seconds;
    value->microseconds -= other.value->microseconds;
    // Borrow: 2 s 100000 µs − 0 s 300000 µs gives −200000 µs, stored as 1 s 800000 µs.
    if (value->microseconds < 0)
    {
        value->seconds -= 1;
        value->microseconds += 1000000;
    }
    return *this;
}

TimeValue TimeValue::operator+(const TimeValue& other) const
{
    TimeValue sum(*this);
    sum += other;
    return sum;
}

TimeValue TimeValue::operator-(const TimeValue& other) const
{
    TimeValue difference(*this);
    difference -= other;
    return difference;
}

bool TimeValue::operator==(const TimeValue& other) const
{
    return value->seconds == other.value->seconds && value->microseconds == other.value->microseconds;
}

bool TimeValue::operator!=(const TimeValue& other) const
{
    return !(*this == other);
}

// Seconds decide first, and only equal seconds fall through to microseconds; the other orderings
// are all built from this one.
bool TimeValue::operator<(const TimeValue& other) const
{
    if (value->seconds != other.value->seconds)
        return value->seconds < other.value->seconds;
    return value->microseconds < other.value->microseconds;
}

bool TimeValue::operator<=(const TimeValue& other) const
{
    return !(other < *this);
}

bool TimeValue::operator>(const TimeValue& other) const
{
    return other < *this;
}

bool TimeValue::operator>=(const TimeValue& other) const
{
    return !(*this < other);
}

std::int32_t TimeValue::Seconds() const
{
    return value->seconds;
}

std::int32_t TimeValue::Milliseconds() const
{
    // Truncates, and the whole seconds are not counted: 1 s 999999 µs gives 999.
    return value->microseconds / 1000;
}

std::int32_t TimeValue::Microseconds() const
{
    return value->microseconds;
}

} // namespace Vandrel::Utilities::Tools
