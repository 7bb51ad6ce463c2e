/*
 * Checks the spectrophotometer's lamp in three steps that must run in order. Step 0 switches to
 * single reflectance and calibrates, step 1 measures, and every later step reads that measurement
 * as CIELab and judges its lightness. Each step's verdict comes from an SDK status through
 * reportResult.
 */
#include "LampTest.h"

#include "ColourValues.h"

#include <QObject>
#include <VistraTrax.h>

#include <cmath>

namespace
{
// Below this lightness the lamp is taken as too weak.
constexpr float minimumLightness = 30.0f;
// The status reported for a reading that fails the check.
constexpr int implausibleReading = 11;
} // namespace

LampTest::LampTest() : k7Test(QT_TRANSLATE_NOOP("QObject", "Lamptest")) {}

unsigned short LampTest::stepCount()
{
    return 3;
}

void LampTest::reportResult(int code)
{
    appendPlain(QStringLiteral(": "));
    if (code == 0)
        appendLabel(QT_TRANSLATE_NOOP("QObject", "Successful"));
    else
        appendLabel(QT_TRANSLATE_NOOP("QObject", "Not successful"));
    setPassed(code == 0);
}

void LampTest::runStep(unsigned short step)
{
    clearResult();
    switch (step)
    {
    case 0:
        setOption("MeasurementMode", "SingleReflectance");
        appendLabel(QT_TRANSLATE_NOOP("QObject", "Reflectance calibration"));
        reportResult(calibrate());
        break;
    case 1:
        appendLabel(QT_TRANSLATE_NOOP("QObject", "Reflectance measurement"));
        reportResult(triggerMeasurement());
        break;
    default:
    {
        appendLabel(QT_TRANSLATE_NOOP("QObject", "Check measurement result"));
        setOption("Colorimetric.Illumination", "D50");
        setOption("Colorimetric.Observer", "TwoDegree");
        setOption("ColorSpaceDescription.Type", "CIELab");
        ColourTriple lab{};
        const int read = readColourValues(lab);
        // A lightness that is NaN, infinite or below 30 reports the nonzero implausibleReading
        // status instead of the read status, so the step fails even when the read succeeded.
        // Otherwise the read's own status decides.
        const float lightness = static_cast<float>(lab[0]);
        if (!std::isfinite(lightness) || lightness < minimumLightness)
            reportResult(implausibleReading);
        else
            reportResult(read);
        break;
    }
    }
}
