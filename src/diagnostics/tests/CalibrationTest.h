#pragma once
// The emission calibration; on a colorimeter the user first tells the screen type.

#include "k7Test.h"

class CalibrationTest : public k7Test
{
public:
    CalibrationTest();
    unsigned short stepCount() override;
    void runStep(unsigned short step) override;
    bool hasInstruction() override;
    QString instruction() override;
    // Asked on a colorimeter only: LCD (first button) or CRT (second).
    bool hasQuestion() override;
    QString question(QString& firstButton, QString& secondButton) override;
    // Stores the screen type in the SDK library for the measurements that follow.
    void setAnswer(bool firstButtonChosen) override;
};
