/*
 * Chooses the byte-level back end for this machine and provides the length check that the back
 * ends apply to their EEPROM and firmware transfers.
 */
#include "DeviceDriver/k7/LowLevel/TarnelFunctionalityByte.h"

#include "DeviceDriver/k7/LowLevel/Win32/TarnelFunctionality_PC.h"
#include "DeviceDriver/k7/LowLevel/Win64/TarnelFunctionality_Win64.h"
#include "Utilities/Exceptions/TraceGuard.h"
#include "Utilities/Tools/SystemHelperWin.h"

#include <string>

namespace Vandrel::DeviceDriver::k7::LowLevel
{

Vandrel::Utilities::Tools::SmartPointer<TarnelFunctionalityByte>
TarnelFunctionalityByte::Instance(Generic::EventListener* listener, int deviceIndex)
{
    VANDREL_TRACED_BEGIN
    using Vandrel::Utilities::Tools::SmartPointer;
    // The operating system's bitness alone picks the back end: the Win64 one when Is64BitOS
    // reports true, the PC one otherwise.
    if (Vandrel::Utilities::Tools::Is64BitOS())
        return SmartPointer<TarnelFunctionalityByte>(new TarnelFunctionality_Win64(listener, deviceIndex));
    return SmartPointer<TarnelFunctionalityByte>(new TarnelFunctionality_PC(listener, deviceIndex));
    VANDREL_TRACED_END
}

bool TarnelFunctionalityByte::CheckDataLength(int count)
{
    VANDREL_TRACED_BEGIN
    constexpr int MaximumDataLength = 65535;
    // For example, 0 passes but returns false, 256 returns true, and -1 or 70000 throw
    // LengthException.
    if (count < 0)
        VANDREL_THROW(Vandrel::Utilities::Exceptions::LengthException, "negative length");
    if (count > MaximumDataLength)
        VANDREL_THROW(Vandrel::Utilities::Exceptions::LengthException,
                      "length of " + std::to_string(count) + " bytes above 65535");
    return count > 0;
    VANDREL_TRACED_END
}

} // namespace Vandrel::DeviceDriver::k7::LowLevel
