/*
 * Supplies the shared parts of the timing service: a stateless assignment, the accessors for
 * TimeRecord's calendar seconds, and a factory that builds the Windows implementation.
 */
#include "DeviceDriver/Generic/Utilities/Timing.h"

#include "DeviceDriver/Generic/Utilities/Timing_PC.h"
#include "Utilities/Exceptions/TraceGuard.h"

namespace Vandrel::DeviceDriver::Generic::Utilities
{

Timing& Timing::operator=(const Timing&)
{
    return *this;
}

std::int32_t Timing::GetSeconds(const TimeRecord& record)
{
    return record.seconds;
}

void Timing::SetSeconds(std::int32_t seconds, TimeRecord& record)
{
    record.seconds = seconds;
}

Vandrel::Utilities::Tools::SmartPointer<Timing> Timing::Instance()
{
    VANDREL_TRACED_BEGIN
    return Vandrel::Utilities::Tools::SmartPointer<Timing>(new Timing_PC);
    VANDREL_TRACED_END
}

} // namespace Vandrel::DeviceDriver::Generic::Utilities
