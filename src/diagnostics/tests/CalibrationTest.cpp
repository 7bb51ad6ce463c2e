/*
 * Runs the emission calibration, passing without calibrating when isAmbientLightDisplay is true.
 * The instruction and the LCD/CRT question are chosen by the device type the SDK library reports,
 * and the answer is stored as an SDK option.
 */
#include "CalibrationTest.h"

#include "SdkOptions.h"

#include <QObject>
#include <VistraTrax.h>

CalibrationTest::CalibrationTest() : k7Test(QT_TRANSLATE_NOOP("QObject", "Calibration")) {}

unsigned short CalibrationTest::stepCount()
{
    return 1;
}

void CalibrationTest::runStep(unsigned short)
{
    clearResult();
    // Emission mode is set before calibrate, so the calibration is the emission one.
    setOption("MeasurementMode", "SingleEmission");
    appendLabel(QT_TRANSLATE_NOOP("QObject", "Emission calibration"));
    // A colorimeter with the ambient-light mode is calibrated by the emission test, and only for CRTs.
    const bool ambient = isAmbientLightDisplay();
    appendPlain(QStringLiteral(" :"));
    // When ambient is true, the short circuit skips calibrate entirely, and the test passes.
    const bool passed = ambient || calibrate() == 0;
    if (passed)
        appendLabel(QT_TRANSLATE_NOOP("QObject", "Successful"));
    else
        appendLabel(QT_TRANSLATE_NOOP("QObject", "Not successful"));
    setPassed(passed);
}

bool CalibrationTest::hasInstruction()
{
    return true;
}

QString CalibrationTest::instruction()
{
    if (sdkOptionEquals("DeviceType", QStringLiteral("Vistra")))
        return QObject::tr("Please make sure the Vistra is on the white tile!");
    return QObject::tr("Please make sure the Vistra Display is on a plan surface!");
}

bool CalibrationTest::hasQuestion()
{
    return sdkOptionEquals("DeviceType", QStringLiteral("VistraDisplay"));
}

QString CalibrationTest::question(QString& firstButton, QString& secondButton)
{
    firstButton = QObject::tr("LCD");
    secondButton = QObject::tr("CRT");
    return QObject::tr("Please select your screen type:");
}

void CalibrationTest::setAnswer(bool firstButtonChosen)
{
    setOption("MeasurementMode", "SingleEmission");
    // The first button stores "LCD", the second "CRT".
    setOption("ScreenType", firstButtonChosen ? "LCD" : "CRT");
}
