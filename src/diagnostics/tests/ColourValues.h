#pragma once
// Colour values of the last measurement, read from the SDK library.

#include <array>

// Three colour values (X, Y, Z or L*, a*, b*), widened to double.
using ColourTriple = std::array<double, 3>;

// Reads the last measurement's three colour values into values (zeros where the SDK writes nothing);
// returns the SDK's status, 0 on success.
int readColourValues(ColourTriple& values);
