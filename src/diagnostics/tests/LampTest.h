#pragma once
// The spectrophotometer's lamp: reflectance calibration and one measurement of plausible lightness.

#include "k7Test.h"

class LampTest : public k7Test
{
public:
    LampTest();
    unsigned short stepCount() override;
    void runStep(unsigned short step) override;

private:
    // ": " and the verdict of an SDK status (0: successful).
    void reportResult(int code);
};
