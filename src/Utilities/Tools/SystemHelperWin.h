#pragma once

#include <cstdint>
#include <string>

namespace Vandrel::Utilities::Tools
{

// Whether this (32-bit) program runs on a 64-bit Windows: IsWow64Process, when kernel32 exports it,
// says so; false when it is missing or fails.
bool Is64BitOS();

// "XP", "2000", "98" ...: the Windows name the version query gives.
std::string GetOSName();
// The service pack text + " (Build " + build number + ")".
std::string GetServicePack();
// major.minor
std::string GetOSVersion();
// "Microsoft Windows" + " " + name + " " + service pack.
std::string GetOSDescription();
std::string GetOSFamilyName();

void SleepMilliseconds(std::uint32_t milliseconds);

// Counts per second of the performance counter; 0 when the machine has none.
std::int64_t GetPerformanceFrequency();

} // namespace Vandrel::Utilities::Tools
