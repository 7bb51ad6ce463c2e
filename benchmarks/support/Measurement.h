#pragma once
// What a probe process measures about itself and how it reports it: one "name=value" line per figure
// on standard output, read by the comparing benchmark.

#include <QString>

#include <optional>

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

// Milliseconds the main thread has slept so far in the program's and the simulated instrument's
// sleeps, as counted by the main_thread_sleeps probe library; nothing when that library is not loaded.
std::optional<double> mainThreadSleptMilliseconds();

void report(const char* name, double value);

// Reports the milliseconds of a stretch and, when the main thread's sleeps are counted, the
// milliseconds it slept during the stretch and the milliseconds less those sleeps; sleptAtStart is
// mainThreadSleptMilliseconds() as read when the stretch began.
void reportStretch(double milliseconds, std::optional<double> sleptAtStart);

// Shows the window and returns once it has been painted for the first time.
void showAndWaitUntilPainted(QWidget* window);
