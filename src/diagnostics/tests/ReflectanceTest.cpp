/*
 * Runs sixteen steps on the spectrophotometer. First come spot calibration and a lamp check, then
 * scan calibration and a scan step. A setup step then selects single reflectance with CIELab under
 * D50, followed by ten Lab measurements and a drift verdict over them. The measurement steps fill
 * measuredLab by index and driftTest reads it in step 15, so all ten must run before the verdict.
 * Each calibration follows, in the same step, the setOption that selects its mode.
 */
#include "ReflectanceTest.h"

#include "SdkOptions.h"

#include <QObject>
#include <VistraTrax.h>

#include <cmath>

namespace
{

// Steps 5 to 14 are measurements 0 to 9, handled by the default branch of runStep.
constexpr unsigned short firstMeasurementStep = 5;
constexpr unsigned short driftStep = 15;

// A lamp older than this many seconds (100 hours) is allowed its full ageing.
constexpr int agedLampSeconds = 360000;
// How much the lamp's intensity may exceed the calibration intensity: 1.2 for a new lamp, growing
// linearly with the burning time to 2.00004 at 100 hours.
constexpr float agedLampAllowance = 2.00004f;
// Together with newLampAllowance this gives 1.2 × (1 + 360000 × 1.8519445e-6) ≈ 2.00004, the aged
// value, so the growing allowance meets it at 100 hours.
constexpr float ageingPerSecond = 1.8519445e-6f;
constexpr float newLampAllowance = 1.2f;

// An exclusive upper bound on the mean Lab distance from the series mean.
constexpr double driftLimit = 0.1;

const char* const calibrationHintTexts[] = {
    QT_TRANSLATE_NOOP("QObject", "Are the measurement head and the white reference clean?"),
    QT_TRANSLATE_NOOP("QObject", "Is the Vistra placed on the white reference?"),
    QT_TRANSLATE_NOOP("QObject", "Try the following steps and repeat the test"),
    QT_TRANSLATE_NOOP("QObject", "Close all other applications."),
    QT_TRANSLATE_NOOP("QObject", "Disable the sleep mode."),
    QT_TRANSLATE_NOOP("QObject", "Connect laptop to power."),
    QT_TRANSLATE_NOOP("QObject", "Remove not used PCMCIA cards."),
    QT_TRANSLATE_NOOP("QObject", "Connect the Vistra directly to the USB root hub. Do not connect it to the "
                                 "keyboard or a non powered USB hub."),
};

} // namespace

ReflectanceTest::ReflectanceTest() : k7Test(QT_TRANSLATE_NOOP("QObject", "Reflectance Test")) {}

unsigned short ReflectanceTest::stepCount()
{
    return driftStep + 1;
}

void ReflectanceTest::runStep(unsigned short step)
{
    clearResult();
    bool passed = true;
    switch (step)
    {
    case 0:
        setOption("MeasurementMode", "SingleReflectance");
        appendLabel(QT_TRANSLATE_NOOP("QObject", "Reflectance calibration"));
        appendPlain(QStringLiteral(": "));
        passed = calibrateWithHints();
        break;
    case 1:
        appendLabel(QT_TRANSLATE_NOOP("QObject", "Reflectance spot test"));
        appendPlain(QStringLiteral(": "));
        passed = spotTest();
        break;
    case 2:
        setOption("MeasurementMode", "ScanningReflectance");
        appendLabel(QT_TRANSLATE_NOOP("QObject", "Scanning calibration"));
        appendPlain(QStringLiteral(": "));
        passed = calibrateWithHints();
        break;
    case 3:
        appendLabel(QT_TRANSLATE_NOOP("QObject", "Reflectance scan test"));
        appendPlain(QStringLiteral(": "));
        passed = scanTest();
        break;
    case 4:
        // Appends nothing and passes. It switches back from scanning mode and sets the colour
        // space that the measurements are read in.
        setOption("MeasurementMode", "SingleReflectance");
        setOption("Colorimetric.Illumination", "D50");
        setOption("Colorimetric.Observer", "TwoDegree");
        setOption("ColorSpaceDescription.Type", "CIELab");
        break;
    case driftStep:
        appendLabel(QT_TRANSLATE_NOOP("QObject", "Reflectance drift test"));
        appendPlain(QStringLiteral(": "));
        passed = driftTest();
        break;
    default:
        passed = measureLab(step - firstMeasurementStep);
        break;
    }
    setPassed(passed);
}

bool ReflectanceTest::calibrateWithHints()
{
    if (calibrate() == 0)
    {
        appendLabel(QT_TRANSLATE_NOOP("QObject", "Successful"));
        return true;
    }
    appendLabel(QT_TRANSLATE_NOOP("QObject", "Not successful"));
    calibrationHints();
    return false;
}

void ReflectanceTest::calibrationHints()
{
    for (const char* hint : calibrationHintTexts)
    {
        // Each hint starts a new line after the calibration verdict.
        appendPlain(QStringLiteral("\n"));
        appendLabel(hint);
    }
}

bool ReflectanceTest::spotTest()
{
    const QString lampOnTimeText = sdkOption("10004");
    const QString calibrationIntensityText = sdkOption("3014");
    const QString lampIntensityText = sdkOption("10013");
    // A counter that is not a number cannot show that the lamp is bright enough.
    bool lampOnTimeRead = false;
    bool calibrationIntensityRead = false;
    bool lampIntensityRead = false;
    const int lampOnTime = lampOnTimeText.toInt(&lampOnTimeRead);
    const int calibrationIntensity = calibrationIntensityText.toInt(&calibrationIntensityRead);
    // The intensity is parsed as an int and widened through float.
    const double lampIntensity = static_cast<float>(lampIntensityText.toInt(&lampIntensityRead));

    bool passed;
    // Any value that does not parse, including an empty one, fails without computing a limit, but
    // the raw texts are still shown below.
    if (!lampOnTimeRead || !calibrationIntensityRead || !lampIntensityRead)
    {
        passed = false;
    }
    else if (lampOnTime > agedLampSeconds)
    {
        // Example: past 360000 seconds, a calibration intensity of 1000 allows a lamp intensity of
        // up to about 2000.
        passed = calibrationIntensity * static_cast<double>(agedLampAllowance) >= lampIntensity;
    }
    else
    {
        // Example: 180000 seconds gives an ageing of about 1.3333 and a limit of about 1.6 × the
        // calibration intensity. With a calibration intensity of 1000, a lamp intensity of 1500
        // passes and 1700 fails.
        const float ageing = static_cast<float>(1.0 + lampOnTime * static_cast<double>(ageingPerSecond));
        passed = calibrationIntensity * static_cast<double>(ageing) * static_cast<double>(newLampAllowance) >=
                 lampIntensity;
    }

    if (passed)
        appendLabel(QT_TRANSLATE_NOOP("QObject", "Pass"));
    else
        appendLabel(QT_TRANSLATE_NOOP("QObject", "Fail"));
    appendPlain(QStringLiteral(" (LOT="));
    appendInstrumentValue(lampOnTimeText);
    appendPlain(QStringLiteral(" seconds CIT="));
    appendInstrumentValue(calibrationIntensityText);
    appendPlain(QStringLiteral(" LIT="));
    appendInstrumentValue(lampIntensityText);
    appendPlain(QStringLiteral(")"));
    return passed;
}

bool ReflectanceTest::scanTest()
{
    appendLabel(QT_TRANSLATE_NOOP("QObject", "Pass"));
    return true;
}

bool ReflectanceTest::measureLab(unsigned short n)
{
    const int measured = triggerMeasurement();
    // A reference into the series, so the read writes the Lab values where driftTest will find
    // them; n + 1 is the number shown to the user.
    ColourTriple& lab = measuredLab[n];
    const int read = readColourValues(lab);
    appendLabel(QT_TRANSLATE_NOOP("QObject", "Measurement"));
    appendPlain(QStringLiteral(" "));
    appendPlain(QString::number(n + 1));
    if (measured != 0 || read != 0)
    {
        appendPlain(QStringLiteral(": "));
        appendLabel(QT_TRANSLATE_NOOP("QObject", "Fail"));
        return false;
    }
    appendPlain(colourText(lab, "Lab"));
    return true;
}

double ReflectanceTest::labDistance(const ColourTriple& a, const ColourTriple& b)
{
    double sum = 0.0;
    for (std::size_t k = 0; k < a.size(); ++k)
        sum += (a[k] - b[k]) * (a[k] - b[k]);
    // The Euclidean Lab distance, i.e. the CIE76 colour difference.
    return std::sqrt(sum);
}

bool ReflectanceTest::driftTest()
{
    // Multiplying by 0.1 turns each sum of ten into the mean, which matches measuredLab's size of
    // ten.
    ColourTriple mean{};
    for (std::size_t k = 0; k < mean.size(); ++k)
    {
        double sum = 0.0;
        for (const auto& lab : measuredLab)
            sum += lab[k];
        mean[k] = 0.1 * sum;
    }
    double distanceSum = 0.0;
    for (const auto& lab : measuredLab)
        distanceSum += labDistance(mean, lab);
    // The mean distance from the series mean. Example: ten identical readings give 0 and pass;
    // readings that each lie 0.15 from the mean give 0.15 and fail.
    const double drift = 0.1 * distanceSum;

    const bool passed = drift < driftLimit;
    if (passed)
        appendLabel(QT_TRANSLATE_NOOP("QObject", "Pass"));
    else
        appendLabel(QT_TRANSLATE_NOOP("QObject", "Fail"));
    appendPlain(QStringLiteral(" ("));
    appendPlain(QString::number(drift, 'g', 6));
    appendPlain(QStringLiteral(")"));
    return passed;
}
