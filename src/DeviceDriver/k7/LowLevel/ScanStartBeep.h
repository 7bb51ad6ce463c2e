#pragma once

namespace Vandrel::DeviceDriver::k7::LowLevel
{

// The scans of both back ends beep once when the instrument has started streaming. On; nothing in the
// program turns it off.
inline constexpr bool ScanStartBeep = true;

} // namespace Vandrel::DeviceDriver::k7::LowLevel
