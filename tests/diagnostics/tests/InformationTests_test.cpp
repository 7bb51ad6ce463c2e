// The information and instruction tests against the bench's instruments.

#include "InformationTests.h"
#include "bench/sdk.h"
#include "bench_support.h"
#include "test_support.h"

#include <algorithm>
#include <functional>
#include <map>
#include <memory>

namespace
{

using vistra::bench::InstrumentKind;

// Adds nothing to BenchTest. BenchTest::SetUp redirects the call log and attaches a Pro, but it
// does not set the DeviceType option; only the tests that call attachDetected get that option.
class InformationTests : public BenchTest
{
};

TEST_F(InformationTests, IntroReportsDateVersionsAndPlatform)
{
    // The intro test needs no attached instrument of its own. In each result, text puts the
    // translatable parts inside angle brackets, while logText is the same line without them.
    IntroTest test;
    EXPECT_EQ(test.stepCount(), 5);
    std::vector<StepResult> steps;
    for (unsigned short step = 0; step < 5; ++step)
        steps.push_back(runStep(test, step));
    for (const auto& step : steps)
        EXPECT_TRUE(step.passed);
    // Step 0 is only checked by its prefix because the date and time change on every run. The size
    // check on the next line makes sure something follows that prefix.
    EXPECT_TRUE(steps[0].logText.startsWith("Date and Time: "));
    EXPECT_TRUE(steps[0].text.startsWith("<Date and Time>: "));
    EXPECT_GT(steps[0].logText.size(), QString("Date and Time: ").size());
    EXPECT_EQ(steps[1].logText, "Application version: Version 2.4.1");
    EXPECT_EQ(steps[1].text, "<Application version>: <Version> 2.4.1");
    EXPECT_EQ(steps[2].logText, QString("Driver version: ") + vistra::bench::sdk::sdkVersion);
    EXPECT_EQ(steps[3].logText, QString("Driver version Trax: ") + vistra::bench::sdk::traxDriverVersion);
    EXPECT_EQ(steps[4].logText, "Platform: Microsoft Windows");
    EXPECT_EQ(steps[4].text, "<Platform>: <Microsoft Windows>");
    // Only the two driver-version steps ask the SDK for anything. The list holds every call made
    // since SetUp's attach, because nothing read the log before this point.
    EXPECT_EQ(sdkCalls(),
              (std::vector<std::string>{R"(getOption("Version"))", R"(getOption("K7TVersion"))"}));
}

TEST_F(InformationTests, MissingTestFailsWithoutRepeat)
{
    MissingTest test;
    EXPECT_TRUE(test.hasInstruction());
    EXPECT_EQ(test.instruction(), "<Please make sure the Vistra is properly connected to the computer>");
    // A failed missing-device step must not offer a repeat. Its single step fails with a log text
    // that holds no angle brackets.
    EXPECT_FALSE(test.askRepeatOnFailure());
    const auto result = runStep(test, 0);
    EXPECT_FALSE(result.passed);
    EXPECT_EQ(result.logText, "No device connected");
}

TEST_F(InformationTests, PreparationStepsAreSilentAndOutOfTheLog)
{
    // A shared_ptr to the common base lets one array hold three different test types. Each pair is
    // a test and the instruction it must show.
    const std::pair<std::shared_ptr<k7Test>, QString> cases[] = {
        {std::make_shared<PreparationTest>(),
         "<Please make sure the Vistra is properly mounted on the screen for the next test>"},
        {std::make_shared<PrepareButton>(),
         "<Please press the button of the Vistra within the next 30 seconds>"},
        {std::make_shared<TerminationTest>(), "<Please make sure the Vistra is removed from the screen>"}};
    for (const auto& [test, instruction] : cases)
    {
        EXPECT_EQ(test->stepCount(), 1);
        EXPECT_TRUE(test->omitFromLog());
        EXPECT_TRUE(test->hasInstruction());
        EXPECT_EQ(test->instruction(), instruction);
        const auto result = runStep(*test, 0);
        EXPECT_TRUE(result.passed);
        // Both texts are empty and omitFromLog is true, so these steps add nothing to the report.
        EXPECT_TRUE(result.text.isEmpty());
        EXPECT_TRUE(result.logText.isEmpty());
    }
    // None of the three preparation steps touches the SDK, so their calls stay empty from SetUp
    // onward.
    EXPECT_TRUE(sdkCalls().empty());
}

// One row of the parameterised DeviceInformation suite. It gives option overrides applied on top
// of the default config for kind, the factory of the info test, the step to run and the expected
// texts and verdict.
struct InfoCase
{
    const char* what;
    InstrumentKind kind;
    std::map<std::string, std::string> options;
    // Returns a new object; StepTexts takes ownership of it in a unique_ptr.
    std::function<k7Test*()> makeTest;
    unsigned short step;
    const char* logText;
    const char* text; // nullptr: not checked
    bool passes;
};

// Lets gtest print a failing case by its name instead of dumping the struct's bytes.
void PrintTo(const InfoCase& infoCase, std::ostream* os)
{
    *os << infoCase.what;
}

class DeviceInformation : public BenchTest, public testing::WithParamInterface<InfoCase>
{
};

TEST_P(DeviceInformation, StepTexts)
{
    // Starts from the default config for the kind, and each listed option then replaces the
    // default's value. attachDetected sets DeviceType and empties the call log before the step
    // runs.
    auto config = instrument(GetParam().kind);
    for (const auto& [key, value] : GetParam().options)
        config.options[key] = value;
    attachDetected(config);
    const std::unique_ptr<k7Test> test(GetParam().makeTest());
    const auto result = runStep(*test, GetParam().step);
    EXPECT_EQ(result.logText, GetParam().logText);
    // A null text means this case checks only logText and the verdict.
    if (GetParam().text)
    {
        EXPECT_EQ(result.text, GetParam().text);
    }
    EXPECT_EQ(result.passed, GetParam().passes);
}

// The three factories each hand a fresh heap object to InfoCase::makeTest.
k7Test* display()
{
    return new VistraDisplayInfoTest;
}
k7Test* monitor()
{
    return new VistraMonitorInfoTest;
}
k7Test* pro()
{
    return new VistraProInfoTest;
}

// The five mode names the SDK reports. In the expected texts, the Display Lite case turns them
// into three labels and the Pro case into five, and in both the order of the labels differs from
// this string's order.
const char* const allModes = "ScanningAmbientLight ScanningReflectance SingleReflectance SingleEmission "
                             "SingleAmbientLight";

// The steps map to options as follows: 0 device type, 1 SerialNumber, 2 "2013", 3 "3008", 4
// "10005", 5 "10004", 6 "10002" and 7 "10003". The cases pin down these rules: "VD-Lt" makes a
// Lite but "lt" does not; an empty serial number fails as "unknown", yet an empty firmware passes;
// filter "2" reads as UV CUT, while "02" and " 2" read as NO filter. The lambda at the end names
// each test after what, so every what must be unique and made only of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeviceInformation,
    testing::Values(
        InfoCase{
            "display_lite_version_2",
            InstrumentKind::Display,
            {{"DeviceSubType", "VD-Lt"}, {"AvailableMeasurementModes", allModes}},
            display,
            0,
            "Device type: Vistra Display Lite (Version 2) [ Ambient Light  Emission  Flash ]",
            "<Device type>: <Vistra Display Lite> (<Version 2>) [ <Ambient Light>  <Emission>  <Flash> ]",
            true},
        InfoCase{"display_lower_case_lt_is_no_lite",
                 InstrumentKind::Display,
                 {{"DeviceSubType", "lt"}, {"AvailableMeasurementModes", "SingleEmission"}},
                 display,
                 0,
                 "Device type: Vistra Display (Version 1) [ Emission ]",
                 nullptr,
                 true},
        InfoCase{"display_serial_number",
                 InstrumentKind::Display,
                 {{"SerialNumber", "D7781"}},
                 display,
                 1,
                 "Serial number: D7781",
                 "<Serial number>: D7781",
                 true},
        InfoCase{"empty_serial_number_fails",
                 InstrumentKind::Monitor,
                 {{"SerialNumber", ""}},
                 monitor,
                 1,
                 "Serial number: unknown",
                 "<Serial number>: <unknown>",
                 false},
        InfoCase{"monitor_type_without_modes",
                 InstrumentKind::Monitor,
                 {{"AvailableMeasurementModes", ""}},
                 monitor,
                 0,
                 "Device type: Vistra Monitor []",
                 "<Device type: Vistra Monitor> []",
                 true},
        InfoCase{"monitor_firmware",
                 InstrumentKind::Monitor,
                 {{"2013", "517"}},
                 monitor,
                 2,
                 "Firmware version: 517",
                 "<Firmware version>: 517",
                 true},
        InfoCase{"empty_firmware_passes",
                 InstrumentKind::Pro,
                 {{"2013", ""}},
                 pro,
                 2,
                 "Firmware version: ",
                 nullptr,
                 true},
        InfoCase{"cpld", InstrumentKind::Pro, {{"3008", "3"}}, pro, 3, "CPLD version: 3", nullptr, true},
        InfoCase{"dark_count",
                 InstrumentKind::Monitor,
                 {{"10005", "1290"}},
                 monitor,
                 4,
                 "Dark measurement count: 1290",
                 nullptr,
                 true},
        InfoCase{"pro_all_modes_in_table_order",
                 InstrumentKind::Pro,
                 {{"PhysicalFilter", "2"}, {"AvailableMeasurementModes", allModes}},
                 pro,
                 0,
                 "Device type: Vistra Pro (UV CUT filter) [ Ambient Light  Emission  Reflectance  "
                 "Reflectance Scan  "
                 "Flash ]",
                 "<Device type: Vistra Pro> (UV CUT <filter>) [ <Ambient Light>  <Emission>  <Reflectance>  "
                 "<Reflectance Scan>  <Flash> ]",
                 true},
        InfoCase{"pro_filter_02_is_none",
                 InstrumentKind::Pro,
                 {{"PhysicalFilter", "02"}, {"AvailableMeasurementModes", "SingleReflectance"}},
                 pro,
                 0,
                 "Device type: Vistra Pro (NO filter) [ Reflectance ]",
                 nullptr,
                 true},
        InfoCase{"pro_filter_with_blank_is_none",
                 InstrumentKind::Pro,
                 {{"PhysicalFilter", " 2"}, {"AvailableMeasurementModes", ""}},
                 pro,
                 0,
                 "Device type: Vistra Pro (NO filter) []",
                 nullptr,
                 true},
        InfoCase{"lamp_burning_time",
                 InstrumentKind::Pro,
                 {{"10004", "36000"}},
                 pro,
                 5,
                 "Lamp burning time: 36000 seconds",
                 "<Lamp burning time>: 36000 <seconds>",
                 true},
        InfoCase{"spot_count",
                 InstrumentKind::Pro,
                 {{"10002", "2417"}},
                 pro,
                 6,
                 "Spot measurement count: 2417",
                 nullptr,
                 true},
        InfoCase{"scan_count",
                 InstrumentKind::Pro,
                 {{"10003", "318"}},
                 pro,
                 7,
                 "Scan measurement count: 318",
                 nullptr,
                 true}),
    [](const testing::TestParamInfo<InfoCase>& testCase) { return std::string(testCase.param.what); });

// This uses the Pro from SetUp without detection. Each step reads only the options it shows: step
// 0 reads the filter and the mode list, and step 5 reads the lamp time alone. The first sdkCalls
// also empties the log, so the second list holds only step 5's call.
TEST_F(InformationTests, DeviceInformationReadsWhatTheStepShows)
{
    VistraProInfoTest test;
    runStep(test, 0);
    EXPECT_EQ(sdkCalls(), (std::vector<std::string>{R"(getOption("PhysicalFilter"))",
                                                    R"(getOption("AvailableMeasurementModes"))"}));
    runStep(test, 5);
    EXPECT_EQ(sdkCalls(), std::vector<std::string>{R"(getOption("10004"))"});
}

// Texts from the instrument cannot add lines to the logs: line breaks and other control characters
// become blanks.
TEST_F(InformationTests, InstrumentTextsCannotForgeLogLines)
{
    // Every control character becomes one blank. Here \r and \n become two blanks after "7", and
    // \x01, \t and \x7f become three blanks at the end, which gives the shown string.
    const std::string forged = "7\r\n*** PASS ***\x01\t\x7f";
    const QString shown = "7  *** PASS ***   ";
    auto pro = instrument(InstrumentKind::Pro);
    // These seven keys feed steps 1 to 7, so every text-showing step gets the forged value.
    for (const char* key : {"SerialNumber", "2013", "3008", "10005", "10004", "10002", "10003"})
        pro.options[key] = forged;
    attachDetected(pro);
    VistraProInfoTest test;
    // The loop starts at 1 because step 0 builds its text from the filter and mode options, which
    // are left unforged.
    for (unsigned short step = 1; step < test.stepCount(); ++step)
    {
        const auto result = runStep(test, step);
        // The check uses contains because each step adds a label before the value, and step 5 adds
        // "seconds" after it.
        EXPECT_TRUE(result.logText.contains(shown)) << step << ": " << result.logText.toStdString();
        // Both the bracketed text and the log text must be free of any Unicode Cc character.
        for (const QString& text : {result.text, result.logText})
            EXPECT_FALSE(std::any_of(text.begin(), text.end(),
                                     [](QChar character)
                                     { return character.category() == QChar::Other_Control; }))
                << step << ": " << text.toStdString();
    }
}

} // namespace
