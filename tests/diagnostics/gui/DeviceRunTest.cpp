// Whole runs of the real suites against the simulated bench, as the user sees them.

#include "ModalAnswerer.h"
#include "ProgramFolder.h"
#include "ProgramSettings.h"
#include "ScriptedSuite.h"
#include "VistraTrax.h"
#include "XBitmapButton.h"
#include "bench/bench.h"

#include <vistra/win32_testing.h>

#include <QRegularExpression>
#include <QTest>

class DeviceRunTest : public QObject
{
    Q_OBJECT

private:
    // The user's hands, going on whenever the colour patches are up.
    static void pressContinueWhenThePatchesShow(QTimer& hands)
    {
        connect(&hands, &QTimer::timeout,
                []
                {
                    if (k7Aid_EmissionDialog* dialog = visibleEmissionDialog();
                        dialog && dialog->buttonContinue->isEnabled())
                        QTest::mouseClick(dialog->buttonContinue, Qt::LeftButton);
                });
        hands.start(20);
    }

    static void attach(const std::vector<vistra::bench::InstrumentConfig>& instruments,
                       const std::vector<vistra::bench::UsbFault>& usbFaults = {})
    {
        vistra::bench::BenchConfig bench;
        // Short, still long enough for the USB back end's threads and transfers of the dark-signal tests.
        bench.windows.timeScale = 0.05;
        bench.instruments = instruments;
        bench.usbFaults = usbFaults;
        vistra::bench::configure(bench);
    }
    // Runs the suite of what the bench attaches as the user does who reads every instruction; the boxes
    // that asked nothing go to unanswered when given.
    static QString runThrough(QStringList* unanswered = nullptr)
    {
        k7Aid_MainDialog window;
        window.show();
        ModalAnswerer answerer;
        QTimer hands;
        pressContinueWhenThePatchesShow(hands);
        window.onStart();
        if (!finished(window))
            return QStringLiteral("(the run did not end)\n") + window.englishLog();
        if (unanswered != nullptr)
            *unanswered = answerer.unanswered;
        return window.englishLog();
    }
    static bool finished(const k7Aid_MainDialog& window)
    {
        return QTest::qWaitFor([&] { return !window.isRunInProgress(); }, 60000);
    }

    ProgramFolder folder;

private slots:
    void init() { ProgramSettings().clear(); }

    void withoutAnInstrumentTheRunFailsAfterNoDevice()
    {
        attach({});
        k7Aid_MainDialog window;
        ModalAnswerer answerer;
        answerer.clickButton(QStringLiteral("OK"));
        window.onStart();
        QVERIFY(finished(window));

        QCOMPARE(answerer.boxes,
                 QStringList{QStringLiteral(
                     "No Device | Please make sure the Vistra is properly connected to the computer | OK")});
        QStringList lines = window.englishLog().split(QLatin1Char('\n'));
        QVERIFY(
            QRegularExpression(QStringLiteral("^  Date and Time: \\S.*$")).match(lines.value(1)).hasMatch());
        lines[1] = QStringLiteral("  Date and Time: (now)");
        const QStringList expected{
            QStringLiteral("General Information"),
            QStringLiteral("  Date and Time: (now)"),
            QStringLiteral("  Application version: Version 2.4.1"),
            QStringLiteral("  Driver version: ") + QString::fromUtf8(getOption("Version")),
            QStringLiteral("  Driver version Trax: ") + QString::fromUtf8(getOption("K7TVersion")),
            QStringLiteral("  Platform: Microsoft Windows"),
            QString(),
            QStringLiteral("No Device"),
            QStringLiteral("  No device connected"),
            QString(),
            QStringLiteral("*** FAIL ***"),
            QString()};
        QCOMPARE(lines, expected);
        QCOMPARE(window.displayLog(), window.englishLog());

        // Its log is named after the no-device suite, without a separator before the date.
        window.onSave();
        QCOMPARE(answerer.proposedFiles.value(0),
                 QStringLiteral("/No_Devices_Found") + QDate::currentDate().toString(Qt::ISODate));
    }

    void theProSuitePassesOnAHealthyInstrument()
    {
        attach({vistra::bench::InstrumentConfig{}});
        QStringList unanswered;
        const QString log = runThrough(&unanswered);
        QVERIFY2(log.endsWith(QStringLiteral("\n\n*** PASS ***\n")), qPrintable(log));
        QVERIFY(log.startsWith(QStringLiteral("General Information\n")));
        QVERIFY(log.contains(QStringLiteral("\nEmission Test\n")));
        QVERIFY(log.contains(QStringLiteral("\nButton Test\n")));
        for (const QString& box : unanswered)
            QVERIFY2(box.endsWith(QStringLiteral("| OK")), qPrintable(box));
    }

    // The dark-signal tests open the instrument over USB, and each opening starts an interrupt listener
    // thread and waits for it to start. A thread scheduled late on a loaded machine is no failure of the
    // instrument, however fast the bench's time runs.
    void aListenerThreadStartingLateFailsNothing_data()
    {
        QTest::addColumn<bool>("wow64");
        QTest::newRow("USBIO back end") << true;
        QTest::newRow("maker's driver back end") << false;
    }
    void aListenerThreadStartingLateFailsNothing()
    {
        QFETCH(bool, wow64);
        vistra::bench::BenchConfig bench;
        bench.windows.timeScale = 0.001;
        bench.windows.wow64 = wow64;
        vistra::bench::configure(bench);
        vistra::win32::testing::holdBackNextThread(700);
        const QString log = runThrough();
        QVERIFY2(log.endsWith(QStringLiteral("\n\n*** PASS ***\n")), qPrintable(log));
        QVERIFY(log.contains(QStringLiteral("\nDark Measurement\n")));
    }

    // The dark-signal tests open the instrument over USB: when that fails, the run ends there.
    void anInstrumentThatCannotBeOpenedOverUsbFailsTheDarkMeasurement()
    {
        vistra::bench::UsbFault unopenable;
        unopenable.kind = vistra::bench::UsbFault::Kind::Unopenable;
        attach({vistra::bench::InstrumentConfig::forKind(vistra::bench::InstrumentKind::Monitor)},
               {unopenable});
        const QString log = runThrough();
        // The emission test before it ended with its empty line; the dark measurement has no line of its own.
        QVERIFY2(log.endsWith(QStringLiteral("\n\nDark Measurement\n\n*** FAIL ***\n")), qPrintable(log));
    }
};

QTEST_MAIN(DeviceRunTest)
#include "DeviceRunTest.moc"
