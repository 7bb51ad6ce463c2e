#pragma once
// Colour values of the last measurement, read from the SDK library.

#include <QString>

#include <array>

// Three colour values (X, Y, Z or L*, a*, b*), widened to double.
using ColourTriple = std::array<double, 3>;

// Reads the last measurement's three colour values into values (zeros where the SDK writes nothing);
// returns the SDK's status, 0 on success.
int readColourValues(ColourTriple& values);

// The values for the logs, each named by a letter of names and shown with three decimals:
// " (X=95.050 Y=100.000 Z=108.900)" for the names "XYZ".
QString colourText(const ColourTriple& values, const char (&names)[4]);
