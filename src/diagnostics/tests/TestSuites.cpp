/*
 * Builds each instrument family's test suite in running order, and picks the suite for the
 * connected instrument by probing the SDK. Every suite opens with IntroTest. PrepareButton and
 * PreparationTest sit directly before ButtonTest and EmissionTest, whose setup their instructions
 * describe.
 */
#include "TestSuites.h"

#include "ButtonTest.h"
#include "CalibrationTest.h"
#include "DarkSignalTests.h"
#include "EmissionTest.h"
#include "InformationTests.h"
#include "LampTest.h"
#include "ReflectanceTest.h"
#include "SdkOptions.h"
#include "TraxInfoTest.h"

#include <QObject>
#include <VistraTrax.h>

VistraDisplaySuite::VistraDisplaySuite() : k7TestSuite(QT_TRANSLATE_NOOP("QObject", "Vistra Display Tests"))
{
    addTest(new IntroTest);
    addTest(new VistraDisplayInfoTest);
    addTest(new CalibrationTest);
    addTest(new PreparationTest);
    addTest(new EmissionTest);
    addTest(new TerminationTest);
}

VistraMonitorSuite::VistraMonitorSuite() : k7TestSuite(QT_TRANSLATE_NOOP("QObject", "Vistra Monitor Tests"))
{
    addTest(new IntroTest);
    addTest(new VistraMonitorInfoTest);
    addTest(new PrepareButton);
    addTest(new ButtonTest);
    addTest(new CalibrationTest);
    addTest(new PreparationTest);
    addTest(new EmissionTest);
    addTest(new DarkNoiseTest);
    addTest(new ElectronicNoiseTest);
}

VistraProSuite::VistraProSuite() : k7TestSuite(QT_TRANSLATE_NOOP("QObject", "Vistra Pro Tests"))
{
    addTest(new IntroTest);
    addTest(new VistraProInfoTest);
    addTest(new PrepareButton);
    addTest(new ButtonTest);
    addTest(new CalibrationTest);
    addTest(new PreparationTest);
    addTest(new EmissionTest);
    addTest(new DarkNoiseTest);
    addTest(new ElectronicNoiseTest);
    addTest(new LampTest);
    addTest(new ReflectanceTest);
}

TraxSuite::TraxSuite() : k7TestSuite(QT_TRANSLATE_NOOP("QObject", "Vistra Trax Tests"))
{
    addTest(new IntroTest);
    addTest(new TraxInfoTest);
}

MissingDeviceSuite::MissingDeviceSuite() : k7TestSuite(QT_TRANSLATE_NOOP("QObject", "No Devices Found"))
{
    addTest(new IntroTest);
    addTest(new MissingTest);
}

void createSuiteForConnectedDevice(k7TestSuite*& suite)
{
    // A table status of 0 is checked before any device type is probed and selects the Trax suite.
    if (getTableStatus() == 0)
    {
        suite = new TraxSuite;
        return;
    }
    // Each setOption of DeviceType comes before the checkDeviceConnected call that tests it, so
    // the order of the two probes matters: the colorimeter is tried first.
    setOption("DeviceType", "VistraDisplay");
    if (checkDeviceConnected() == 0)
    {
        suite = new VistraDisplaySuite;
        return;
    }
    setOption("DeviceType", "Vistra");
    if (checkDeviceConnected() != 0)
    {
        suite = new MissingDeviceSuite;
        return;
    }
    // A connected Vistra gets the Pro suite only if single reflectance is among its modes;
    // otherwise it gets the monitor suite.
    if (sdkOptionContains("AvailableMeasurementModes", QStringLiteral("SingleReflectance")))
        suite = new VistraProSuite;
    else
        suite = new VistraMonitorSuite;
}
