#pragma once

namespace Vandrel::DeviceDriver::k7::LowLevel
{

// Whether a scan pauses 370 ms after its start command and beeps (2140 Hz, 75 ms): on for the whole
// process. Read by the scans of both back ends.
inline constexpr bool ScanStartBeep = true;

} // namespace Vandrel::DeviceDriver::k7::LowLevel
