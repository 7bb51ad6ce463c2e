#pragma once
// Inside the bench library: the thread that runs the USB transfers' completion handlers, one at a time, in
// the order they were queued, with no lock of the bench held.

#include <functional>

namespace vistra::bench
{

// Queues a handler; the completion thread starts with the first one. Never blocks on a handler.
void queueCompletion(std::function<void()> handler);

} // namespace vistra::bench
