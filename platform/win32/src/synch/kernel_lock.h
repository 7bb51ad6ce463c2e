#pragma once
// One lock guards the state of every waitable object of the process (signal states, owners, counts,
// thread states), and one condition wakes every waiter when any of it changes. Blocking calls of the
// API wait here, which is also where a thread ended by TerminateThread stops.

#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>

namespace vistra::win32
{

class ThreadObject;

using KernelLock = std::unique_lock<std::mutex>;
using Deadline = std::optional<std::chrono::steady_clock::time_point>;

std::mutex& kernelMutex();

// Wakes every waiter to look again; call it, kernel lock held, after changing an object's state.
void notifyWaiters();

// The deadline of a sleep of `milliseconds` (scaled by the bench's time scale); none for INFINITE.
Deadline deadlineAfter(DWORD milliseconds);
// The deadline of a wait's time-out: of the instrument's time (bench::scaledTimeout) or of the machine's
// clock (unscaled); none for INFINITE.
Deadline timeoutAfter(DWORD milliseconds, bool instrumentTime);

// Kernel lock held: calls `attempt` until it succeeds (true) or the deadline passes (false), sleeping
// between tries until woken or until `pollInterval` (when not zero) has passed. A thread that is
// terminated while it waits here, or that comes here terminated, never returns.
bool waitUntil(KernelLock& lock, ThreadObject& self, const std::function<bool()>& attempt, Deadline deadline,
               std::chrono::milliseconds pollInterval = std::chrono::milliseconds(0));

} // namespace vistra::win32
