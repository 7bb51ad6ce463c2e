/*
 * Builds the result lines of the information tests from SDK option values, using k7Test's append
 * calls and small helpers for the lines several instruments share. Each runStep first clears the
 * previous result, then appends labels, plain text and instrument values, and ends with setPassed.
 * In the device information tests, only a missing serial number fails a step, while MissingTest
 * always fails. The preparation tests append nothing and pass; they exist for the instruction the
 * dialog shows.
 */
#include "InformationTests.h"

#include "ApplicationInfo.h"
#include "SdkOptions.h"

#include <QDateTime>
#include <QLocale>
#include <QObject>

namespace
{

// Bit flags: a mode's tables field ORs together the tables it is listed in, and appendModeList
// tests one flag.
enum ModeTable : unsigned
{
    DisplayModes = 1,
    MonitorModes = 2,
    ProModes = 4
};

struct MeasurementMode
{
    const char* word;
    const char* label;
    unsigned tables;
};

// Reflectance and Reflectance Scan are listed only for the Pro table; the other three modes appear
// in all three tables.
constexpr MeasurementMode measurementModes[] = {
    {"SingleAmbientLight", QT_TRANSLATE_NOOP("QObject", "Ambient Light"),
     DisplayModes | MonitorModes | ProModes},
    {"SingleEmission", QT_TRANSLATE_NOOP("QObject", "Emission"), DisplayModes | MonitorModes | ProModes},
    {"SingleReflectance", QT_TRANSLATE_NOOP("QObject", "Reflectance"), ProModes},
    {"ScanningReflectance", QT_TRANSLATE_NOOP("QObject", "Reflectance Scan"), ProModes},
    {"ScanningAmbientLight", QT_TRANSLATE_NOOP("QObject", "Flash"), DisplayModes | MonitorModes | ProModes},
};

// " [", then " label " for every mode of the table that the instrument offers, then "]".
void appendModeList(k7Test& test, const QString& modes, ModeTable table)
{
    test.appendPlain(QStringLiteral(" ["));
    for (const auto& mode : measurementModes)
    {
        // The mode word is matched as a case-sensitive substring of the options text. Example: a
        // modes text containing SingleEmission and SingleAmbientLight, with DisplayModes, yields "
        // [ Ambient Light  Emission ]", in table order rather than the instrument's order.
        if ((mode.tables & table) == 0 || !modes.contains(QLatin1String(mode.word), Qt::CaseSensitive))
            continue;
        test.appendPlain(QStringLiteral(" "));
        test.appendLabel(mode.label);
        test.appendPlain(QStringLiteral(" "));
    }
    test.appendPlain(QStringLiteral("]"));
}

// The serial number; an instrument without one fails.
bool appendSerialNumber(k7Test& test)
{
    // The label and ": " are appended before the check, so a failure reads "Serial number:
    // unknown".
    test.appendLabel(QT_TRANSLATE_NOOP("QObject", "Serial number"));
    test.appendPlain(QStringLiteral(": "));
    const QString serialNumber = sdkOption("SerialNumber");
    // Only an empty value fails; any non-empty text is shown as it is.
    if (serialNumber.isEmpty())
    {
        test.appendLabel(QT_TRANSLATE_NOOP("QObject", "unknown"));
        return false;
    }
    test.appendInstrumentValue(serialNumber);
    return true;
}

// A label and an option's value as the SDK gives it.
void appendValueLine(k7Test& test, const char* label, const char* key)
{
    // The value goes to appendInstrumentValue exactly as sdkOption returns it, without conversion
    // or check.
    test.appendLabel(label);
    test.appendPlain(QStringLiteral(": "));
    test.appendInstrumentValue(sdkOption(key));
}

// The value lines that the monitor instrument and the spectrophotometer share (steps 2 to 4).
void appendCommonValueLine(k7Test& test, unsigned short step)
{
    // Steps other than 2 to 4 append nothing, leaving that step with an empty result.
    switch (step)
    {
    case 2:
        appendValueLine(test, QT_TRANSLATE_NOOP("QObject", "Firmware version"), "2013");
        break;
    case 3:
        appendValueLine(test, QT_TRANSLATE_NOOP("QObject", "CPLD version"), "3008");
        break;
    case 4:
        appendValueLine(test, QT_TRANSLATE_NOOP("QObject", "Dark measurement count"), "10005");
        break;
    default:
        break;
    }
}

} // namespace

IntroTest::IntroTest() : k7Test(QT_TRANSLATE_NOOP("QObject", "General Information")) {}

unsigned short IntroTest::stepCount()
{
    return 5;
}

void IntroTest::runStep(unsigned short step)
{
    // Every step passes; steps outside 0 to 4 append nothing.
    clearResult();
    switch (step)
    {
    case 0:
        appendLabel(QT_TRANSLATE_NOOP("QObject", "Date and Time"));
        appendPlain(QStringLiteral(": "));
        // Uses the system locale's short format, read when the step runs.
        appendPlain(QLocale::system().toString(QDateTime::currentDateTime(), QLocale::ShortFormat));
        break;
    case 1:
        appendLabel(QT_TRANSLATE_NOOP("QObject", "Application version"));
        appendPlain(QStringLiteral(": "));
        appendLabel(QT_TRANSLATE_NOOP("QObject", "Version"));
        appendPlain(applicationVersion());
        break;
    case 2:
        appendLabel(QT_TRANSLATE_NOOP("QObject", "Driver version"));
        appendPlain(QStringLiteral(": "));
        appendInstrumentValue(sdkOption("Version"));
        break;
    case 3:
        appendLabel(QT_TRANSLATE_NOOP("QObject", "Driver version Trax"));
        appendPlain(QStringLiteral(": "));
        appendInstrumentValue(sdkOption("K7TVersion"));
        break;
    case 4:
        appendLabel(QT_TRANSLATE_NOOP("QObject", "Platform"));
        appendPlain(QStringLiteral(": "));
        appendResult(platformName(), platformLogName());
        break;
    default:
        break;
    }
    setPassed(true);
}

MissingTest::MissingTest() : k7Test(QT_TRANSLATE_NOOP("QObject", "No Device")) {}

unsigned short MissingTest::stepCount()
{
    return 1;
}

// The step number is unused, so any step gives the same result.
void MissingTest::runStep(unsigned short)
{
    clearResult();
    appendLabel(QT_TRANSLATE_NOOP("QObject", "No device connected"));
    setPassed(false);
}

bool MissingTest::hasInstruction()
{
    return true;
}

QString MissingTest::instruction()
{
    return QObject::tr("Please make sure the Vistra is properly connected to the computer");
}

bool MissingTest::askRepeatOnFailure()
{
    return false;
}

// Delegates to the protected constructor. PrepareButton and TerminationTest use that constructor
// to set their own titles while inheriting the silent passing step and omitFromLog.
PreparationTest::PreparationTest() : PreparationTest(QT_TRANSLATE_NOOP("QObject", "Preparation")) {}

PreparationTest::PreparationTest(const char* englishTitle) : k7Test(englishTitle) {}

unsigned short PreparationTest::stepCount()
{
    return 1;
}

void PreparationTest::runStep(unsigned short)
{
    // Clears any earlier text and passes without touching the instrument.
    clearResult();
    setPassed(true);
}

bool PreparationTest::hasInstruction()
{
    return true;
}

QString PreparationTest::instruction()
{
    return QObject::tr("Please make sure the Vistra is properly mounted on the screen for the next test");
}

bool PreparationTest::omitFromLog()
{
    return true;
}

PrepareButton::PrepareButton() : PreparationTest(QT_TRANSLATE_NOOP("QObject", "Prepare Button")) {}

QString PrepareButton::instruction()
{
    return QObject::tr("Please press the button of the Vistra within the next 30 seconds");
}

TerminationTest::TerminationTest() : PreparationTest(QT_TRANSLATE_NOOP("QObject", "Finishing")) {}

QString TerminationTest::instruction()
{
    return QObject::tr("Please make sure the Vistra is removed from the screen");
}

VistraDisplayInfoTest::VistraDisplayInfoTest() : k7Test(QT_TRANSLATE_NOOP("QObject", "Device Information")) {}

unsigned short VistraDisplayInfoTest::stepCount()
{
    return 2;
}

void VistraDisplayInfoTest::runStep(unsigned short step)
{
    clearResult();
    bool passed = true;
    if (step == 0)
    {
        const QString modes = sdkOption("AvailableMeasurementModes");
        const QString subType = sdkOption("DeviceSubType");
        appendLabel(QT_TRANSLATE_NOOP("QObject", "Device type"));
        appendPlain(QStringLiteral(": "));
        // The device is shown as Lite when the subtype contains "Lt", and as Version 2 when the
        // ambient-light mode is offered. Example: "Device type: Vistra Display Lite (Version 2)".
        if (subType.contains(QLatin1String("Lt"), Qt::CaseSensitive))
            appendLabel(QT_TRANSLATE_NOOP("QObject", "Vistra Display Lite"));
        else
            appendLabel(QT_TRANSLATE_NOOP("QObject", "Vistra Display"));
        appendPlain(QStringLiteral(" ("));
        if (modes.contains(QLatin1String("SingleAmbientLight"), Qt::CaseSensitive))
            appendLabel(QT_TRANSLATE_NOOP("QObject", "Version 2"));
        else
            appendLabel(QT_TRANSLATE_NOOP("QObject", "Version 1"));
        appendPlain(QStringLiteral(")"));
        // Only modes flagged for the Display table are shown, so the two reflectance modes never
        // appear here even if offered.
        appendModeList(*this, modes, DisplayModes);
    }
    else
    {
        // Any step other than 0 is the serial number step, so a stepCount of 2 makes this step 1.
        passed = appendSerialNumber(*this);
    }
    setPassed(passed);
}

VistraMonitorInfoTest::VistraMonitorInfoTest() : k7Test(QT_TRANSLATE_NOOP("QObject", "Device Information")) {}

unsigned short VistraMonitorInfoTest::stepCount()
{
    return 5;
}

void VistraMonitorInfoTest::runStep(unsigned short step)
{
    clearResult();
    bool passed = true;
    // Steps 0 and 1 are specific to this test; with a stepCount of 5, steps 2 to 4 go to the
    // shared firmware, CPLD and dark count lines.
    switch (step)
    {
    case 0:
        appendLabel(QT_TRANSLATE_NOOP("QObject", "Device type: Vistra Monitor"));
        appendModeList(*this, sdkOption("AvailableMeasurementModes"), MonitorModes);
        break;
    case 1:
        passed = appendSerialNumber(*this);
        break;
    default:
        appendCommonValueLine(*this, step);
        break;
    }
    setPassed(passed);
}

VistraProInfoTest::VistraProInfoTest() : k7Test(QT_TRANSLATE_NOOP("QObject", "Device Information")) {}

unsigned short VistraProInfoTest::stepCount()
{
    return 8;
}

void VistraProInfoTest::runStep(unsigned short step)
{
    clearResult();
    bool passed = true;
    switch (step)
    {
    case 0:
        appendLabel(QT_TRANSLATE_NOOP("QObject", "Device type: Vistra Pro"));
        // Only the exact value "2" shows the UV cut filter; anything else, including an empty
        // value, gives " (NO filter)".
        appendPlain(sdkOptionEquals("PhysicalFilter", QStringLiteral("2")) ? QStringLiteral(" (UV CUT ")
                                                                           : QStringLiteral(" (NO "));
        appendLabel(QT_TRANSLATE_NOOP("QObject", "filter"));
        appendPlain(QStringLiteral(")"));
        appendModeList(*this, sdkOption("AvailableMeasurementModes"), ProModes);
        break;
    case 1:
        passed = appendSerialNumber(*this);
        break;
    // Steps 5 to 7 exist only for the Pro; steps 2 to 4 fall through to the shared lines in
    // default.
    case 5:
        appendValueLine(*this, QT_TRANSLATE_NOOP("QObject", "Lamp burning time"), "10004");
        appendPlain(QStringLiteral(" "));
        appendLabel(QT_TRANSLATE_NOOP("QObject", "seconds"));
        break;
    case 6:
        appendValueLine(*this, QT_TRANSLATE_NOOP("QObject", "Spot measurement count"), "10002");
        break;
    case 7:
        appendValueLine(*this, QT_TRANSLATE_NOOP("QObject", "Scan measurement count"), "10003");
        break;
    default:
        appendCommonValueLine(*this, step);
        break;
    }
    setPassed(passed);
}
