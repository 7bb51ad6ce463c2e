#pragma once
// The call log: with VISTRA_BENCH_LOG set, every SDK call (and, from the USB stand-ins, every transfer)
// is appended to that file as one line "<channel> <text>", such as
//   sdk setOption("DeviceType", "Vistra") = 0

#include <string>

namespace vistra::bench
{

// Appends one line to the call log; does nothing without VISTRA_BENCH_LOG.
void writeLogLine(const std::string& channel, const std::string& text);

// Whether VISTRA_BENCH_LOG names a log file, so that a costly line is worth building.
bool callLogEnabled();

// A text as a quoted, escaped literal for a log line; a null pointer gives null.
std::string quoted(const char* text);

} // namespace vistra::bench
