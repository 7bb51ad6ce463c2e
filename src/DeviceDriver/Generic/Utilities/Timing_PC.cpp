/*
 * Implements the timing service with Windows and C runtime calls: it sleeps through Sleep, reads
 * local time with milliseconds from _ftime, and measures elapsed seconds from two such readings.
 */
#include "DeviceDriver/Generic/Utilities/Timing_PC.h"

#include "Utilities/Exceptions/TraceGuard.h"

#include <sys/timeb.h>
#include <windows.h>

#include <ctime>

namespace Vandrel::DeviceDriver::Generic::Utilities
{

void Timing_PC::DeviceDriverSleep(const std::int32_t& milliseconds)
{
    VANDREL_TRACED_BEGIN
    Sleep(static_cast<DWORD>(milliseconds));
    VANDREL_TRACED_END
}

TimeRecord Timing_PC::GetActualTime()
{
    VANDREL_TRACED_BEGIN
    struct _timeb reading
    {
    };
    _ftime(&reading);
    const time_t calendarSeconds = reading.time;
    // The reentrant form: the shared result of localtime would be overwritten by another thread's call.
    tm local{};
    localtime_s(&local, &calendarSeconds);

    TimeRecord record{};
    record.year = static_cast<std::uint16_t>(local.tm_year + 1900);
    record.month = static_cast<std::uint8_t>(local.tm_mon + 1);
    record.day = static_cast<std::uint8_t>(local.tm_mday);
    record.hour = static_cast<std::uint8_t>(local.tm_hour);
    record.minute = static_cast<std::uint8_t>(local.tm_min);
    record.second = static_cast<std::uint8_t>(local.tm_sec);
    record.milliseconds = reading.millitm;
    // Storing the same instant as calendar seconds lets GetDiffTime subtract across minute, day
    // and year boundaries without using the broken-down fields.
    SetSeconds(static_cast<std::int32_t>(reading.time), record);
    return record;
    VANDREL_TRACED_END
}

double Timing_PC::GetDiffTime(const TimeRecord& start)
{
    VANDREL_TRACED_BEGIN
    const TimeRecord now = GetActualTime();
    // The millisecond part may be negative. Example: start at second 5 with 900 ms and now at
    // second 6 with 100 ms gives 1 - 0.8 = 0.2 seconds.
    const int milliseconds = static_cast<int>(now.milliseconds) - static_cast<int>(start.milliseconds);
    return difftime(GetSeconds(now), GetSeconds(start)) + milliseconds / 1000.0;
    VANDREL_TRACED_END
}

std::int32_t Timing_PC::GetActualTimeStamp()
{
    VANDREL_TRACED_BEGIN
    return static_cast<std::int32_t>(time(nullptr));
    VANDREL_TRACED_END
}

} // namespace Vandrel::DeviceDriver::Generic::Utilities
