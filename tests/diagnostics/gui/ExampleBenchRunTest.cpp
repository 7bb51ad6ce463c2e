// Whole runs of the real program on the example bench files that ship in benches/: the verdict each
// one must end in, the failing test's own lines, and the scanning-table suite's English log word for word.

#include "ModalAnswerer.h"
#include "PatchWatcher.h"
#include "ProgramFolder.h"
#include "ProgramSettings.h"
#include "ScriptedSuite.h"
#include "XBitmapButton.h"
#include "bench/bench.h"

#include <QDir>
#include <QLabel>
#include <QRegularExpression>
#include <QTest>

#include <ctime>

namespace
{

const QString repeatQuestion = QStringLiteral("Test failed | Do you want to repeat this test? | Yes, No");

// What a run on each example bench ends in. For a failing bench: the failing test's title and its last
// line, as a pattern (a drift is a measured value).
struct BenchCase
{
    const char* file;
    const char* suiteTitle;
    const char* failingTest;
    const char* failureLine;
};

const BenchCase benchCases[] = {
    {"pro.json", "Vistra Pro Tests", nullptr, nullptr},
    {"monitor.json", "Vistra Monitor Tests", nullptr, nullptr},
    {"display.json", "Vistra Display Tests", nullptr, nullptr},
    {"display-lite.json", "Vistra Display Tests", nullptr, nullptr},
    {"trax.json", "Vistra Trax Tests", nullptr, nullptr},
    // The white-base transfer begins with the table's spectrophotometer plugged into the computer:
    // until the wizard has it moved, a run tests it as a spectrophotometer.
    {"trax-white-transfer.json", "Vistra Pro Tests", nullptr, nullptr},
    {"no-device.json", "No Devices Found", "No Device", "  No device connected"},
    {"fail-dim-lamp.json", "Vistra Pro Tests", "Reflectance Test",
     R"(  Reflectance spot test: Fail \(LOT=250000 seconds CIT=1000 LIT=2000\))"},
    {"fail-drift.json", "Vistra Pro Tests", "Reflectance Test",
     R"(  Reflectance drift test: Fail \(\d+\.\d+\))"},
    {"fail-screen-red.json", "Vistra Display Tests", "Emission Test", "  Emission Test: Fail"},
    {"fail-table-blocked.json", "Vistra Trax Tests", "Device Information", "  Move test: Fail"},
    {"fail-dark-level.json", "Vistra Pro Tests", "Dark Measurement",
     R"(  Dark measurement: Fail, too much dark noise \(4\d\d\.\d{3}\))"},
    {"fail-dark-noise.json", "Vistra Pro Tests", "Noise Measurement",
     R"(  Noise measurement: Fail, too much electronic noise \(\d+\.\d{3}\))"},
};

// The wizard's bench that takes the spectrophotometer off the table a few moments after the first call:
// which suite a run would meet depends on timing, so it is the wizard's alone.
const char* const wizardOnlyBench = "trax-white-transfer-moves.json";

struct Run
{
    QString suiteTitle;
    QString englishLog;
    QStringList boxes;
};

// Loads an example bench file, with every sleep and time-out made short, and runs the suite of the
// instrument it attaches through the main window. Every box is closed through its Escape button: OK for
// an instruction, the second choice for a question, No when asked to repeat a failed test.
Run runOnBench(const QString& benchFile)
{
    vistra::bench::BenchConfig bench = vistra::bench::loadBenchFile(
        QDir(QStringLiteral(EXAMPLE_BENCHES_DIR)).filePath(benchFile).toStdString());
    // Short, still long enough for the USB back end's threads and transfers of the dark-signal tests.
    bench.windows.timeScale = 0.05;
    vistra::bench::configure(bench);

    k7Aid_MainDialog window;
    window.show();
    ModalAnswerer answerer;
    PatchWatcher hands;
    window.onStart();
    const QString suiteTitle = window.textLabelTitle->text();
    if (!QTest::qWaitFor([&] { return !window.isRunInProgress(); }, 60000))
        return {suiteTitle, QStringLiteral("(the run did not end)"), answerer.boxes};
    return {suiteTitle, window.englishLog(), answerer.boxes};
}

} // namespace

class ExampleBenchRunTest : public QObject
{
    Q_OBJECT

private:
    ProgramFolder folder;

private slots:
    void init() { ProgramSettings().clear(); }

    void theScanningTableSuiteWritesItsWholeEnglishLog()
    {
        const Run run = runOnBench(QStringLiteral("trax.json"));

        QCOMPARE(run.suiteTitle, QStringLiteral("Vistra Trax Tests"));
        QCOMPARE(run.boxes, QStringList{});
        QStringList lines = run.englishLog.split(QLatin1Char('\n'));
        QVERIFY2(
            QRegularExpression(QStringLiteral("^  Date and Time: \\S.*$")).match(lines.value(1)).hasMatch(),
            qPrintable(run.englishLog));
        lines[1] = QStringLiteral("  Date and Time: (now)");
        // The serial numbers, the table's firmware, speeds, delay and last transfer are the bench file's;
        // the flash parameters a healthy table's. The program runs in UTC here, so the last transfer
        // (1199145600 s) reads as 2008-01-01 00:00.
        const QStringList expected{QStringLiteral("General Information"),
                                   QStringLiteral("  Date and Time: (now)"),
                                   QStringLiteral("  Application version: Version 2.4.1"),
                                   QStringLiteral("  Driver version: 4.2.1"),
                                   QStringLiteral("  Driver version Trax: 1.7.0"),
                                   QStringLiteral("  Platform: Microsoft Windows"),
                                   QString(),
                                   QStringLiteral("Device Information"),
                                   QStringLiteral("  Serial number Vistra: 1041877"),
                                   QStringLiteral("  Serial number Trax: T20417"),
                                   QStringLiteral("  Move speed: 150"),
                                   QStringLiteral("  Scan speed: 50"),
                                   QStringLiteral("  Scan delay: 200"),
                                   QStringLiteral("  Last white transfer: Tue Jan 1 00:00:00 2008"),
                                   QStringLiteral("  Firmware version: 1.02"),
                                   QStringLiteral("  Electrostatic foil test: Pass"),
                                   QStringLiteral("  Move test: Pass"),
                                   QStringLiteral("  Position test: Pass"),
                                   QStringLiteral("  Home position test: Pass"),
                                   QStringLiteral("  Spot calibration test: Pass"),
                                   QStringLiteral("  Scan calibration test: Pass"),
                                   QStringLiteral("  Spot measurement test: Pass"),
                                   QStringLiteral("  Scan measurement test: Pass"),
                                   QStringLiteral("  Internal device parameters:"),
                                   QStringLiteral("     ID 1001 = 1200"),
                                   QStringLiteral("     ID 1002 = 1200"),
                                   QStringLiteral("     ID 1003 = 400"),
                                   QStringLiteral("     ID 1004 = 400"),
                                   QStringLiteral("     ID 1005 = 16"),
                                   QStringLiteral("     ID 1007 = 3"),
                                   QStringLiteral("     ID 1008 = 0"),
                                   QStringLiteral("     ID 1009 = 25"),
                                   QStringLiteral("     ID 1010 = 25"),
                                   QStringLiteral("     ID 1011 = 250"),
                                   QStringLiteral("     ID 1012 = 250"),
                                   QStringLiteral("     ID 1013 = 1"),
                                   QStringLiteral("     ID 1014 = 0"),
                                   QStringLiteral("     ID 2001 = 5000"),
                                   QStringLiteral("     ID 2002 = 5000"),
                                   QStringLiteral("     ID 2003 = 120"),
                                   QStringLiteral("     ID 2004 = 80"),
                                   QStringLiteral("     ID 2005 = 2"),
                                   QStringLiteral("     ID 3000 = 0"),
                                   QStringLiteral("     ID 3001 = 240"),
                                   QStringLiteral("     ID 3002 = -100"),
                                   QStringLiteral("     ID 3003 = 240"),
                                   QStringLiteral("     ID 3100 = 1"),
                                   QStringLiteral("     ID 3101 = 0"),
                                   QStringLiteral("     ID 3102 = 1"),
                                   QString(),
                                   QString(),
                                   QStringLiteral("*** PASS ***"),
                                   QString()};
        QCOMPARE(lines, expected);
    }

    void everyExampleBenchEndsInItsVerdict_data()
    {
        QTest::addColumn<QString>("suiteTitle");
        QTest::addColumn<bool>("passes");
        QTest::addColumn<QString>("failingTest");
        QTest::addColumn<QString>("failureLine");
        for (const BenchCase& bench : benchCases)
            QTest::newRow(bench.file)
                << QString::fromLatin1(bench.suiteTitle) << (bench.failingTest == nullptr)
                << QString::fromLatin1(bench.failingTest) << QString::fromLatin1(bench.failureLine);
    }

    void everyExampleBenchEndsInItsVerdict()
    {
        QFETCH(QString, suiteTitle);
        QFETCH(bool, passes);
        QFETCH(QString, failingTest);
        QFETCH(QString, failureLine);

        const Run run = runOnBench(QString::fromLatin1(QTest::currentDataTag()));

        QCOMPARE(run.suiteTitle, suiteTitle);
        const QByteArray log = run.englishLog.toUtf8();
        if (passes)
        {
            // The last test's empty line, one more, and the verdict; nothing asked to be repeated.
            QVERIFY2(run.englishLog.endsWith(QStringLiteral("\n\n\n*** PASS ***\n")), log.constData());
            QVERIFY2(!run.boxes.contains(repeatQuestion), qPrintable(run.boxes.join(QLatin1Char('\n'))));
            return;
        }
        // The failed line, one empty line and the verdict.
        QVERIFY2(run.englishLog.endsWith(QStringLiteral("\n\n*** FAIL ***\n")) &&
                     !run.englishLog.endsWith(QStringLiteral("\n\n\n*** FAIL ***\n")),
                 log.constData());
        // A failing run ends with the failing test's block: its title, its lines, the failed line last.
        const QStringList lines = run.englishLog.split(QLatin1Char('\n'));
        const qsizetype failed = lines.size() - 4;
        qsizetype title = failed;
        while (title > 0 && !lines[title - 1].isEmpty())
            --title;
        QVERIFY2(lines[title] == failingTest, log.constData());
        QVERIFY2(QRegularExpression(QRegularExpression::anchoredPattern(failureLine))
                     .match(lines[failed])
                     .hasMatch(),
                 log.constData());
        // Every test but the missing instrument's offers to repeat itself; the run ends on No.
        QCOMPARE(run.boxes.count(repeatQuestion), failingTest == QStringLiteral("No Device") ? 0 : 1);
    }

    // A bench file added to the examples needs its row in the table.
    void everyExampleBenchHasARow()
    {
        QStringList files = QDir(QStringLiteral(EXAMPLE_BENCHES_DIR))
                                .entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
        files.removeOne(QString::fromLatin1(wizardOnlyBench));
        QStringList rows;
        for (const BenchCase& bench : benchCases)
            rows << QString::fromLatin1(bench.file);
        rows.sort();
        QCOMPARE(files, rows);
    }
};

// The scanning table's last white transfer is shown in local time: the program runs in UTC here.
int main(int argc, char** argv)
{
    qputenv("TZ", "UTC");
    tzset();
    QApplication application(argc, argv);
    ExampleBenchRunTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "ExampleBenchRunTest.moc"
