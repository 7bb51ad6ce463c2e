#pragma once
// Colour arithmetic of the measurement model: screen light, reflectance under D50, CIELAB.

#include "bench/bench_file.h"

#include <array>

namespace vistra::bench::colour
{

using Xyz = std::array<double, 3>;

// The light a screen sends for an RGB patch, in cd/m² (Y) with X and Z alike.
Xyz screenXyz(const ScreenSettings& screen, const Patch& patch);

// Tristimulus values of a reflectance spectrum lit by D50, seen by the 2° observer; a perfect white
// reflector has Y = 100.
Xyz reflectanceXyz(const Spectrum& reflectance);

// The reference white of reflectanceXyz (the perfect white reflector).
const Xyz& referenceWhite();

// CIELAB of XYZ relative to the reference white.
Xyz lab(const Xyz& xyz);

} // namespace vistra::bench::colour
