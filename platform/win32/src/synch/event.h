#pragma once
// What other API families need of events.

#include <windows.h>

namespace vistra::win32
{

// Marks the event as one that completes device I/O (the hEvent of an overlapped operation on a device
// handle): from then on a wait's time-out on it is the instrument's time, scaled by the bench. Any
// other handle is left alone.
void markCompletesDeviceIo(HANDLE event);

} // namespace vistra::win32
