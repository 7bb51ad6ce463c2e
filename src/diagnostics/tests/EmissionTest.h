#pragma once
// Six colour patches shown on the screen, measured and judged in linear RGB.

#include "ColourValues.h"
#include "k7Test.h"

#include <array>

class EmissionTest : public k7Test
{
public:
    EmissionTest();
    unsigned short stepCount() override;
    void runStep(unsigned short step) override;
    bool usesEmissionDialog() override;
    QColor stepColor(unsigned short step) override;

private:
    static double squaredDistance(const ColourTriple& a, const ColourTriple& b);
    // Whether every measured patch but gray lies at least as near to its own reference colour as to
    // any other (gray excluded), after white-normalising, adapting to D65 and converting to linear RGB.
    bool checkColours() const;

    // X, Y, Z of white, gray, black, red, green and blue.
    std::array<ColourTriple, 6> measuredXYZ{};
};
