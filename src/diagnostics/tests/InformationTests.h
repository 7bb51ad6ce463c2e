#pragma once
// Tests that report information or only show an instruction: the general information opening every
// suite, the test of the no-device suite, the silent preparation steps and the device information of
// each instrument.

#include "k7Test.h"

// Date and time, program and driver versions, platform.
class IntroTest : public k7Test
{
public:
    IntroTest();
    unsigned short stepCount() override;
    void runStep(unsigned short step) override;
};

// The one test of the no-device suite: always fails, without offering a repeat.
class MissingTest : public k7Test
{
public:
    MissingTest();
    unsigned short stepCount() override;
    void runStep(unsigned short step) override;
    bool hasInstruction() override;
    QString instruction() override;
    bool askRepeatOnFailure() override;
};

// A silent step that exists to show an instruction before the next test; leaves nothing in the logs.
class PreparationTest : public k7Test
{
public:
    PreparationTest();
    unsigned short stepCount() override;
    void runStep(unsigned short step) override;
    bool hasInstruction() override;
    QString instruction() override;
    bool omitFromLog() override;

protected:
    explicit PreparationTest(const char* englishTitle);
};

// Tells the user to press the instrument's button during the next test.
class PrepareButton : public PreparationTest
{
public:
    PrepareButton();
    QString instruction() override;
};

// Tells the user to take the instrument off the screen.
class TerminationTest : public PreparationTest
{
public:
    TerminationTest();
    QString instruction() override;
};

// Device type, modes and serial number of the colorimeter.
class VistraDisplayInfoTest : public k7Test
{
public:
    VistraDisplayInfoTest();
    unsigned short stepCount() override;
    void runStep(unsigned short step) override;
};

// Device type, modes, serial number, firmware and CPLD versions and dark count of the monitor instrument.
class VistraMonitorInfoTest : public k7Test
{
public:
    VistraMonitorInfoTest();
    unsigned short stepCount() override;
    void runStep(unsigned short step) override;
};

// As the monitor instrument, plus filter, lamp burning time and measurement counts.
class VistraProInfoTest : public k7Test
{
public:
    VistraProInfoTest();
    unsigned short stepCount() override;
    void runStep(unsigned short step) override;
};
