// The dark-signal tests over a scripted instrument facade: the decoding of an answer, both verdicts at
// their boundaries, and what a reading asks of the instrument, also when it fails.

#include "DarkSignalTests.h"
#include "DeviceContext.h"
#include "Utilities/Exceptions/Exceptions.h"
#include "fake_sdk.h"
#include "fake_tarnel.h"
#include "test_support.h"

#include "../../support/scaled_time.h"

#include <gtest/gtest.h>

#include <array>

namespace
{

using fake_tarnel::Answer;

// An answer holding these values as big-endian 16-bit words (negative ones as two's complement).
Answer answerOfValues(const std::array<int, darkValueCount>& values)
{
    // The array starts all zero. Value i fills bytes 2i and 2i+1 with the high byte first, so -300
    // becomes 0xFED4 and is stored as FE D4.
    Answer answer{};
    for (std::size_t i = 0; i < values.size(); ++i)
    {
        // The conversion to 16 bits wraps negative values modulo 65536.
        const auto word = static_cast<std::uint16_t>(values[i]);
        answer[2 * i] = static_cast<std::uint8_t>(word >> 8);
        answer[2 * i + 1] = static_cast<std::uint8_t>(word & 0xFF);
    }
    return answer;
}

std::array<int, darkValueCount> valuesOf(int value)
{
    std::array<int, darkValueCount> values{};
    values.fill(value);
    return values;
}

// Readings take a second of the instrument's time each: the bench makes it short.
class DarkSignal : public vistra::testing::ScaledTime
{
protected:
    // The two fakes are reset after the time scaling is set up and again before it is undone, so
    // no script, answer or call carries over between tests.
    void SetUp() override
    {
        ScaledTime::SetUp();
        fake_sdk::reset();
        fake_tarnel::reset();
    }
    void TearDown() override
    {
        fake_tarnel::reset();
        fake_sdk::reset();
        ScaledTime::TearDown();
    }
};

struct WordCase
{
    std::uint16_t word;
    int value;
};

TEST(DarkValueDecoding, WordsAboveF800AreNegative)
{
    // Only words above 0xF800 become negative, as word - 65536; for example, 0xFED4 = 65236
    // becomes -300. 0xF800 itself stays 63488. The three initial entries show that the output is
    // replaced, not appended to.
    const WordCase cases[] = {{0x0000, 0},     {0x012C, 300},   {0x7FFF, 32767}, {0xF7FF, 63487},
                              {0xF800, 63488}, {0xF801, -2047}, {0xFED4, -300},  {0xFFFF, -1}};
    for (const WordCase& c : cases)
    {
        std::vector<int> values{1, 2, 3};
        DeviceContext::convertDarkValues(fake_tarnel::answerOf(c.word), values);
        EXPECT_EQ(values, std::vector<int>(darkValueCount, c.value)) << std::hex << c.word;
    }
}

TEST(DarkValueDecoding, FirstAndLastValuesCopyTheirNeighbours)
{
    std::array<int, darkValueCount> sent{};
    // sent[i] = 3i - 100, so sent[1] = -97 and sent[126] = 278.
    for (std::size_t i = 0; i < sent.size(); ++i)
        sent[i] = static_cast<int>(i) * 3 - 100;
    Answer answer = answerOfValues(sent);
    // Bytes 0-1 and 254-255 hold what they like.
    answer[0] = 0x12;
    answer[1] = 0x34;
    answer[254] = 0xFF;
    answer[255] = 0xFE;

    std::vector<int> values;
    DeviceContext::convertDarkValues(answer, values);

    std::vector<int> expected(sent.begin(), sent.end());
    // The decoder ignores the words at positions 0 and 127: it replaces the first with sent[1] and
    // the last with sent[126].
    expected[0] = sent[1];
    expected[127] = sent[126];
    EXPECT_EQ(values, expected);
}

struct DarkCase
{
    const char* what;
    std::array<int, darkValueCount> values;
    bool passes;
    // The expected mean with three decimals, as the step prints it.
    const char* mean;
};

void PrintTo(const DarkCase& dark, std::ostream* os)
{
    *os << dark.what;
}

class DarkVerdict : public DarkSignal, public testing::WithParamInterface<DarkCase>
{
};

std::array<int, darkValueCount> valuesWithOneAt(int value, std::size_t position, int other)
{
    std::array<int, darkValueCount> values = valuesOf(value);
    values[position] = other;
    return values;
}

TEST_P(DarkVerdict, MeanMustLieWithin300)
{
    // Queues one scripted answer, which the step's single reading consumes.
    fake_tarnel::script().answers.push_back(answerOfValues(GetParam().values));
    DarkNoiseTest test;
    const StepResult result = runStep(test, 0);

    const QString mean = QString::fromLatin1(GetParam().mean);
    EXPECT_EQ(result.passed, GetParam().passes);
    if (GetParam().passes)
    {
        EXPECT_EQ(result.logText, "Dark measurement: Pass (" + mean + ")");
        EXPECT_EQ(result.text, "<Dark measurement>: <Pass> (" + mean + ")");
    }
    else
    {
        EXPECT_EQ(result.logText, "Dark measurement: Fail, too much dark noise (" + mean + ")");
        EXPECT_EQ(result.text, "<Dark measurement>: <Fail, too much dark noise> (" + mean + ")");
    }
}

// A step passes only when the absolute mean is below 300. For example, 127 values of 300 and one
// of 299 average 38399 / 128 = 299.992, which passes, while exactly 300 fails. In the last case
// the extreme end words are replaced by their neighbours, so the mean is 10.
INSTANTIATE_TEST_SUITE_P(
    Readings, DarkVerdict,
    testing::Values(DarkCase{"no dark signal", valuesOf(0), true, "0.000"},
                    DarkCase{"just below 300", valuesWithOneAt(300, 64, 299), true, "299.992"},
                    DarkCase{"exactly 300", valuesOf(300), false, "300.000"},
                    DarkCase{"just above -300", valuesWithOneAt(-300, 64, -299), true, "-299.992"},
                    DarkCase{"exactly -300", valuesOf(-300), false, "-300.000"},
                    DarkCase{"all words F800", valuesOf(0xF800), false, "63488.000"},
                    DarkCase{"all words F801", valuesOf(-2047), false, "-2047.000"},
                    // Only the copies of their neighbours count at the ends.
                    DarkCase{"far out at both ends",
                             []
                             {
                                 std::array<int, darkValueCount> values = valuesOf(10);
                                 values[0] = -2047;
                                 values[127] = 0xF800;
                                 return values;
                             }(),
                             true, "10.000"}));

// Ten readings in which every position deviates by these amounts from 0, position 64 by its own.
void scriptTenReadings(const std::array<int, 10>& deviations, const std::array<int, 10>& atPosition64)
{
    // Queues ten answers in order, one for each reading step.
    for (std::size_t reading = 0; reading < deviations.size(); ++reading)
        fake_tarnel::script().answers.push_back(
            answerOfValues(valuesWithOneAt(deviations[reading], 64, atPosition64[reading])));
}

struct NoiseCase
{
    const char* what;
    std::array<int, 10> deviations;
    std::array<int, 10> atPosition64;
    bool passes;
    const char* noise;
};

void PrintTo(const NoiseCase& noise, std::ostream* os)
{
    *os << noise.what;
}

class NoiseVerdict : public DarkSignal, public testing::WithParamInterface<NoiseCase>
{
};

TEST_P(NoiseVerdict, MeanDeviationMustStayBelow10)
{
    scriptTenReadings(GetParam().deviations, GetParam().atPosition64);
    ElectronicNoiseTest test;
    // The first readingCount steps each take one silent, passing reading; the step after them
    // gives the verdict.
    for (unsigned short step = 0; step < ElectronicNoiseTest::readingCount; ++step)
    {
        const StepResult reading = runStep(test, step);
        ASSERT_TRUE(reading.passed) << "step " << step;
        EXPECT_EQ(reading.text, "");
        EXPECT_EQ(reading.logText, "");
    }
    const StepResult result = runStep(test, ElectronicNoiseTest::readingCount);

    const QString noise = QString::fromLatin1(GetParam().noise);
    EXPECT_EQ(result.passed, GetParam().passes);
    if (GetParam().passes)
    {
        EXPECT_EQ(result.logText, "Noise measurement: Pass (" + noise + ")");
        EXPECT_EQ(result.text, "<Noise measurement>: <Pass> (" + noise + ")");
    }
    else
    {
        EXPECT_EQ(result.logText, "Noise measurement: Fail, too much electronic noise (" + noise + ")");
        EXPECT_EQ(result.text, "<Noise measurement>: <Fail, too much electronic noise> (" + noise + ")");
    }
    // Each reading opened the first instrument and closed it again.
    EXPECT_EQ(std::count(fake_tarnel::calls().begin(), fake_tarnel::calls().end(), "open(0)"), 10);
    EXPECT_EQ(std::count(fake_tarnel::calls().begin(), fake_tarnel::calls().end(), "close"), 10);
}

// A sample deviation (divisor 9) of exactly 10: four readings 15 away from the mean, six on it.
constexpr std::array<int, 10> deviationOf10{15, -15, 15, -15, 0, 0, 0, 0, 0, 0};

// At position 64, the values 15, -15, 14 and -14 give 842 / 9, whose square root is 9.672. The
// average over 128 positions is then (1270 + 9.672) / 128 = 9.997, which passes; exactly 10 fails.
// In the last case the mean of -2047 and -1 is -1024, each value deviates by 1023, and sqrt(10 ×
// 1023² / 9) = 1078.337.
INSTANTIATE_TEST_SUITE_P(
    Readings, NoiseVerdict,
    testing::Values(NoiseCase{"ten identical readings",
                              {7, 7, 7, 7, 7, 7, 7, 7, 7, 7},
                              {7, 7, 7, 7, 7, 7, 7, 7, 7, 7},
                              true,
                              "0.000"},
                    NoiseCase{"exactly 10", deviationOf10, deviationOf10, false, "10.000"},
                    // 127 positions at 10 and one at 9.672.
                    NoiseCase{
                        "just below 10", deviationOf10, {15, -15, 14, -14, 0, 0, 0, 0, 0, 0}, true, "9.997"},
                    NoiseCase{"negative values",
                              {-2047, -1, -2047, -1, -2047, -1, -2047, -1, -2047, -1},
                              {-2047, -1, -2047, -1, -2047, -1, -2047, -1, -2047, -1},
                              false,
                              "1078.337"}));

TEST_F(DarkSignal, AReadingOpensTheFirstInstrumentAndClosesItAgain)
{
    fake_tarnel::script().answers.push_back(fake_tarnel::answerOf(0));
    DarkNoiseTest test;
    runStep(test, 0);
    // One reading makes exactly these four calls, in this order.
    EXPECT_EQ(fake_tarnel::calls(), (std::vector<std::string>{"open(0)", "SetMeasureParameters(294, 0, 1, 6)",
                                                              "MeasureRequest(256, 1)", "close"}));
}

TEST_F(DarkSignal, AFailedReadingClosesTheInstrumentAndAppendsNothing)
{
    // The request finds no answer.
    DarkNoiseTest test;
    // No answer was scripted, so runStep throws. The close is still recorded after the failed
    // request.
    EXPECT_THROW(test.runStep(0), TimeoutException);
    EXPECT_EQ(fake_tarnel::calls(), (std::vector<std::string>{"open(0)", "SetMeasureParameters(294, 0, 1, 6)",
                                                              "MeasureRequest(256, 1)", "close"}));
    QString text = QStringLiteral("old");
    QString logText = QStringLiteral("old");
    // After the failed reading, getResult reports no result and clears both strings.
    EXPECT_FALSE(test.getResult(text, logText));
    EXPECT_EQ(text, "");
    EXPECT_EQ(logText, "");

    // The next reading opens the instrument again.
    fake_tarnel::calls().clear();
    fake_tarnel::script().answers.push_back(fake_tarnel::answerOf(0));
    EXPECT_TRUE(runStep(test, 0).passed);
    EXPECT_EQ(fake_tarnel::calls().front(), "open(0)");
    EXPECT_EQ(fake_tarnel::calls().back(), "close");
}

TEST_F(DarkSignal, WithoutAnInstrumentTheNoiseTestFailsAtItsFirstReading)
{
    // With this script setting, the first reading throws IOException and no call is recorded at
    // all.
    fake_tarnel::script().openFailsFrom = 1;
    ElectronicNoiseTest test;
    EXPECT_THROW(test.runStep(0), IOException);
    EXPECT_EQ(fake_tarnel::calls(), std::vector<std::string>{});
}

TEST_F(DarkSignal, ARepeatedNoiseTestUsesOnlyItsNewReadings)
{
    ElectronicNoiseTest test;
    scriptTenReadings(deviationOf10, deviationOf10);
    for (unsigned short step = 0; step < ElectronicNoiseTest::readingCount; ++step)
        runStep(test, step);
    ASSERT_FALSE(runStep(test, ElectronicNoiseTest::readingCount).passed);

    // Ten identical answers give noise 0.000 only if the first run's failing readings are dropped.
    // Passing therefore shows that the repeat uses only its own readings.
    for (int reading = 0; reading < 10; ++reading)
        fake_tarnel::script().answers.push_back(fake_tarnel::answerOf(5));
    const StepResult repeated = runAllSteps(test);
    EXPECT_TRUE(repeated.passed);
    EXPECT_EQ(repeated.logText, "Noise measurement: Pass (0.000)");
}

} // namespace
