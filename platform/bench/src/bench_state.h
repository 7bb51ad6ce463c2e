#pragma once
// Inside the bench library: lets the run-time state notice that the bench in force was replaced.

namespace vistra::bench
{

// Changes whenever configure() or reset() replaces the bench in force.
unsigned long configurationGeneration();

} // namespace vistra::bench
