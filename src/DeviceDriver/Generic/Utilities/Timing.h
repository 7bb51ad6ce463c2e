#pragma once

#include "Utilities/Tools/SmartPointer.h"

#include <cstdint>

namespace Vandrel::DeviceDriver::Generic::Utilities
{

// A local time with milliseconds, and the calendar time of the same instant.
struct TimeRecord
{
    std::uint16_t year;         // four digits
    std::uint8_t month;         // 1 to 12
    std::uint8_t day;           // 1 to 31
    std::uint8_t hour;          // 0 to 23
    std::uint8_t minute;        // 0 to 59
    std::uint8_t second;        // 0 to 59
    std::uint16_t milliseconds; // 0 to 999
    std::int32_t seconds;       // since 1970-01-01 00:00 UTC
};

// The timing service of the device drivers; Instance makes the one for this platform.
class Timing
{
public:
    virtual ~Timing() = default;
    virtual Timing& operator=(const Timing& other);

    virtual void DeviceDriverSleep(const std::int32_t& milliseconds) = 0;
    virtual TimeRecord GetActualTime() = 0;
    // Seconds from start until now.
    virtual double GetDiffTime(const TimeRecord& start) = 0;
    // The calendar time: seconds since 1970-01-01 00:00 UTC.
    virtual std::int32_t GetActualTimeStamp() = 0;
    virtual std::int32_t GetSeconds(const TimeRecord& record);
    virtual void SetSeconds(std::int32_t seconds, TimeRecord& record);

    // A new timing service on every call.
    static Vandrel::Utilities::Tools::SmartPointer<Timing> Instance();

protected:
    Timing() = default;
    Timing(const Timing&) = default;
};

} // namespace Vandrel::DeviceDriver::Generic::Utilities
