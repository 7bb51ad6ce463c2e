// The user's hands on the bench: moving the spectrophotometer between the computer and the table, and
// putting another instrument in its place, at button presses or after a time.

#include "VistraTrax.h"

#include "bench/bench.h"
#include "bench/sdk.h"

#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <thread>

using namespace vistra::bench;
namespace status = vistra::bench::sdk::status;
namespace tableStatus = vistra::bench::sdk::tableStatus;

namespace
{

// Fixture that attaches a single instrument at time scale 0.001 and resets the bench after each
// test.
class Handling : public ::testing::Test
{
protected:
    void TearDown() override { reset(); }

    static void attach(const InstrumentConfig& instrument)
    {
        BenchConfig config;
        config.windows.timeScale = 0.001;
        config.instruments = {instrument};
        configure(config);
    }

    // Builds a handling step that waits for the given button press instead of a time.
    static HandlingStep atPress(unsigned press)
    {
        HandlingStep step;
        step.beforePress = press;
        return step;
    }
};

TEST_F(Handling, StepsFollowTheButtonPressesAndTheClockInTheirOrder)
{
    // A table whose presses are due at once, with three steps applied strictly in order: after 50
    // ms the spectrophotometer comes off the table, at press 2 the serial changes, and at press 3
    // it goes back on.
    auto trax = InstrumentConfig::forKind(InstrumentKind::Trax);
    trax.buttonPressAfter = 0;
    HandlingStep takenOff;
    takenOff.after = 50000; // 50 ms at this time scale
    takenOff.mounting = Mounting::Direct;
    HandlingStep swapped = atPress(2);
    swapped.serialNumber = "1041299";
    HandlingStep putOn = atPress(3);
    putOn.mounting = Mounting::OnTable;
    trax.handling = {takenOff, swapped, putOn};
    attach(trax);

    // Presses before the time has come do not hurry the steps behind the timed one.
    EXPECT_EQ(getTableStatus(), tableStatus::tableWithInstrument);
    // Both presses come before the 50 ms step is due, so they are only counted and the serial
    // stays at the table's default.
    ASSERT_EQ(checkKeyPressed(), status::ok);
    ASSERT_EQ(checkKeyPressed(), status::ok);
    EXPECT_EQ(std::string(getOption("SerialNumber")), "1041877");
    // Sleeping 60 ms lets the 50 ms first step become due.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(getTableStatus(), tableStatus::spectrophotometerDirect);
    // The press that was due already counts once the time has come.
    EXPECT_EQ(std::string(getOption("SerialNumber")), "1041299");
    ASSERT_EQ(checkKeyPressed(), status::ok);
    // The third press applies the last step, and the table carries the instrument again.
    EXPECT_EQ(getTableStatus(), tableStatus::tableWithInstrument);
    EXPECT_EQ(sdk::instrumentState(0)->onTable, true);
}

TEST_F(Handling, AnotherInstrumentKeepsTheSettingsButNotTheCalibration)
{
    // A Pro whose first press swaps in an instrument with a different serial.
    auto pro = InstrumentConfig::forKind(InstrumentKind::Pro);
    pro.buttonPressAfter = 0;
    HandlingStep swapped = atPress(1);
    swapped.serialNumber = "1041299";
    pro.handling = {swapped};
    attach(pro);

    // Before the swap, the instrument is calibrated and has a measurement under its original
    // serial.
    ASSERT_EQ(setOption("MeasurementMode", "SingleReflectance"), status::ok);
    ASSERT_EQ(calibrate(), status::ok);
    ASSERT_EQ(triggerMeasurement(), status::ok);
    EXPECT_EQ(std::string(getOption("SerialNumber")), "1041233");

    ASSERT_EQ(checkKeyPressed(), status::ok);
    EXPECT_EQ(std::string(getOption("SerialNumber")), "1041299");
    // The swapped instrument keeps the measurement mode but loses the last measurement and the
    // calibration. Reading a spectrum therefore reports noMeasurement, and measuring reports
    // notCalibrated.
    EXPECT_EQ(std::string(getOption("MeasurementMode")), "SingleReflectance");
    float spectrum[36];
    EXPECT_EQ(getSpectrum(spectrum, 0), status::noMeasurement);
    EXPECT_EQ(triggerMeasurement(), status::notCalibrated);
}

TEST_F(Handling, BenchFileDescribesTheSteps)
{
    // Parses bench text directly; the second argument is the file name that error messages quote.
    const auto config = parseBenchText(R"({"instruments": [{"kind": "trax", "handling": [
        {"after": 5000, "mounting": "direct"},
        {"beforePress": 3, "mounting": "onTable", "serialNumber": "1041299"}]}]})",
                                       "moves.json");
    const auto& steps = config.instruments.at(0).handling;
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[0].after, 5000u);
    // A step given only "after" leaves beforePress empty.
    EXPECT_FALSE(steps[0].beforePress);
    EXPECT_EQ(steps[0].mounting, Mounting::Direct);
    EXPECT_EQ(steps[1].beforePress, 3u);
    EXPECT_EQ(steps[1].mounting, Mounting::OnTable);
    EXPECT_EQ(steps[1].serialNumber, "1041299");

    // Each case holds one instrument entry with a faulty handling list and the exact message the
    // parser must give for it.
    const struct
    {
        const char* steps;
        const char* message;
    } cases[] = {
        {R"({"kind": "trax", "handling": {}})", "\"instruments\"[0].handling must be an array of steps"},
        {R"({"kind": "trax", "handling": [{"mounting": "direct"}]})",
         "\"instruments\"[0].handling[0] needs exactly one of \"beforePress\" and \"after\""},
        {R"({"kind": "trax", "handling": [{"after": 1, "beforePress": 1, "mounting": "direct"}]})",
         "\"instruments\"[0].handling[0] needs exactly one of \"beforePress\" and \"after\""},
        {R"({"kind": "trax", "handling": [{"beforePress": 0, "mounting": "direct"}]})",
         "\"instruments\"[0].handling[0].beforePress must be greater than 0"},
        {R"({"kind": "trax", "handling": [{"after": 1}]})",
         "\"instruments\"[0].handling[0] needs \"mounting\" or \"serialNumber\""},
        {R"({"kind": "trax", "handling": [{"after": 1, "mounting": "whenAsked"}]})",
         "\"instruments\"[0].handling[0].mounting \"whenAsked\" is not one of onTable, direct"},
        {R"({"kind": "pro", "handling": [{"after": 1, "mounting": "direct"}]})",
         "\"instruments\"[0].handling[0].mounting applies to a \"trax\" only"},
        {R"({"kind": "pro", "handling": [{"after": 1, "hand": "left"}]})",
         "unknown key \"instruments\"[0].handling[0].hand"},
    };
    // Each entry is wrapped in an instruments array, and the parser must throw BenchFileError
    // prefixed with the file name; accepting the text counts as a failure. The cases set the
    // rules: handling is an array, each step has exactly one of beforePress and after, beforePress
    // is above 0, a step changes mounting or serial, mounting in a step is onTable or direct and
    // only for a trax, and unknown keys are rejected.
    for (const auto& c : cases)
    {
        const std::string text = std::string(R"({"instruments": [)") + c.steps + "]}";
        try
        {
            parseBenchText(text, "b.json");
            ADD_FAILURE() << "accepted " << text;
        }
        catch (const BenchFileError& error)
        {
            EXPECT_EQ(std::string(error.what()), std::string("bench file b.json: ") + c.message);
        }
    }
}

} // namespace
