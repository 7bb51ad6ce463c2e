#pragma once

// The name of an instrument's system-wide mutex, which both back ends hold across each command: its device
// path's ASCII letters and digits, in order.

#include <string>

namespace Vandrel::DeviceDriver::k7::LowLevel
{

std::string InstrumentMutexName(const std::string& devicePath);

} // namespace Vandrel::DeviceDriver::k7::LowLevel
