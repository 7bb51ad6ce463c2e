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

// A time-out that a caller waits for: scaled as above, but never shorter than half a second, or than
// the time-out itself when that is shorter. What is waited for (a thread starting, the bench's
// completion thread) runs at the machine's speed, not the bench's: a time-out scaled below it would take
// a healthy instrument for a silent one on a loaded machine.
unsigned long scaledTimeout(unsigned long milliseconds);

} // namespace vistra::bench
