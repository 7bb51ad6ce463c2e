#pragma once
// The thread state of both interrupt listeners, stored as a 32-bit integer.

#include <cstdint>

namespace Vandrel::DeviceDriver::k7::LowLevel
{

enum ListenerState : std::int32_t
{
    // Set by Start once the thread exists; the only state in which a failed read means the device is gone.
    Running = 0,
    // Set by Stop at every try.
    Stopping = 1,
    // The initial value; set by the thread as its last act.
    Stopped = 2,
};

} // namespace Vandrel::DeviceDriver::k7::LowLevel
