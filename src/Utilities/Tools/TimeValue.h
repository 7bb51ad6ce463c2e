#pragma once

#include <cstdint>
#include <memory>

namespace Vandrel::Utilities::Tools
{

// A time in seconds and microseconds, read from the performance counter (or, without one, from the
// milliseconds since the system started).
class TimeValue
{
public:
    TimeValue();
    TimeValue(std::int32_t seconds, std::int32_t microseconds);
    TimeValue(const TimeValue& other);
    ~TimeValue();
    TimeValue& operator=(const TimeValue& other);

    static TimeValue Now();
    void Set(std::int32_t seconds, std::int32_t microseconds);

    TimeValue& operator+=(const TimeValue& other);
    TimeValue& operator-=(const TimeValue& other);
    TimeValue operator+(const TimeValue& other) const;
    TimeValue operator-(const TimeValue& other) const;

    bool operator==(const TimeValue& other) const;
    bool operator!=(const TimeValue& other) const;
    bool operator<(const TimeValue& other) const;
    bool operator<=(const TimeValue& other) const;
    bool operator>(const TimeValue& other) const;
    bool operator>=(const TimeValue& other) const;

    std::int32_t Seconds() const;
    std::int32_t Milliseconds() const; // of the microseconds part
    std::int32_t Microseconds() const;

private:
    struct Pair
    {
        std::int32_t seconds;
        std::int32_t microseconds;
    };
    std::unique_ptr<Pair> value;
};

} // namespace Vandrel::Utilities::Tools
