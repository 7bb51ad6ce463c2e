/*
 * Implements the two tests on raw dark readings taken through DeviceContext, whose construction
 * makes the SDK library release the instrument. DarkNoiseTest passes when the mean of one
 * reading's values lies strictly between -300 and 300. ElectronicNoiseTest stores one reading per
 * step for ten steps and judges their spread in a final step. Both log the verdict followed by the
 * measured number.
 */
#include "DarkSignalTests.h"

#include "DeviceContext.h"

#include <QObject>
#include <windows.h>

#include <cmath>
#include <limits>
#include <numeric>

namespace
{
constexpr double darkLimit = 300.0;
constexpr double noiseLimit = 10.0;
// This is the pause after each of ElectronicNoiseTest's readings.
constexpr DWORD pauseBetweenReadingsMs = 10;

// " (value)" with three decimals, the same in both logs.
void appendMeasuredValue(k7Test& test, double value)
{
    test.appendPlain(QStringLiteral(" ("));
    test.appendPlain(QString::number(value, 'f', 3));
    test.appendPlain(QStringLiteral(")"));
}
} // namespace

DarkNoiseTest::DarkNoiseTest() : k7Test(QT_TRANSLATE_NOOP("QObject", "Dark Measurement")) {}

unsigned short DarkNoiseTest::stepCount()
{
    return 1;
}

bool DarkNoiseTest::hasInstruction()
{
    return true;
}

QString DarkNoiseTest::instruction()
{
    return QObject::tr("Please make sure the Vistra is on the white tile!");
}

void DarkNoiseTest::runStep(unsigned short)
{
    clearResult();
    DeviceContext context;
    std::vector<int> values(darkValueCount, 0);
    context.readDarkValues(values);
    const double mean =
        std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(values.size());
    // The bounds are strict, so a mean of exactly 300 fails.
    const bool passed = -darkLimit < mean && mean < darkLimit;

    appendLabel(QT_TRANSLATE_NOOP("QObject", "Dark measurement"));
    appendPlain(QStringLiteral(": "));
    if (passed)
        appendLabel(QT_TRANSLATE_NOOP("QObject", "Pass"));
    else
        appendLabel(QT_TRANSLATE_NOOP("QObject", "Fail, too much dark noise"));
    appendMeasuredValue(*this, mean);
    setPassed(passed);
}

ElectronicNoiseTest::ElectronicNoiseTest() : k7Test(QT_TRANSLATE_NOOP("QObject", "Noise Measurement")) {}

unsigned short ElectronicNoiseTest::stepCount()
{
    // Steps 0 to 9 take the readings, and step 10 judges them.
    return readingCount + 1;
}

void ElectronicNoiseTest::runStep(unsigned short step)
{
    clearResult();
    if (step < readingCount)
    {
        DeviceContext context;
        // Each reading is kept under its step index, and the final step uses all ten. at() in the
        // computations throws if an earlier step left its reading shorter than the first one.
        context.readDarkValues(darkReadings[step]);
        Sleep(pauseBetweenReadingsMs);
        setPassed(true);
        return;
    }

    const double noise = computeNoise(computeMeans());
    const bool passed = noise < noiseLimit;
    appendLabel(QT_TRANSLATE_NOOP("QObject", "Noise measurement"));
    appendPlain(QStringLiteral(": "));
    if (passed)
        appendLabel(QT_TRANSLATE_NOOP("QObject", "Pass"));
    else
        appendLabel(QT_TRANSLATE_NOOP("QObject", "Fail, too much electronic noise"));
    appendMeasuredValue(*this, noise);
    setPassed(passed);
}

std::vector<double> ElectronicNoiseTest::computeMeans() const
{
    std::vector<double> means(darkReadings[0].size());
    for (std::size_t i = 0; i < means.size(); ++i)
    {
        double sum = 0.0;
        for (const std::vector<int>& reading : darkReadings)
            sum += reading.at(i);
        // 0.1 is one over the ten readings.
        means[i] = 0.1 * sum;
    }
    return means;
}

double ElectronicNoiseTest::computeNoise(const std::vector<double>& means) const
{
    // Without readings there is no number, and no number passes.
    if (means.empty())
        return std::numeric_limits<double>::quiet_NaN();
    double deviations = 0.0;
    for (std::size_t i = 0; i < means.size(); ++i)
    {
        double squares = 0.0;
        for (const std::vector<int>& reading : darkReadings)
            squares += (reading.at(i) - means[i]) * (reading.at(i) - means[i]);
        // This is the sample standard deviation with 10 - 1 = 9 as divisor. Example: a position
        // reading 0 five times and 2 five times has mean 1 and squares 10, giving sqrt(10 / 9) ≈
        // 1.054.
        deviations += std::sqrt(squares / (readingCount - 1));
    }
    // The result is the average of the per-position deviations, compared with 10 in runStep.
    return deviations / static_cast<double>(means.size());
}
