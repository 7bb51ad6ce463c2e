/*
 * Derives a mutex name from a device path by keeping only its ASCII letters and digits.
 */
#include "DeviceDriver/k7/LowLevel/InstrumentMutexName.h"

namespace Vandrel::DeviceDriver::k7::LowLevel
{

std::string InstrumentMutexName(const std::string& devicePath)
{
    std::string kept;
    // Every other character is dropped, so a path such as \\.\COM3 becomes COM3.
    for (const char character : devicePath)
        if ((character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z') ||
            (character >= '0' && character <= '9'))
            kept += character;
    return kept;
}

} // namespace Vandrel::DeviceDriver::k7::LowLevel
