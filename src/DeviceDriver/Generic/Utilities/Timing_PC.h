/*
 * Declares the Windows timing service, which overrides the four platform calls of Timing and keeps
 * the base's seconds accessors; copying and assignment are defaulted.
 */
#pragma once

#include "DeviceDriver/Generic/Utilities/Timing.h"

namespace Vandrel::DeviceDriver::Generic::Utilities
{

// The timing service on Windows.
class Timing_PC : public Timing
{
public:
    Timing_PC() = default;
    Timing_PC(const Timing_PC&) = default;
    ~Timing_PC() override = default;
    using Timing::operator=;
    Timing_PC& operator=(const Timing_PC&) = default;

    void DeviceDriverSleep(const std::int32_t& milliseconds) override;
    TimeRecord GetActualTime() override;
    double GetDiffTime(const TimeRecord& start) override;
    std::int32_t GetActualTimeStamp() override;
};

} // namespace Vandrel::DeviceDriver::Generic::Utilities
