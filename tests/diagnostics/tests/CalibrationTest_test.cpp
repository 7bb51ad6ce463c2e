// The emission calibration and the screen-type question.

#include "CalibrationTest.h"
#include "bench_support.h"
#include "test_support.h"

#include <VistraTrax.h>

namespace
{

using vistra::bench::InstrumentKind;

// Fixture whose helper builds a Display instrument that advertises a given space-separated list of
// measurement modes.
class Calibration : public BenchTest
{
protected:
    static vistra::bench::InstrumentConfig displayWithModes(const char* modes)
    {
        auto display = instrument(InstrumentKind::Display);
        display.options["AvailableMeasurementModes"] = modes;
        return display;
    }
};

TEST_F(Calibration, ColorimeterIsAskedForItsScreenType)
{
    attachDetected(displayWithModes("SingleEmission"));
    CalibrationTest test;
    ASSERT_TRUE(test.hasQuestion());
    // question() overwrites both button labels, so the Yes and No passed in must come back
    // replaced by the two screen types.
    QString first = "Yes", second = "No";
    EXPECT_EQ(test.question(first, second), "<Please select your screen type:>");
    EXPECT_EQ(first, "<LCD>");
    EXPECT_EQ(second, "<CRT>");
    EXPECT_EQ(test.instruction(), "<Please make sure the Vistra Display is on a plan surface!>");
    // Drains the calls recorded so far, so the next check sees only what setAnswer sends to the
    // SDK.
    sdkCalls();

    // false picks the second label, CRT, and the measurement mode is set before the screen type.
    test.setAnswer(false);
    EXPECT_EQ(sdkCalls(), (std::vector<std::string>{R"(setOption("MeasurementMode", "SingleEmission"))",
                                                    R"(setOption("ScreenType", "CRT"))"}));
    test.setAnswer(true);
    // true picks the first label, so the last call switches ScreenType to LCD.
    EXPECT_EQ(sdkCalls().back(), R"(setOption("ScreenType", "LCD"))");
}

TEST_F(Calibration, SpectrophotometerIsNotAsked)
{
    attachDetected(instrument(InstrumentKind::Pro));
    CalibrationTest test;
    EXPECT_FALSE(test.hasQuestion());
    EXPECT_TRUE(test.hasInstruction());
    EXPECT_EQ(test.instruction(), "<Please make sure the Vistra is on the white tile!>");
}

TEST_F(Calibration, ColorimeterWithAmbientModeIsNotCalibratedHere)
{
    // Adding SingleAmbientLight to the modes is what makes this colorimeter skip calibration in
    // this test.
    attachDetected(displayWithModes("SingleEmission SingleAmbientLight"));
    CalibrationTest test;
    // Step 0 still passes: it reads DeviceType and the available modes and reports success without
    // ever calling calibrate().
    const auto result = runStep(test, 0);
    EXPECT_TRUE(result.passed);
    EXPECT_EQ(result.logText, "Emission calibration :Successful");
    EXPECT_EQ(result.text, "<Emission calibration> :<Successful>");
    EXPECT_EQ(sdkCalls(), (std::vector<std::string>{R"(setOption("MeasurementMode", "SingleEmission"))",
                                                    R"(getOption("DeviceType"))",
                                                    R"(getOption("AvailableMeasurementModes"))"}));
}

TEST_F(Calibration, CalibrateDecidesOtherwise)
{
    // A Pro and a Display with only SingleEmission both calibrate in step 0; the second member of
    // each pair only labels failure messages.
    const std::pair<vistra::bench::InstrumentConfig, const char*> instruments[] = {
        {instrument(InstrumentKind::Pro), "Vistra"}, {displayWithModes("SingleEmission"), "VistraDisplay"}};
    for (const auto& [config, deviceType] : instruments)
    {
        attachDetected(config);
        CalibrationTest test;
        const auto passing = runStep(test, 0);
        EXPECT_TRUE(passing.passed) << deviceType;
        EXPECT_EQ(passing.logText, "Emission calibration :Successful");
        EXPECT_EQ(sdkCalls().back(), "calibrate()");

        // Re-attaching with a fault on calibrate lets the same test object run step 0 again and
        // fail it.
        attachDetected(config, {vistra::bench::CallFault{"calibrate", 8, 1}});
        const auto failing = runStep(test, 0);
        EXPECT_FALSE(failing.passed) << deviceType;
        EXPECT_EQ(failing.logText, "Emission calibration :Not successful");
        EXPECT_EQ(failing.text, "<Emission calibration> :<Not successful>");
    }
}

} // namespace
