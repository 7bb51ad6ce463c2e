// The emission, lamp and reflectance tests against the bench's instruments: what they ask the SDK
// library in which order, and their verdicts on healthy and faulty instruments.

#include "EmissionTest.h"
#include "LampTest.h"
#include "ReflectanceTest.h"
#include "bench_support.h"
#include "test_support.h"

#include <VistraTrax.h>

namespace
{

using vistra::bench::InstrumentKind;
using Calls = std::vector<std::string>;

// Fixture shared by the emission, lamp and reflectance tests; it also serves as the base of the
// parameterised spot test.
class ColourTests : public BenchTest
{
protected:
    // A Display that also lists SingleAmbientLight; for such an instrument, EmissionTest step 1
    // either calibrates or only measures, depending on ScreenType.
    static vistra::bench::InstrumentConfig ambientDisplay()
    {
        auto display = instrument(InstrumentKind::Display);
        display.options["AvailableMeasurementModes"] = "SingleEmission SingleAmbientLight";
        return display;
    }

    // The results of all steps of a test, run as the run controller runs a passing test.
    static std::vector<StepResult> runSteps(k7Test& test)
    {
        std::vector<StepResult> results;
        // Unlike runAllSteps, this does not stop at a failed step, so the vector always holds
        // stepCount entries and can be indexed by step number.
        for (unsigned short step = 0; step < test.stepCount(); ++step)
            results.push_back(runStep(test, step));
        return results;
    }
};

TEST_F(ColourTests, EmissionPatchColours)
{
    EmissionTest test;
    EXPECT_TRUE(test.usesEmissionDialog());
    // Steps 0 and 8 show no patch and expect an invalid QColor; steps 1 to 7 show white twice, a
    // grey, black, red, green and blue.
    const QColor expected[] = {
        QColor(),        QColor(255, 255, 255), QColor(255, 255, 255), QColor(160, 160, 164),
        QColor(0, 0, 0), QColor(255, 0, 0),     QColor(0, 255, 0),     QColor(0, 0, 255),
        QColor()};
    for (unsigned short step = 0; step < 9; ++step)
        EXPECT_EQ(test.stepColor(step), expected[step]) << step;
}

TEST_F(ColourTests, EmissionOnAHealthyScreen)
{
    attachDetected(instrument(InstrumentKind::Pro));
    EmissionTest test;
    const auto results = runSteps(test);
    for (const auto& result : results)
        EXPECT_TRUE(result.passed) << result.logText.toStdString();
    // Steps 0 and 1 log nothing, steps 2 to 7 log one measurement each, and step 8 logs the
    // verdict.
    EXPECT_TRUE(results[0].logText.isEmpty());
    EXPECT_TRUE(results[1].logText.isEmpty());
    EXPECT_TRUE(results[2].logText.startsWith("White measurement (X="));
    // The screen text wraps the patch name in angle brackets, while the log text does not.
    EXPECT_TRUE(results[7].text.startsWith("<Blue measurement> (X="));
    EXPECT_EQ(results[8].logText, "Emission Test: Pass");

    // The setup ends with one triggerMeasurement that is not followed by getColorValues.
    Calls expected{R"(setOption("MeasurementMode", "SingleEmission"))",
                   R"(setOption("PatchIntensity", "Auto"))",
                   R"(setOption("Colorimetric.Illumination", "Emission"))",
                   R"(setOption("Colorimetric.Observer", "TwoDegree"))",
                   R"(setOption("ColorSpaceDescription.Type", "CIEXYZ"))",
                   R"(getOption("DeviceType"))",
                   "triggerMeasurement()"};
    // Six patch measurements, steps 2 to 7, each a trigger followed by a read of index 0.
    for (int patch = 0; patch < 6; ++patch)
    {
        expected.push_back("triggerMeasurement()");
        expected.push_back("getColorValues(0)");
    }
    EXPECT_EQ(sdkCalls(), expected);
}

TEST_F(ColourTests, AmbientColorimeterCalibratesOnTheWhiteOfACrt)
{
    attachDetected(ambientDisplay());
    // Sets ScreenType to CRT, the same call CalibrationTest::setAnswer(false) makes.
    setOption("ScreenType", "CRT");
    EmissionTest test;
    runStep(test, 0);
    // Drains step 0's calls so the check below sees only those of step 1.
    sdkCalls();
    const auto result = runStep(test, 1);
    EXPECT_TRUE(result.passed);
    EXPECT_EQ(result.logText, "CRT calibration done");
    EXPECT_EQ(result.text, "<CRT calibration done>");
    // Step 1 reads DeviceType, the modes and ScreenType, and with CRT it calls calibrate().
    EXPECT_EQ(sdkCalls(), (Calls{R"(getOption("DeviceType"))", R"(getOption("AvailableMeasurementModes"))",
                                 R"(getOption("ScreenType"))", "calibrate()"}));

    // After re-attaching, ScreenType is set again and step 0 is rerun before step 1 meets the
    // calibrate fault.
    attachDetected(ambientDisplay(), {vistra::bench::CallFault{"calibrate", 8, 1}});
    setOption("ScreenType", "CRT");
    runStep(test, 0);
    const auto failed = runStep(test, 1);
    EXPECT_FALSE(failed.passed);
    EXPECT_EQ(failed.logText, "CRT calibration failed");
}

TEST_F(ColourTests, AmbientColorimeterOnAnLcdOnlyMeasuresTheWhite)
{
    attachDetected(ambientDisplay());
    setOption("ScreenType", "LCD");
    EmissionTest test;
    runStep(test, 0);
    sdkCalls();
    const auto result = runStep(test, 1);
    EXPECT_TRUE(result.passed);
    EXPECT_TRUE(result.text.isEmpty());
    EXPECT_TRUE(result.logText.isEmpty());
    // With LCD, calibrate() is not called: step 1 ends with a measurement trigger and reports no
    // text.
    EXPECT_EQ(sdkCalls().back(), "triggerMeasurement()");
}

TEST_F(ColourTests, EmissionMeasurementErrorFailsThePatch)
{
    // The getColorValues fault lets steps 0 to 3 pass and hits the black patch in step 4.
    attachDetected(instrument(InstrumentKind::Pro), {vistra::bench::CallFault{"getColorValues", 7, 3}});
    EmissionTest test;
    for (unsigned short step = 0; step < 4; ++step)
        ASSERT_TRUE(runStep(test, step).passed) << step;
    const auto result = runStep(test, 4);
    EXPECT_FALSE(result.passed);
    EXPECT_EQ(result.logText, "Black measurement: Fail");
    EXPECT_EQ(result.text, "<Black measurement>: <Fail>");
}

TEST_F(ColourTests, LampOnAHealthyInstrument)
{
    attachDetected(instrument(InstrumentKind::Pro));
    LampTest test;
    const auto results = runSteps(test);
    // Step 0 calibrates in SingleReflectance, step 1 triggers a measurement, and step 2 sets D50,
    // two degrees and CIELab before reading the values it checks.
    EXPECT_EQ(results[0].logText, "Reflectance calibration: Successful");
    EXPECT_EQ(results[0].text, "<Reflectance calibration>: <Successful>");
    EXPECT_EQ(results[1].logText, "Reflectance measurement: Successful");
    EXPECT_EQ(results[2].logText, "Check measurement result: Successful");
    EXPECT_TRUE(results[2].passed);
    EXPECT_EQ(sdkCalls(),
              (Calls{R"(setOption("MeasurementMode", "SingleReflectance"))", "calibrate()",
                     "triggerMeasurement()", R"(setOption("Colorimetric.Illumination", "D50"))",
                     R"(setOption("Colorimetric.Observer", "TwoDegree"))",
                     R"(setOption("ColorSpaceDescription.Type", "CIELab"))", "getColorValues(0)"}));
}

TEST_F(ColourTests, LampFailures)
{
    auto away = instrument(InstrumentKind::Pro);
    // An instrument placed away makes the calibration of step 0 fail.
    away.placement = vistra::bench::Placement::Away;
    attachDetected(away);
    LampTest test;
    const auto calibration = runStep(test, 0);
    EXPECT_FALSE(calibration.passed);
    EXPECT_EQ(calibration.logText, "Reflectance calibration: Not successful");

    // Fault on triggerMeasurement: step 0 is rerun on the new instrument, then step 1 reports the
    // failed measurement.
    attachDetected(instrument(InstrumentKind::Pro), {vistra::bench::CallFault{"triggerMeasurement", 6, 1}});
    runStep(test, 0);
    EXPECT_EQ(runStep(test, 1).logText, "Reflectance measurement: Not successful");
}

TEST_F(ColourTests, ReflectanceOnAHealthyInstrument)
{
    attachDetected(instrument(InstrumentKind::Pro));
    ReflectanceTest test;
    const auto results = runSteps(test);
    for (const auto& result : results)
        EXPECT_TRUE(result.passed) << result.logText.toStdString();
    EXPECT_EQ(results[0].logText, "Reflectance calibration: Successful");
    // The spot test's log line carries the three counter values read in step 1.
    EXPECT_TRUE(results[1].logText.startsWith("Reflectance spot test: Pass (LOT="));
    EXPECT_EQ(results[2].logText, "Scanning calibration: Successful");
    EXPECT_EQ(results[3].logText, "Reflectance scan test: Pass");
    EXPECT_EQ(results[3].text, "<Reflectance scan test>: <Pass>");
    // Step 4 logs nothing; steps 5 to 14 log one measurement each, and step 15 logs the drift
    // verdict.
    EXPECT_TRUE(results[4].logText.isEmpty());
    EXPECT_TRUE(results[5].logText.startsWith("Measurement 1 (L="));
    EXPECT_TRUE(results[14].logText.startsWith("Measurement 10 (L="));
    EXPECT_TRUE(results[15].logText.startsWith("Reflectance drift test: Pass ("));

    // Step 1 reads three counters by numeric option name: 10004 is the lamp-on time, 3014 the
    // calibration intensity and 10013 the lamp intensity. Step 2 switches to ScanningReflectance
    // to calibrate and then back to SingleReflectance for the later measurements.
    Calls expected{R"(setOption("MeasurementMode", "SingleReflectance"))",
                   "calibrate()",
                   R"(getOption("10004"))",
                   R"(getOption("3014"))",
                   R"(getOption("10013"))",
                   R"(setOption("MeasurementMode", "ScanningReflectance"))",
                   "calibrate()",
                   R"(setOption("MeasurementMode", "SingleReflectance"))",
                   R"(setOption("Colorimetric.Illumination", "D50"))",
                   R"(setOption("Colorimetric.Observer", "TwoDegree"))",
                   R"(setOption("ColorSpaceDescription.Type", "CIELab"))"};
    // Ten measurements, steps 5 to 14, each a trigger followed by a read of index 0.
    for (int n = 0; n < 10; ++n)
    {
        expected.push_back("triggerMeasurement()");
        expected.push_back("getColorValues(0)");
    }
    EXPECT_EQ(sdkCalls(), expected);
}

TEST_F(ColourTests, FailedReflectanceCalibrationGivesTheHints)
{
    auto away = instrument(InstrumentKind::Pro);
    away.placement = vistra::bench::Placement::Away;
    attachDetected(away);
    ReflectanceTest test;
    const auto result = runStep(test, 0);
    EXPECT_FALSE(result.passed);
    EXPECT_EQ(result.logText,
              "Reflectance calibration: Not successful"
              "\nAre the measurement head and the white reference clean?"
              "\nIs the Vistra placed on the white reference?"
              "\nTry the following steps and repeat the test"
              "\nClose all other applications."
              "\nDisable the sleep mode."
              "\nConnect laptop to power."
              "\nRemove not used PCMCIA cards."
              "\nConnect the Vistra directly to the USB root hub. Do not connect it to the keyboard "
              "or a non powered USB hub.");
    EXPECT_TRUE(
        result.text.startsWith("<Reflectance calibration>: <Not successful>\n<Are the measurement head"));
    // The summary and the eight hints each sit on their own line, so the screen text has eight
    // newlines, as the log text does.
    EXPECT_EQ(result.text.count('\n'), 8);
}

// One spot-test case: the three counters kept as the text the instrument returns, so that empty
// and garbled values can be tried, plus the expected verdict.
struct SpotCase
{
    const char* lampOnTime;
    const char* calibrationIntensity;
    const char* lampIntensity;
    bool passes;
};

// GoogleTest calls this to name a failing case by its counters instead of printing raw bytes.
void PrintTo(const SpotCase& spot, std::ostream* os)
{
    *os << "LOT=" << spot.lampOnTime << " CIT=" << spot.calibrationIntensity << " LIT=" << spot.lampIntensity;
}

class SpotTest : public ColourTests, public testing::WithParamInterface<SpotCase>
{
};

TEST_P(SpotTest, LampIntensityAgainstLampAge)
{
    auto pro = instrument(InstrumentKind::Pro);
    pro.options["10004"] = GetParam().lampOnTime;
    pro.options["3014"] = GetParam().calibrationIntensity;
    pro.options["10013"] = GetParam().lampIntensity;
    attachDetected(pro);
    ReflectanceTest test;
    // Step 1 runs alone; the verdict rests only on the three counters set above.
    const auto result = runStep(test, 1);
    // The counters are echoed exactly as read, with the lamp-on time in seconds, in both texts.
    const QString values =
        QString(" (LOT=%1 seconds CIT=%2 LIT=%3)")
            .arg(GetParam().lampOnTime, GetParam().calibrationIntensity, GetParam().lampIntensity);
    EXPECT_EQ(result.passed, GetParam().passes);
    EXPECT_EQ(result.logText,
              (GetParam().passes ? "Reflectance spot test: Pass" : "Reflectance spot test: Fail") + values);
    EXPECT_EQ(result.text,
              (GetParam().passes ? "<Reflectance spot test>: <Pass>" : "<Reflectance spot test>: <Fail>") +
                  values);
}

INSTANTIATE_TEST_SUITE_P(
    Boundaries, SpotTest,
    testing::Values(
        // A new lamp may be 1.2 times as bright as at calibration.
        SpotCase{"0", "1000", "1200", true}, SpotCase{"0", "1000", "1201", false},
        // The allowance grows with the burning time ...
        SpotCase{"180000", "1000000", "1600020", true}, SpotCase{"180000", "1000000", "1600021", false},
        SpotCase{"360000", "1000", "2000", true}, SpotCase{"360000", "1000", "2001", false},
        // ... to 2.00004 at 100 hours, and stays there (growing on, it would allow 2000042).
        SpotCase{"360001", "1000000", "2000040", true}, SpotCase{"360001", "1000000", "2000041", false},
        // At exactly 100 hours the linear factor (in single precision) still applies; it allows a
        // hair more than the constant one.
        SpotCase{"360000", "24948", "49897", true}, SpotCase{"360001", "24948", "49897", false},
        // A counter that cannot be read (empty or garbled) fails, whatever the others say; the texts
        // are shown as read.
        SpotCase{"abc", "1000", "1200", false}, SpotCase{"36000", "", "5", false},
        SpotCase{"", "1000", "0", false}, SpotCase{"36000", "1000", "12x", false}));

} // namespace
