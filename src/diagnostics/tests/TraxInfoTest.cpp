/*
 * Runs the scanning table's diagnostics as sixteen numbered steps: steps 0 to 6 report identity
 * and settings read through sdkOption, steps 7 to 14 exercise the foil, moves, position,
 * calibration and measurements through the SDK calls and judge their status codes, and step 15
 * lists the flash parameters. Every step writes a label, ": " and either a value or Pass/Fail into
 * the result texts through the k7Test append helpers. The steps depend on state left by earlier
 * ones: the position check expects the head where the move step put it, and the scan step sends
 * the head home and switches off the foil that step 7 switched on.
 */
#include "TraxInfoTest.h"

#include "SdkOptions.h"

#include <QDateTime>
#include <QObject>
#include <VistraTrax.h>

namespace
{

// The status reported when a precondition call failed or a check did not hold.
constexpr int checkFailed = 11;

// Where the moves and the spot measurement put the head, and the scanned line's far end.
constexpr float measureX = 0.0f;
constexpr float measureY = 240.0f;
constexpr float scanEndX = -100.0f;
// How far the read-back position may lie from where the head was sent (bounds excluded).
constexpr float positionTolerance = 1.0f;

struct OptionLabel
{
    const char* key;
    const char* label;
};

// Pairs each option key with its label, marked in the QObject context so that QObject::tr finds
// its translation at run time; a key missing here gets no label.
constexpr OptionLabel optionLabels[] = {
    {"SerialNumber", QT_TRANSLATE_NOOP("QObject", "Serial number Vistra")},
    {"K7TSerialNumber", QT_TRANSLATE_NOOP("QObject", "Serial number Trax")},
    {"K7TMoveSpeed", QT_TRANSLATE_NOOP("QObject", "Move speed")},
    {"K7TScanSpeed", QT_TRANSLATE_NOOP("QObject", "Scan speed")},
    {"K7TScanDelay", QT_TRANSLATE_NOOP("QObject", "Scan delay")},
    {"K7TLastWhiteBaseTransferTime", QT_TRANSLATE_NOOP("QObject", "Last white transfer")},
    {"K7TFirmwareVersion", QT_TRANSLATE_NOOP("QObject", "Firmware version")},
};

// A linear search by exact key; it returns the untranslated label or nullptr, which optionLabel
// turns into an empty string.
const char* englishOptionLabel(const QString& key)
{
    for (const auto& option : optionLabels)
        if (key == QLatin1String(option.key))
            return option.label;
    return nullptr;
}

// The flash parameters listed at the end, as ranges of ids (1006 is not one of them).
struct IdRange
{
    int first;
    int last;
};

// Five ranges holding 25 ids in all; each id is read as the option K7TFlash_<id>.
constexpr IdRange flashParameterIds[] = {
    {1001, 1005}, {1007, 1014}, {2001, 2005}, {3000, 3003}, {3100, 3102}};

} // namespace

TraxInfoTest::TraxInfoTest() : k7Test(QT_TRANSLATE_NOOP("QObject", "Device Information")) {}

unsigned short TraxInfoTest::stepCount()
{
    // Steps 0 to 15; runStep sends every number above 14 to the flash listing.
    return 16;
}

void TraxInfoTest::runStep(unsigned short step)
{
    // Each step starts from empty texts, so getResult only ever reports the current step.
    clearResult();
    bool passed = true;
    // The step number fixes the order in which the table is used: step 9 expects the head where
    // step 8 moved it.
    switch (step)
    {
    case 0:
        passed = reportOption("SerialNumber");
        break;
    case 1:
        passed = reportOption("K7TSerialNumber");
        break;
    case 2:
        passed = reportOption("K7TMoveSpeed");
        break;
    case 3:
        passed = reportOption("K7TScanSpeed");
        break;
    case 4:
        passed = reportOption("K7TScanDelay");
        break;
    case 5:
        // This key holds seconds since the epoch and is shown as a date and time.
        passed = reportOption("K7TLastWhiteBaseTransferTime", true);
        break;
    case 6:
        passed = reportFirmwareVersion();
        break;
    case 7:
        passed = foilTest();
        break;
    case 8:
        passed = moveTest();
        break;
    case 9:
        passed = positionTest();
        break;
    case 10:
        passed = homePositionTest();
        break;
    case 11:
        passed = spotCalibrationTest();
        break;
    case 12:
        passed = scanCalibrationTest();
        break;
    case 13:
        passed = spotMeasurementTest();
        break;
    case 14:
        passed = scanMeasurementTest();
        break;
    default:
        passed = reportInternalParameters();
        break;
    }
    // The table must not stay clamped after a failure.
    if (!passed)
        setOption("K7THoldPosition", "no");
    setPassed(passed);
}

QString TraxInfoTest::optionLabel(const QString& key)
{
    const char* label = englishOptionLabel(key);
    return label ? QObject::tr(label) : QString();
}

QString TraxInfoTest::optionLogLabel(const QString& key)
{
    return QString::fromLatin1(englishOptionLabel(key));
}

bool TraxInfoTest::reportOption(const char* key, bool asTime)
{
    const QString keyText = QString::fromLatin1(key);
    appendResult(optionLabel(keyText), optionLogLabel(keyText));
    appendPlain(QStringLiteral(": "));
    // An empty value prints "unknown"; either way the reporting steps always pass.
    const QString value = sdkOption(key);
    if (value.isEmpty())
        appendLabel(QT_TRANSLATE_NOOP("QObject", "unknown"));
    else if (asTime)
        appendPlain(QDateTime::fromSecsSinceEpoch(value.toUInt()).toString(Qt::TextDate));
    else
        appendInstrumentValue(value);
    return true;
}

bool TraxInfoTest::reportFirmwareVersion()
{
    const QString key = QStringLiteral("K7TFirmwareVersion");
    appendResult(optionLabel(key), optionLogLabel(key));
    appendPlain(QStringLiteral(": "));
    const QString value = sdkOption("K7TFirmwareVersion");
    if (value.isEmpty())
    {
        appendLabel(QT_TRANSLATE_NOOP("QObject", "unknown"));
        return true;
    }
    // The bits above the low byte are the major version and the low byte is the minor, shown with
    // two digits: 258 gives "1.02", and a non-numeric value gives "0.00".
    const unsigned version = value.toUInt();
    appendPlain(QStringLiteral("%1.%2").arg(version >> 8).arg(version & 0xFF, 2, 10, QLatin1Char('0')));
    return true;
}

bool TraxInfoTest::reportResult(int code)
{
    if (code == 0)
        appendLabel(QT_TRANSLATE_NOOP("QObject", "Pass"));
    else
        appendLabel(QT_TRANSLATE_NOOP("QObject", "Fail"));
    return code == 0;
}

bool TraxInfoTest::foilTest()
{
    appendLabel(QT_TRANSLATE_NOOP("QObject", "Electrostatic foil test"));
    appendPlain(QStringLiteral(": "));
    // The foil stays on for the steps that follow; only the scan step switches it off again.
    return reportResult(setOption("K7TEnableElectrostaticFoil", "yes"));
}

bool TraxInfoTest::moveTest()
{
    appendLabel(QT_TRANSLATE_NOOP("QObject", "Move test"));
    appendPlain(QStringLiteral(": "));
    // Puts the head where positionTest and the spot measurement expect it.
    return reportResult(tableMoveTo(measureX, measureY));
}

bool TraxInfoTest::positionTest()
{
    appendLabel(QT_TRANSLATE_NOOP("QObject", "Position test"));
    appendPlain(QStringLiteral(": "));
    float x = 0.0f;
    float y = 0.0f;
    // A failed read fails, and so does a position outside the open band around measureX/measureY:
    // x = 0.5 passes, x = 1.0 does not.
    const int status = tableGetPosition(&x, &y);
    if (status == 0 && x > measureX - positionTolerance && x < measureX + positionTolerance &&
        y > measureY - positionTolerance && y < measureY + positionTolerance)
    {
        appendLabel(QT_TRANSLATE_NOOP("QObject", "Pass"));
        return true;
    }
    // checkFailed always prints "Fail" and returns false.
    return reportResult(checkFailed);
}

bool TraxInfoTest::homePositionTest()
{
    appendLabel(QT_TRANSLATE_NOOP("QObject", "Home position test"));
    appendPlain(QStringLiteral(": "));
    // The status of the homing move is the verdict.
    return reportResult(tableMoveHome());
}

// The caller has already appended the test's label; if the mode cannot be set, calibrate is never
// called and the step reports checkFailed.
bool TraxInfoTest::calibrationTest(const char* mode)
{
    appendPlain(QStringLiteral(": "));
    if (setOption("MeasurementMode", mode) != 0)
        return reportResult(checkFailed);
    return reportResult(calibrate());
}

bool TraxInfoTest::spotCalibrationTest()
{
    appendLabel(QT_TRANSLATE_NOOP("QObject", "Spot calibration test"));
    return calibrationTest("SingleReflectance");
}

bool TraxInfoTest::scanCalibrationTest()
{
    appendLabel(QT_TRANSLATE_NOOP("QObject", "Scan calibration test"));
    return calibrationTest("ScanningReflectance");
}

bool TraxInfoTest::spotMeasurementTest()
{
    appendLabel(QT_TRANSLATE_NOOP("QObject", "Spot measurement test"));
    appendPlain(QStringLiteral(": "));
    // The || stops at the first failure, so the head is not moved when the mode cannot be set.
    if (setOption("MeasurementMode", "SingleReflectance") != 0 || tableMoveTo(measureX, measureY) != 0)
        return reportResult(checkFailed);
    return reportResult(triggerMeasurement());
}

bool TraxInfoTest::scanMeasurementTest()
{
    appendLabel(QT_TRANSLATE_NOOP("QObject", "Scan measurement test"));
    appendPlain(QStringLiteral(": "));
    bool passed;
    // If either setting fails, the line scan is skipped and the step reports checkFailed.
    if (setOption("MeasurementMode", "ScanningReflectance") != 0 ||
        setOption("K7TRecognitionAlgorithm", "0") != 0)
        passed = reportResult(checkFailed);
    else
        passed = reportResult(tableScanLine(measureX, measureY, scanEndX, measureY));
    // Whatever happened: head home, hold and foil off.
    tableMoveHome();
    // The statuses of these cleanup calls are not checked, so the verdict rests on the scan alone.
    setOption("K7THoldPosition", "no");
    setOption("K7TEnableElectrostaticFoil", "no");
    return passed;
}

bool TraxInfoTest::reportInternalParameters()
{
    appendLabel(QT_TRANSLATE_NOOP("QObject", "Internal device parameters"));
    appendPlain(QStringLiteral(":"));
    // Each id adds its own indented line after the label, so the listing spans 25 lines.
    for (const auto& range : flashParameterIds)
        for (int id = range.first; id <= range.last; ++id)
            reportFlashParameter(id);
    return true;
}

void TraxInfoTest::reportFlashParameter(int id)
{
    appendPlain(QStringLiteral("\n     ID "));
    appendPlain(QString::number(id));
    appendPlain(QStringLiteral(" = "));
    // The Latin-1 temporary lives until the end of this statement, which is long enough for the
    // call.
    appendInstrumentValue(sdkOption(QStringLiteral("K7TFlash_%1").arg(id).toLatin1().constData()));
}
