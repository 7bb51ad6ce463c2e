#pragma once
// What a probe process measures about itself and how it reports it: one "name=value" line per figure
// on standard output, read by the comparing benchmark.

#include <QString>

class QWidget;

// The process's peak resident memory so far (VmHWM), in KiB; 0 when the system does not say.
double peakMemoryKiB();

// Milliseconds of the monotonic clock since the moment the comparing benchmark wrote into the
// environment variable VISTRA_PROBE_LAUNCHED_AT (nanoseconds) just before starting this process.
double millisecondsSinceLaunch();

// Milliseconds of processor time the process has spent so far, all its threads together.
double processorMilliseconds();

// Nanoseconds of the monotonic clock now, as VISTRA_PROBE_LAUNCHED_AT holds them.
qint64 monotonicNanoseconds();

void report(const char* name, double value);

// Shows the window and returns once it has been painted for the first time.
void showAndWaitUntilPainted(QWidget* window);
