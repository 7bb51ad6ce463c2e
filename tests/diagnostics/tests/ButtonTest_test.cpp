// The button test polling the bench's instrument.

#include "ButtonTest.h"
#include "bench_support.h"
#include "test_support.h"

#include <algorithm>

namespace
{

using vistra::bench::InstrumentKind;

// Fixture that runs the whole button test and records how many times the instrument was polled for
// a key press.
class ButtonPolling : public BenchTest
{
protected:
    // Runs steps 0 to 29 (stopping at a failed step) and counts the polls.
    StepResult runButtonTest(ButtonTest& test)
    {
        const auto result = runAllSteps(test);
        const auto calls = sdkCalls();
        // std::count matches whole strings, so only calls recorded exactly as checkKeyPressed()
        // are counted and every other SDK call in the run is ignored.
        polls = std::count(calls.begin(), calls.end(), "checkKeyPressed()");
        return result;
    }

    // Poll count of the last runButtonTest call; it stays 0 until that runs.
    std::ptrdiff_t polls = 0;
};

TEST_F(ButtonPolling, PressAtTheFirstPollEndsThePolling)
{
    auto pro = instrument(InstrumentKind::Pro);
    // The press is due after zero polls, so the first poll finds it and the polling ends after
    // exactly one call.
    pro.buttonPressAfter = 0;
    attach({pro});
    ButtonTest test;
    EXPECT_TRUE(test.usesButtonDialog());
    EXPECT_EQ(test.stepCount(), 30);
    const auto result = runButtonTest(test);
    EXPECT_TRUE(result.passed);
    EXPECT_EQ(result.logText, "Button is working normally");
    EXPECT_EQ(result.text, "<Button is working normally>");
    EXPECT_EQ(polls, 1);
}

TEST_F(ButtonPolling, NoPressWithin28Polls)
{
    auto pro = instrument(InstrumentKind::Pro);
    // Clearing the optional means no press ever comes, so the test polls until it gives up.
    pro.buttonPressAfter.reset();
    attach({pro});
    ButtonTest test;
    const auto result = runButtonTest(test);
    EXPECT_FALSE(result.passed);
    EXPECT_EQ(result.logText, "Button is not working or was not pressed");
    // Thirty steps give 28 polls in all before the button is declared not working.
    EXPECT_EQ(polls, 28);
}

TEST_F(ButtonPolling, PollErrorIsADisconnection)
{
    auto pro = instrument(InstrumentKind::Pro);
    pro.buttonPressAfter.reset();
    // Injects a fault into checkKeyPressed; steps 0 to 4 must still pass and step 5 must meet it.
    attach({pro}, {vistra::bench::CallFault{"checkKeyPressed", 1, 5}});
    ButtonTest test;
    for (unsigned short step = 0; step < 5; ++step)
        ASSERT_TRUE(runStep(test, step).passed);
    // A failing poll is reported as a disconnection, not as a button that was not pressed.
    const auto result = runStep(test, 5);
    EXPECT_FALSE(result.passed);
    EXPECT_EQ(result.logText, "The device was disconnected during the test");
    EXPECT_EQ(result.text, "<The device was disconnected during the test>");
}

TEST_F(ButtonPolling, RepeatForgetsTheEarlierPress)
{
    auto pro = instrument(InstrumentKind::Pro);
    pro.buttonPressAfter = 0;
    attach({pro});
    ButtonTest test;
    ASSERT_TRUE(runButtonTest(test).passed);
    // Step 29 is judged straight after step 0, with no poll in between, and fails: the press from
    // the earlier full run is not kept.
    runStep(test, 0);
    EXPECT_FALSE(runStep(test, 29).passed);
}

} // namespace
