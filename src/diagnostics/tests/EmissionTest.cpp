/*
 * Runs nine steps against an instrument aimed at the screen. Step 0 sets the SDK options for
 * single emission readings in CIE XYZ. Step 1 calibrates or takes a first white reading. Steps 2
 * to 7 measure the six patches that stepColor has the dialog show, and step 8 judges them. runStep
 * stores each patch reading in measuredXYZ, and only checkColours reads them back in the last
 * step, so the patch steps must run before the verdict.
 */
#include "EmissionTest.h"

#include "SdkOptions.h"

#include <QObject>
#include <VistraTrax.h>

#include <algorithm>
#include <cmath>

namespace
{

// Step 8 is the verdict; stepCount is one more, so the steps run from 0 to 8.
constexpr unsigned short verdictStep = 8;
// Patch steps start at 2, so the step minus this gives the Patch index: step 2 is White and step 7
// is Blue.
constexpr unsigned short firstPatchStep = 2;

// Indexes patchLabels, referenceRgb and measuredXYZ alike, so the order must match stepColor's
// steps 2 to 7.
enum Patch : std::size_t
{
    White,
    Gray,
    Black,
    Red,
    Green,
    Blue,
    PatchCount
};

const char* const patchLabels[PatchCount] = {
    QT_TRANSLATE_NOOP("QObject", "White measurement"), QT_TRANSLATE_NOOP("QObject", "Gray measurement"),
    QT_TRANSLATE_NOOP("QObject", "Black measurement"), QT_TRANSLATE_NOOP("QObject", "Red measurement"),
    QT_TRANSLATE_NOOP("QObject", "Green measurement"), QT_TRANSLATE_NOOP("QObject", "Blue measurement"),
};

// The linear RGB each patch should measure as.
constexpr ColourTriple referenceRgb[PatchCount] = {
    {1.0, 1.0, 1.0}, {0.5, 0.5, 0.5}, {0.0, 0.0, 0.0}, {1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0},
};

// XYZ of the D65 white with Y set to 1. checkColours scales each component so that the measured
// white lands on it.
constexpr ColourTriple d65White = {0.9505, 1.0, 1.0889};

// XYZ to linear sRGB (IEC 61966-2-1).
constexpr double xyzToRgb[3][3] = {
    {3.2406, -1.5372, -0.4986},
    {-0.9689, 1.8758, 0.0415},
    {0.0557, -0.2040, 1.0570},
};

bool isFinite(const ColourTriple& triple)
{
    return std::all_of(triple.begin(), triple.end(), [](double value) { return std::isfinite(value); });
}

} // namespace

EmissionTest::EmissionTest() : k7Test(QT_TRANSLATE_NOOP("QObject", "Emission Test")) {}

unsigned short EmissionTest::stepCount()
{
    return verdictStep + 1;
}

bool EmissionTest::usesEmissionDialog()
{
    return true;
}

QColor EmissionTest::stepColor(unsigned short step)
{
    // Step 1 also shows white, for the calibration or first reading; steps 0 and 8 get an invalid
    // QColor.
    switch (step)
    {
    case 1:
    case 2:
        return QColor(Qt::white);
    case 3:
        return QColor(Qt::gray);
    case 4:
        return QColor(Qt::black);
    case 5:
        return QColor(Qt::red);
    case 6:
        return QColor(Qt::green);
    case 7:
        return QColor(Qt::blue);
    default:
        return QColor();
    }
}

void EmissionTest::runStep(unsigned short step)
{
    clearResult();
    bool passed = true;
    if (step == 0)
    {
        setOption("MeasurementMode", "SingleEmission");
        setOption("PatchIntensity", "Auto");
        setOption("Colorimetric.Illumination", "Emission");
        setOption("Colorimetric.Observer", "TwoDegree");
        setOption("ColorSpaceDescription.Type", "CIEXYZ");
    }
    else if (step == 1)
    {
        // A colorimeter with the ambient-light mode is calibrated on the white patch of a CRT.
        if (isAmbientLightDisplay() && sdkOptionEquals("ScreenType", QStringLiteral("CRT")))
        {
            // Only this calibration path can fail step 1; on the other branch, passed stays true
            // whatever triggerMeasurement returns.
            passed = calibrate() == 0;
            if (passed)
                appendLabel(QT_TRANSLATE_NOOP("QObject", "CRT calibration done"));
            else
                appendLabel(QT_TRANSLATE_NOOP("QObject", "CRT calibration failed"));
        }
        else
        {
            triggerMeasurement();
        }
    }
    else if (step < verdictStep)
    {
        const int measured = triggerMeasurement();
        // A reference into the stored array, so readColourValues writes the patch's XYZ in place
        // for checkColours.
        ColourTriple& xyz = measuredXYZ[step - firstPatchStep];
        const int read = readColourValues(xyz);
        appendLabel(patchLabels[step - firstPatchStep]);
        // Both the trigger and the read must return 0. A nonzero status from either fails the step
        // and shows Fail in place of the values.
        passed = measured == 0 && read == 0;
        if (passed)
        {
            appendPlain(colourText(xyz, "XYZ"));
        }
        else
        {
            appendPlain(QStringLiteral(": "));
            appendLabel(QT_TRANSLATE_NOOP("QObject", "Fail"));
        }
    }
    else
    {
        appendLabel(QT_TRANSLATE_NOOP("QObject", "Emission Test"));
        appendPlain(QStringLiteral(": "));
        passed = checkColours();
        if (passed)
            appendLabel(QT_TRANSLATE_NOOP("QObject", "Pass"));
        else
            appendLabel(QT_TRANSLATE_NOOP("QObject", "Fail"));
    }
    setPassed(passed);
}

double EmissionTest::squaredDistance(const ColourTriple& a, const ColourTriple& b)
{
    // Sums the squared component differences without taking the root. The ordering of distances,
    // which is all checkColours needs, stays the same.
    double sum = 0.0;
    for (std::size_t k = 0; k < a.size(); ++k)
        sum += (a[k] - b[k]) * (a[k] - b[k]);
    return sum;
}

bool EmissionTest::checkColours() const
{
    // A reading that is no number, or a white without luminance, cannot be judged: it fails.
    if (!std::all_of(measuredXYZ.begin(), measuredXYZ.end(), isFinite) || measuredXYZ[White][1] == 0.0)
        return false;

    std::array<ColourTriple, PatchCount> xyz = measuredXYZ;
    // The check above guarantees that white's Y is nonzero; after this scaling, white's Y is 1.
    const double whiteScale = 1.0 / xyz[White][1];
    for (auto& triple : xyz)
        for (double& value : triple)
            value *= whiteScale;

    // Copied before the loop, because the loop rescales xyz[White] itself and would otherwise
    // change the divisor midway. Afterwards the white equals d65White.
    const ColourTriple white = xyz[White];
    for (auto& triple : xyz)
        for (std::size_t k = 0; k < triple.size(); ++k)
            triple[k] *= d65White[k] / white[k];

    std::array<ColourTriple, PatchCount> rgb{};
    for (std::size_t patch = 0; patch < PatchCount; ++patch)
        for (std::size_t row = 0; row < 3; ++row)
            rgb[patch][row] = xyzToRgb[row][0] * xyz[patch][0] + xyzToRgb[row][1] * xyz[patch][1] +
                              xyzToRgb[row][2] * xyz[patch][2];
    // A white with an X or Z of 0 makes the division above yield infinities or NaN, which are
    // rejected here.
    if (!std::all_of(rgb.begin(), rgb.end(), isFinite))
        return false;

    // Example: a red reading of (0.9, 0.1, 0.05) lies 0.0225 from red, 0.8225 from black and over
    // 1.6 from green, blue and white, so it passes. If it lay nearer any other reference, the
    // check would fail at once.
    for (std::size_t patch = 0; patch < PatchCount; ++patch)
    {
        if (patch == Gray)
            continue;
        const double own = squaredDistance(rgb[patch], referenceRgb[patch]);
        for (std::size_t other = 0; other < PatchCount; ++other)
        {
            if (other == Gray || other == patch)
                continue;
            if (squaredDistance(rgb[patch], referenceRgb[other]) < own)
                return false;
        }
    }
    return true;
}
