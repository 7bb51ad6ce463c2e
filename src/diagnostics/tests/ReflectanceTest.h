#pragma once
// The spectrophotometer's reflectance: spot and scan calibration with troubleshooting hints, lamp
// intensity against lamp age, and the drift of ten measurements.

#include "ColourValues.h"
#include "k7Test.h"

#include <array>

class ReflectanceTest : public k7Test
{
public:
    ReflectanceTest();
    unsigned short stepCount() override;
    void runStep(unsigned short step) override;

private:
    // Calibrates in the current mode; a failure adds the troubleshooting hints.
    bool calibrateWithHints();
    void calibrationHints();
    // Whether the lamp's intensity is within what its burning time allows.
    bool spotTest();
    bool scanTest();
    // Measurement n (0 to 9) of the drift series.
    bool measureLab(unsigned short n);
    static double labDistance(const ColourTriple& a, const ColourTriple& b);
    // Whether the ten measurements stay close to their mean.
    bool driftTest();

    // L*, a*, b* of the ten measurements.
    std::array<ColourTriple, 10> measuredLab{};
};
