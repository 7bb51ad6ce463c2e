/*
 * Steps 1 to 28 poll the button until a press is seen, pausing a second after each poll that finds
 * none; step 29 reports whether one was seen. Step 0 clears the flag, so a rerun starts fresh.
 */
#include "ButtonTest.h"

#include <QObject>
#include <VistraTrax.h>
#include <windows.h>

namespace
{
constexpr unsigned short lastPollStep = 28;
constexpr unsigned short verdictStep = 29;
constexpr int keyPressed = 0;
constexpr int keyNotPressed = 4;
constexpr DWORD pollIntervalMs = 1000;
} // namespace

ButtonTest::ButtonTest() : k7Test(QT_TRANSLATE_NOOP("QObject", "Button Test")) {}

unsigned short ButtonTest::stepCount()
{
    // This gives 30 steps, numbered 0 to 29.
    return verdictStep + 1;
}

void ButtonTest::runStep(unsigned short step)
{
    clearResult();
    bool passed = true;
    if (step == 0)
    {
        keyPressSeen = false;
    }
    else if (step <= lastPollStep)
    {
        if (!keyPressSeen)
        {
            const int key = checkKeyPressed();
            // Any status other than these two fails only this step as a disconnection; later steps
            // keep polling.
            if (key == keyNotPressed)
            {
                Sleep(pollIntervalMs);
            }
            else if (key == keyPressed)
            {
                keyPressSeen = true;
            }
            else
            {
                appendLabel(QT_TRANSLATE_NOOP("QObject", "The device was disconnected during the test"));
                passed = false;
            }
        }
    }
    else
    {
        if (keyPressSeen)
            appendLabel(QT_TRANSLATE_NOOP("QObject", "Button is working normally"));
        else
            appendLabel(QT_TRANSLATE_NOOP("QObject", "Button is not working or was not pressed"));
        passed = keyPressSeen;
    }
    setPassed(passed);
}

bool ButtonTest::usesButtonDialog()
{
    return true;
}
