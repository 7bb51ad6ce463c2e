#pragma once
// The instrument's button: polled about once a second while the button dialog counts down.

#include "k7Test.h"

class ButtonTest : public k7Test
{
public:
    ButtonTest();
    unsigned short stepCount() override;
    void runStep(unsigned short step) override;
    bool usesButtonDialog() override;

private:
    bool keyPressSeen = false;
};
