#include "DeviceDriver/k7/LowLevel/TarnelFunctionalityByte.h"

#include "DeviceDriver/k7/LowLevel/Win32/TarnelFunctionality_PC.h"
#include "Utilities/Exceptions/TraceGuard.h"

namespace Vandrel::DeviceDriver::k7::LowLevel
{

Vandrel::Utilities::Tools::SmartPointer<TarnelFunctionalityByte>
TarnelFunctionalityByte::Instance(Generic::EventListener* listener, int deviceIndex)
{
    VANDREL_TRACED_BEGIN
    using Vandrel::Utilities::Tools::SmartPointer;
    return SmartPointer<TarnelFunctionalityByte>(new TarnelFunctionality_PC(listener, deviceIndex));
    VANDREL_TRACED_END
}

} // namespace Vandrel::DeviceDriver::k7::LowLevel
