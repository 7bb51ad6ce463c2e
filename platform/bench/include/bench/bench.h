#pragma once
// The process-wide bench: loaded from VISTRA_BENCH on first use (defaults without it), replaceable by
// tests through configure().

#include "bench/bench_file.h"

namespace vistra::bench
{

// The bench in force. The first call loads VISTRA_BENCH; a bad file ends the process with a message
// naming the file and the problem.
BenchConfig current();

// The machine's settings of the bench in force: what the Windows stand-in reads on every call, without
// copying every attached instrument as current() does.
WindowsSettings windows();

// Replaces the bench in force (tests and tools); the instruments start afresh from it.
void configure(const BenchConfig& config);

// Forgets the configured bench, so that the next current() loads VISTRA_BENCH again; the instruments
// start afresh.
void reset();

// A duration in milliseconds scaled by the bench's time scale (at least 1 ms for a non-zero input).
unsigned long scaledMilliseconds(unsigned long milliseconds);

// A time-out of a wait for the instrument's work (the Windows stand-in's waits on events that complete
// device I/O, the USBIO kit's waits for transfers): scaled as above, but never shorter than half a
// second, or than the time-out itself when that is shorter. The instrument's answer reaches the waiter
// through the bench's completion thread, which runs at the machine's speed, not the bench's: a time-out
// scaled below it would take a healthy instrument for a silent one on a loaded machine. Waits for what
// is not the instrument's time (a thread starting or ending, a lock) are not scaled at all.
unsigned long scaledTimeout(unsigned long milliseconds);

} // namespace vistra::bench
