// The verdicts of the measuring tests for exact readings, from a scripted SDK library.

#include "EmissionTest.h"
#include "LampTest.h"
#include "ReflectanceTest.h"
#include "TraxInfoTest.h"
#include "fake_sdk.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{

using Triple = std::array<float, 3>;

// Quiet NaN and infinity stand for readings that are no number or are infinite.
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

// Resetting both before and after each test keeps scripted statuses and queued readings from
// leaking into the next case.
class Judgement : public testing::Test
{
protected:
    void SetUp() override { fake_sdk::reset(); }
    void TearDown() override { fake_sdk::reset(); }
};

// The XYZ (white = 100 cd/m²) that a screen shows for a linear RGB colour.
Triple xyzOf(double r, double g, double b)
{
    // Each row sums to the white reference: 0.4124 + 0.3576 + 0.1805 = 0.9505, so xyzOf(1, 1, 1)
    // gives X = 95.05, Y = 100 and Z = 108.9, the values the expected texts show.
    return {static_cast<float>(100 * (0.4124 * r + 0.3576 * g + 0.1805 * b)),
            static_cast<float>(100 * (0.2126 * r + 0.7152 * g + 0.0722 * b)),
            static_cast<float>(100 * (0.0193 * r + 0.1192 * g + 0.9505 * b))};
}

const Triple white = xyzOf(1, 1, 1);
const Triple gray = xyzOf(0.5, 0.5, 0.5);
const Triple black = xyzOf(0, 0, 0);
const Triple red = xyzOf(1, 0, 0);
const Triple green = xyzOf(0, 1, 0);
const Triple blue = xyzOf(0, 0, 1);

// An L*a*b* reading.
constexpr Triple lab{50, 1.5f, -2.25f};

struct EmissionCase
{
    const char* what;
    // The order must match the order in which the steps read the patches, because the fake hands
    // out the queued triples one per getColorValues call.
    std::array<Triple, 6> readings; // white, gray, black, red, green, blue
    bool passes;
};

// Lets gtest print a failing parameter by its description instead of raw bytes.
void PrintTo(const EmissionCase& emission, std::ostream* os)
{
    *os << emission.what;
}

class EmissionJudgement : public Judgement, public testing::WithParamInterface<EmissionCase>
{
};

// The six readings are queued before any step runs. Steps 0 to 7 must all pass, and step 8 gives
// the verdict, so a failure there comes from the judgement and not from a measurement.
TEST_P(EmissionJudgement, VerdictOfTheSixPatches)
{
    for (const auto& reading : GetParam().readings)
        fake_sdk::script().colourValues.push_back(reading);
    EmissionTest test;
    for (unsigned short step = 0; step < 8; ++step)
        ASSERT_TRUE(runStep(test, step).passed) << "step " << step;
    const auto verdict = runStep(test, 8);
    EXPECT_EQ(verdict.passed, GetParam().passes);
    EXPECT_EQ(verdict.logText, GetParam().passes ? "Emission Test: Pass" : "Emission Test: Fail");
    EXPECT_EQ(verdict.text, GetParam().passes ? "<Emission Test>: <Pass>" : "<Emission Test>: <Fail>");
}

// The pairs of cases bracket the judgement. Doubling every patch still passes, so nearness is
// judged relative to the other readings and not in absolute units. A black at 0.3 or 0.45 passes
// while 0.6 fails, and a wild gray still passes.
INSTANTIATE_TEST_SUITE_P(
    Readings, EmissionJudgement,
    testing::Values(
        EmissionCase{"true colours", {white, gray, black, red, green, blue}, true},
        EmissionCase{"brighter screen",
                     {xyzOf(2, 2, 2), xyzOf(1, 1, 1), black, xyzOf(2, 0, 0), xyzOf(0, 2, 0), xyzOf(0, 0, 2)},
                     true},
        EmissionCase{"dim red nearer black", {white, gray, black, xyzOf(0.4, 0, 0), green, blue}, false},
        EmissionCase{"dim green still green", {white, gray, black, red, xyzOf(0, 0.6, 0), blue}, true},
        EmissionCase{
            "washed-out red nearer white", {white, gray, black, xyzOf(0.9, 0.8, 0.8), green, blue}, false},
        EmissionCase{"blue nearer green", {white, gray, black, red, green, xyzOf(0, 0.6, 0.5)}, false},
        EmissionCase{"glowing black", {white, gray, xyzOf(0.3, 0.3, 0.3), red, green, blue}, true},
        EmissionCase{"black nearer white", {white, gray, xyzOf(0.6, 0.6, 0.6), red, green, blue}, false},
        EmissionCase{"gray is not judged", {white, xyzOf(3, -2, 5), black, red, green, blue}, true},
        EmissionCase{"gray is no competitor", {white, gray, xyzOf(0.45, 0.45, 0.45), red, green, blue}, true},
        // So far off that the references' offsets vanish in rounding: every reference is equally near.
        EmissionCase{"a tie is no failure", {white, gray, black, Triple{1e20f, 0, 0}, green, blue}, true},
        // Readings that cannot be judged.
        EmissionCase{"white without luminance", {Triple{0, 0, 0}, gray, black, red, green, blue}, false},
        EmissionCase{"white without X", {Triple{0, 100, 108.9f}, gray, black, red, green, blue}, false},
        EmissionCase{
            "red is no number", {white, gray, black, Triple{nan, 21.26f, 1.93f}, green, blue}, false},
        EmissionCase{"infinite gray", {white, Triple{inf, inf, inf}, black, red, green, blue}, false}),
    [](const testing::TestParamInfo<EmissionCase>& testCase)
    {
        // Gtest test names allow only letters, digits and underscores, so every other character
        // becomes '_': "true colours" becomes "true_colours".
        std::string name = testCase.param.what;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

// Step 2 shows the white reading with three decimals. A scripted triggerMeasurement status then
// makes step 3 fail.
TEST_F(Judgement, EmissionPatchReadingShowsXyzOrFails)
{
    fake_sdk::script().colourValues = {white, Triple{16.25f, 17.5f, 18.75f}};
    EmissionTest test;
    const auto whiteStep = runStep(test, 2);
    EXPECT_TRUE(whiteStep.passed);
    EXPECT_EQ(whiteStep.logText, "White measurement (X=95.050 Y=100.000 Z=108.900)");
    EXPECT_EQ(whiteStep.text, "<White measurement> (X=95.050 Y=100.000 Z=108.900)");

    fake_sdk::script().statuses["triggerMeasurement"] = 5;
    const auto grayStep = runStep(test, 3);
    EXPECT_FALSE(grayStep.passed);
    EXPECT_EQ(grayStep.logText, "Gray measurement: Fail");
    EXPECT_EQ(grayStep.text, "<Gray measurement>: <Fail>");

    // Assigning the map replaces it whole, so triggerMeasurement returns 0 again and only the read
    // fails in step 4.
    fake_sdk::script().statuses = {{"getColorValues", 2}};
    EXPECT_EQ(runStep(test, 4).logText, "Black measurement: Fail");
}

// The fake leaves the buffer untouched once its queue is empty, so the zeros in steps 5 and 6 can
// only come from the test clearing the buffer before each read.
TEST_F(Judgement, ValuesTheSdkLeavesUnwrittenAreZero)
{
    // Each reading starts from zeros, also after an earlier reading that the SDK did write.
    fake_sdk::script().colourValues = {white};
    EmissionTest emission;
    EXPECT_EQ(runStep(emission, 2).logText, "White measurement (X=95.050 Y=100.000 Z=108.900)");
    EXPECT_EQ(runStep(emission, 5).logText, "Red measurement (X=0.000 Y=0.000 Z=0.000)");
    fake_sdk::script().colourValues = {lab};
    ReflectanceTest reflectance;
    EXPECT_EQ(runStep(reflectance, 5).logText, "Measurement 1 (L=50.000 a=1.500 b=-2.250)");
    EXPECT_EQ(runStep(reflectance, 6).logText, "Measurement 2 (L=0.000 a=0.000 b=0.000)");
}

// lightness goes into the first component of the reading; readStatus is the status scripted for
// getColorValues.
struct LampCase
{
    float lightness;
    int readStatus;
    bool passes;
};

void PrintTo(const LampCase& lamp, std::ostream* os)
{
    *os << "L*=" << lamp.lightness << " status " << lamp.readStatus;
}

class LampJudgement : public Judgement, public testing::WithParamInterface<LampCase>
{
};

TEST_P(LampJudgement, LightnessAndReadStatusDecide)
{
    // Only the first component carries a value; the other two stay 0.
    fake_sdk::script().colourValues = {Triple{GetParam().lightness, 0, 0}};
    fake_sdk::script().statuses["getColorValues"] = GetParam().readStatus;
    LampTest test;
    const auto result = runStep(test, 2);
    EXPECT_EQ(result.passed, GetParam().passes);
    EXPECT_EQ(result.logText, GetParam().passes ? "Check measurement result: Successful"
                                                : "Check measurement result: Not successful");
    EXPECT_EQ(result.text, GetParam().passes ? "<Check measurement result>: <Successful>"
                                             : "<Check measurement result>: <Not successful>");
}

// 30 passes and 29.99 fails. A good lightness of 95 still fails with read status 3. NaN and
// infinity fail.
INSTANTIATE_TEST_SUITE_P(Readings, LampJudgement,
                         testing::Values(LampCase{30.0f, 0, true}, LampCase{29.99f, 0, false},
                                         LampCase{95.0f, 0, true}, LampCase{95.0f, 3, false},
                                         LampCase{12.0f, 3, false}, LampCase{nan, 0, false},
                                         LampCase{inf, 0, false}));

// Ten L*a*b* readings, one per measurement step, and the exact verdict text expected after them.
struct DriftCase
{
    const char* what;
    std::array<Triple, 10> readings;
    const char* verdict;
};

void PrintTo(const DriftCase& drift, std::ostream* os)
{
    *os << drift.what;
}

class DriftJudgement : public Judgement, public testing::WithParamInterface<DriftCase>
{
};

// Measurements 1 to 10 are steps 5 to 14, as the reflectance test below shows, and step 15 judges
// the drift. Each earlier step must pass so the verdict rests on the readings alone.
TEST_P(DriftJudgement, MeanDistanceOfTenMeasurements)
{
    for (const auto& reading : GetParam().readings)
        fake_sdk::script().colourValues.push_back(reading);
    ReflectanceTest test;
    for (unsigned short step = 4; step < 15; ++step)
        ASSERT_TRUE(runStep(test, step).passed) << "step " << step;
    const auto result = runStep(test, 15);
    EXPECT_EQ(result.logText, QString("Reflectance drift test: ") + GetParam().verdict);
    // The pass flag must agree with the verdict text.
    EXPECT_EQ(result.passed, result.logText.contains("Pass"));
}

INSTANTIATE_TEST_SUITE_P(
    Readings, DriftJudgement,
    testing::Values(DriftCase{"identical", {lab, lab, lab, lab, lab, lab, lab, lab, lab, lab}, "Pass (0)"},
                    // Two readings 0.5 off the mean (in opposite directions): drift = 0.1 × 1.0.
                    DriftCase{"at the limit",
                              {Triple{50.5f, 1.5f, -2.25f}, lab, lab, lab, lab, lab, lab, lab, lab,
                               Triple{49.5f, 1.5f, -2.25f}},
                              "Fail (0.1)"},
                    DriftCase{"below the limit",
                              {lab, Triple{50, 1.875f, -2.25f}, lab, lab, lab, lab,
                               Triple{50, 1.125f, -2.25f}, lab, lab, lab},
                              "Pass (0.075)"},
                    // The distance is the Euclidean one: 0.375 and 0.5 apart make 0.625.
                    DriftCase{"over the limit",
                              {Triple{50.375f, 1.5f, -1.75f}, Triple{49.625f, 1.5f, -2.75f}, lab, lab, lab,
                               lab, lab, lab, lab, lab},
                              "Fail (0.125)"}),
    [](const testing::TestParamInfo<DriftCase>& testCase)
    {
        // Only spaces are replaced, which is enough for these descriptions because they hold only
        // letters and spaces.
        std::string name = testCase.param.what;
        for (char& c : name)
            if (c == ' ')
                c = '_';
        return name;
    });

// A passing read shows L, a and b with three decimals. A scripted read status of 1 makes
// measurement 10 (step 14) show Fail instead of values.
TEST_F(Judgement, ReflectanceMeasurementShowsLabOrFails)
{
    fake_sdk::script().colourValues = {lab};
    ReflectanceTest test;
    const auto first = runStep(test, 5);
    EXPECT_TRUE(first.passed);
    EXPECT_EQ(first.logText, "Measurement 1 (L=50.000 a=1.500 b=-2.250)");
    EXPECT_EQ(first.text, "<Measurement> 1 (L=50.000 a=1.500 b=-2.250)");

    fake_sdk::script().statuses["getColorValues"] = 1;
    const auto tenth = runStep(test, 14);
    EXPECT_FALSE(tenth.passed);
    EXPECT_EQ(tenth.logText, "Measurement 10: Fail");
    EXPECT_EQ(tenth.text, "<Measurement> 10: <Fail>");
}

// The scripted head position and the status of tableGetPosition.
struct PositionCase
{
    float x;
    float y;
    int status;
    bool passes;
};

void PrintTo(const PositionCase& position, std::ostream* os)
{
    *os << "(" << position.x << ", " << position.y << ") status " << position.status;
}

class PositionJudgement : public Judgement, public testing::WithParamInterface<PositionCase>
{
};

// Step 9 judges the position against (0, 240). A position 0.99 off passes and 1.0 off fails on
// either axis, so the tolerance is strictly below one unit. A nonzero status fails even at the
// exact position.
TEST_P(PositionJudgement, HeadWithinOneUnitOfWhereItWasSent)
{
    fake_sdk::script().x = GetParam().x;
    fake_sdk::script().y = GetParam().y;
    fake_sdk::script().statuses["tableGetPosition"] = GetParam().status;
    TraxInfoTest test;
    const auto result = runStep(test, 9);
    EXPECT_EQ(result.passed, GetParam().passes);
    EXPECT_EQ(result.logText, GetParam().passes ? "Position test: Pass" : "Position test: Fail");
}

INSTANTIATE_TEST_SUITE_P(
    Readings, PositionJudgement,
    testing::Values(PositionCase{0.0f, 240.0f, 0, true}, PositionCase{0.5f, 240.9f, 0, true},
                    PositionCase{-0.99f, 239.01f, 0, true}, PositionCase{1.0f, 240.0f, 0, false},
                    PositionCase{-1.0f, 240.0f, 0, false}, PositionCase{0.0f, 241.0f, 0, false},
                    PositionCase{0.0f, 239.0f, 0, false}, PositionCase{0.0f, 240.0f, 1, false}));

} // namespace
