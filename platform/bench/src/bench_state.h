#pragma once
// Inside the bench library: lets the run-time state notice that the bench in force was replaced.

namespace vistra::bench
{

// Changes whenever configure() or reset() replaces the bench in force.
unsigned long configurationGeneration();

// Ends the attached instruments of a bench that is no longer in force at once (their USB transfers end
// with "no device"), rather than at the next use. Call without the bench's lock.
void retireReplacedInstruments();

} // namespace vistra::bench
