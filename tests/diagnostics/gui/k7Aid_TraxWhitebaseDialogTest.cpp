// The white-base transfer wizard's steps, driven tick by tick over a scripted SDK library.

#include "k7Aid_TraxWhitebaseDialog.h"

#include "BoxAnswerer.h"
#include "ScriptedSdk.h"
#include "bench/bench.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTranslator>
#include <QtTest>

#include <functional>

namespace
{
// The expected prompt texts, compared exactly with the wizard's label.
const QString connectDirectly = QStringLiteral(
    "Connect the Vistra Pro directly to the computer or USB hub.\nDon't connect the Vistra Pro to the Trax.");
const QString placeOnTile =
    QStringLiteral("Place the Vistra Pro on its white tile and press the device button.");
const QString placeOnTraxWhite = QStringLiteral(
    "Turn the height adjustment wheel of the Trax clockwise, until the white reference is flat on the base "
    "plate. Place the Vistra Pro on the Trax white base (parallel to the back end of the base plate) and "
    "press the device button.");
// 100234 is the serial number the scripted instrument reports after reset. The wizard names it in
// its prompts and in the "Different Vistra" box.
const QString differentVistra =
    QStringLiteral("The connected Vistra Pro does not have serial number 100234.");

using Fault = std::function<void(ScriptedSdk&)>;
} // namespace

// This lets a std::function travel through a QTest data column and QFETCH.
Q_DECLARE_METATYPE(Fault)

class TraxWhitebaseDialogTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void completesTickByTick();
    void waitsWhileTheInstrumentIsOnTheTable();
    void discardsPressMadeBeforeThePrompt_data();
    void discardsPressMadeBeforeThePrompt();
    void reportsFaultsInBoxes_data();
    void reportsFaultsInBoxes();
    void ignoresTicksWhileABoxIsOpen();
    void triesTheHomeMoveTwice();
    void failedStoreEndsOnTheResultPage();
    void cancelStopsWithoutInstrumentCalls();
    void textsAreTranslatedInTheDialogsContext();

private:
    // Runs one timer tick.
    void tick() { dialog->slotTimer(); }
    // From the start to the prompt of the given step (21, 31 or 41), each reached by the user's press.
    void reach(int prompt);

    // A new dialog is made for each test in init and destroyed in cleanup.
    std::unique_ptr<k7Aid_TraxWhitebaseDialog> dialog;
    std::unique_ptr<BoxAnswerer> answerer;
    // Points into the answerer's list and is reset in init together with the answerer.
    QList<BoxAnswerer::Box>* boxes = nullptr;
};

void TraxWhitebaseDialogTest::initTestCase()
{
    // The wizard's pauses between tries, shortened.
    vistra::bench::BenchConfig bench;
    // Shortens the wizard's pauses for every test. It is set once, before any dialog is built.
    bench.windows.timeScale = 0.001;
    vistra::bench::configure(bench);
}

void TraxWhitebaseDialogTest::init()
{
    // The spectrum is made non-flat (0.8, 0.801, ...), so a stored copy can be told apart from a
    // default one.
    resetScriptedSdk();
    for (size_t i = 0; i < scriptedSdk().spectrum.size(); ++i)
        scriptedSdk().spectrum[i] = 0.8f + 0.001f * static_cast<float>(i);
    // The answerer is created before the dialog; boxes then points into it.
    answerer = std::make_unique<BoxAnswerer>();
    boxes = &answerer->boxes;
    dialog = std::make_unique<k7Aid_TraxWhitebaseDialog>();
}

void TraxWhitebaseDialogTest::cleanup()
{
    // The dialog goes first. Every box it opened must be a critical one, and this is checked
    // before the answerer and its list are freed.
    dialog.reset();
    for (const auto& box : *boxes)
        QCOMPARE(box.icon, QMessageBox::Critical);
    answerer.reset();
}

void TraxWhitebaseDialogTest::reach(int prompt)
{
    // From state 0 a single tick reaches 21 with the instrument off the table. Each later step
    // costs one press and one tick: for prompt 41 that means 21 to 31 to 41.
    tick();
    QCOMPARE(dialog->currentState(), 21);
    for (int state = 21; state < prompt; state += 10)
    {
        scriptedSdk().press();
        tick();
    }
    QCOMPARE(dialog->currentState(), prompt);
}

void TraxWhitebaseDialogTest::completesTickByTick()
{
    ScriptedSdk& sdk = scriptedSdk();
    // Before the first tick the option is something other than "Vistra", so the tick's setOption
    // must change it.
    sdk.options["DeviceType"] = "VistraDisplay"; // left behind by the last test run
    sdk.tableStatus = 0;                         // the instrument still sits in the table

    QCOMPARE(dialog->objectName(), QStringLiteral("k7Aid_TraxWhitebaseDialog"));
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Trax White Transfer"));
    QCOMPARE(dialog->currentState(), 0);
    QCOMPARE(dialog->textLabelMsg->text(), QStringLiteral("Checking devices..."));
    QCOMPARE(dialog->progressBar->maximum(), 5);
    QCOMPARE(dialog->progressBar->value(), 0);

    // The first tick sets DeviceType before any other SDK call and then waits at 11, because
    // tableStatus 0 means the instrument is still in the table.
    tick();
    QCOMPARE(dialog->currentState(), 11);
    QCOMPARE(dialog->textLabelMsg->text(), connectDirectly);
    QCOMPARE(dialog->progressBar->value(), 1);
    QCOMPARE(sdk.calls.front(), "setOption DeviceType=Vistra");
    QCOMPARE(sdk.options["DeviceType"], "Vistra");

    // Status 2 means the instrument is off the table, so the wizard moves on to the tile prompt in
    // reflectance mode.
    sdk.tableStatus = 2;
    tick();
    QCOMPARE(dialog->currentState(), 21);
    QCOMPARE(sdk.options["MeasurementMode"], "SingleReflectance");
    QCOMPARE(dialog->textLabelMsg->text(), placeOnTile);
    QCOMPARE(dialog->progressBar->value(), 2);

    // Without a press the wizard stays at the prompt and does not calibrate.
    tick();
    QCOMPARE(dialog->currentState(), 21);
    QCOMPARE(sdk.count("calibrate"), 0);

    sdk.press();
    tick();
    QCOMPARE(dialog->currentState(), 31);
    QCOMPARE(sdk.count("calibrate"), 1);
    QCOMPARE(dialog->textLabelMsg->text(), placeOnTraxWhite);
    QCOMPARE(dialog->progressBar->value(), 3);

    tick();
    QCOMPARE(dialog->currentState(), 31);
    QCOMPARE(sdk.count("triggerMeasurement"), 0);

    sdk.press();
    tick();
    QCOMPARE(dialog->currentState(), 41);
    QCOMPARE(sdk.count("triggerMeasurement"), 1);
    QCOMPARE(
        dialog->textLabelMsg->text(),
        QStringLiteral("Disconnect the Vistra Pro with serial number 100234 and connect it to the Trax.\n"
                       "Press the Vistra button when ready."));
    QCOMPARE(dialog->progressBar->value(), 4);

    tick();
    QCOMPARE(dialog->currentState(), 41);

    // At 41 the instrument must be back on the table (status 0) and pressed. The wizard then homes
    // the table and stores the measured spectrum.
    sdk.tableStatus = 0;
    sdk.press();
    tick();
    QCOMPARE(dialog->currentState(), 60);
    QCOMPARE(sdk.count("tableMoveHome"), 1);
    QCOMPARE(sdk.stored.size(), size_t{1});
    QCOMPARE(sdk.stored.front(), sdk.spectrum);
    QCOMPARE(dialog->measuredWhiteBase(), sdk.spectrum);
    QCOMPARE(dialog->textLabelMsg->text(), QStringLiteral("White transfer successful.\nYour Trax is ready."));
    QCOMPARE(dialog->buttonCancel->text(), QStringLiteral("OK"));
    QVERIFY(dialog->progressBar->isHidden());
    // The finished wizard stops its timer, so no further ticks reach the instrument.
    QVERIFY(!dialog->findChild<QTimer*>()->isActive());
    QVERIFY(boxes->isEmpty());

    // reset brings back the starting state, texts and progress bar.
    dialog->reset();
    QCOMPARE(dialog->currentState(), 0);
    QCOMPARE(dialog->textLabelMsg->text(), QStringLiteral("Checking devices..."));
    QCOMPARE(dialog->buttonCancel->text(), QStringLiteral("Cancel"));
    QVERIFY(!dialog->progressBar->isHidden());
}

void TraxWhitebaseDialogTest::waitsWhileTheInstrumentIsOnTheTable()
{
    scriptedSdk().tableStatus = 0;
    // While the instrument stays in the table, every tick keeps state 11 without a box and without
    // setting the measurement mode.
    for (int i = 0; i < 5; ++i)
    {
        tick();
        QCOMPARE(dialog->currentState(), 11);
    }
    QCOMPARE(dialog->textLabelMsg->text(), connectDirectly);
    QCOMPARE(scriptedSdk().count("setOption MeasurementMode=SingleReflectance"), 0);
    QVERIFY(boxes->isEmpty());
}

void TraxWhitebaseDialogTest::discardsPressMadeBeforeThePrompt_data()
{
    // pressDuring names the SDK call during which the scripted hands press the button, which is
    // before the prompt is shown.
    QTest::addColumn<QString>("pressDuring");
    QTest::addColumn<int>("prompt");
    QTest::addColumn<QString>("nextCall");

    QTest::newRow("calibration") << "getOption SerialNumber" << 21 << "calibrate";
    QTest::newRow("white base") << "calibrate" << 31 << "triggerMeasurement";
    QTest::newRow("table") << "getSpectrum" << 41 << "tableMoveHome";
}

void TraxWhitebaseDialogTest::discardsPressMadeBeforeThePrompt()
{
    QFETCH(QString, pressDuring);
    QFETCH(int, prompt);
    QFETCH(QString, nextCall);
    ScriptedSdk& sdk = scriptedSdk();
    sdk.handsDuring = pressDuring.toStdString();
    sdk.hands = [](ScriptedSdk& instrument) { instrument.press(); };

    reach(prompt);
    // The hands ran during reach and are cleared afterwards, so the early press really happened.
    QVERIFY(!sdk.hands);
    sdk.tableStatus = prompt == 41 ? 0 : 2; // placed as asked, so only the press is missing
    // The early press must have been thrown away: one tick without a fresh press stays at the
    // prompt and skips the next call.
    tick();
    QCOMPARE(dialog->currentState(), prompt);
    QCOMPARE(sdk.count(nextCall.toStdString()), 0);

    sdk.press();
    tick();
    QVERIFY(dialog->currentState() > prompt);
    QCOMPARE(sdk.count(nextCall.toStdString()), 1);
    QVERIFY(boxes->isEmpty());
}

void TraxWhitebaseDialogTest::reportsFaultsInBoxes_data()
{
    QTest::addColumn<int>("prompt");
    // The fault is applied to the scripted SDK before the press, or before the first tick for
    // prompt 11.
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("text");
    // The state after the box: 22 and 32 follow failures at calibration and measurement, and 51
    // follows a blocked home move.
    QTest::addColumn<int>("stateAfter");
    // Tells whether another press gives the same box again at the same state.
    QTest::addColumn<bool>("repeats");

    const Fault colorimeter = [](ScriptedSdk& sdk) { sdk.reflectanceRefused = true; };
    const Fault noSerial = [](ScriptedSdk& sdk) { sdk.serialNumber.clear(); };
    const Fault otherInstrument = [](ScriptedSdk& sdk) { sdk.serialNumber = "200500"; };
    const Fault onTable = [](ScriptedSdk& sdk) { sdk.tableStatus = 0; };
    const Fault notOnTable = [](ScriptedSdk& sdk) { sdk.tableStatus = 2; };

    // prompt 11: the fault is there from the start; otherwise the wizard is at the prompt and the user
    // presses the button.
    QTest::newRow("colorimeter") << 11 << colorimeter << "No Vistra Pro connected"
                                 << "This is not an Vistra Pro. Please connect an Vistra Pro device." << 11
                                 << true;
    QTest::newRow("no serial number")
        << 11 << noSerial << "Invalid Serial number"
        << "The connected Vistra Pro does not have a valid serial number." << 11 << true;
    QTest::newRow("calibration fails")
        << 21 << Fault([](ScriptedSdk& sdk) { sdk.calibrateResult = 1; }) << "Calibration failed"
        << "Place the Vistra Pro on the Vistra Pro white tile." << 22 << true;
    QTest::newRow("other instrument at calibration")
        << 21 << otherInstrument << "Different Vistra" << differentVistra << 21 << false;
    QTest::newRow("on the table too early")
        << 31 << onTable << "Vistra Pro not properly connected"
        << "Connect the Vistra Pro directly to the computer or USB hub." << 11 << false;
    // Back to the start, which takes the new instrument.
    QTest::newRow("other instrument at white base")
        << 31 << otherInstrument << "Different Vistra" << differentVistra << 21 << false;
    QTest::newRow("measurement fails")
        << 31 << Fault([](ScriptedSdk& sdk) { sdk.triggerResult = 1; }) << "Error during measurement"
        << "Can't measure the Trax white base." << 32 << true;
    QTest::newRow("spectrum not fetched")
        << 31 << Fault([](ScriptedSdk& sdk) { sdk.spectrumResult = 1; }) << "Error after measurement"
        << "Can't fetch the Trax white base data." << 32 << true;
    QTest::newRow("other instrument at table")
        << 41 << Fault([](ScriptedSdk& sdk) { sdk.serialNumber = "200500", sdk.tableStatus = 0; })
        << "Different Vistra" << differentVistra << 41 << true;
    QTest::newRow("not on the table") << 41 << notOnTable << "No Vistra on the Trax connected"
                                      << "Connect the Vistra Pro to the Trax." << 41 << true;
    QTest::newRow("home blocked") << 41
                                  << Fault(
                                         [](ScriptedSdk& sdk) {
                                             // Four failures cover two ticks of two home tries
                                             // each, so the repeated press gets a second box as
                                             // well.
                                             sdk.tableStatus = 0, sdk.homeResults = {1, 1, 1, 1};
                                         })
                                  << "Can't find home position"
                                  << "Please make sure that the Trax is not blocked." << 51 << true;
}

void TraxWhitebaseDialogTest::reportsFaultsInBoxes()
{
    QFETCH(int, prompt);
    QFETCH(Fault, fault);
    QFETCH(QString, caption);
    QFETCH(QString, text);
    QFETCH(int, stateAfter);
    QFETCH(bool, repeats);
    ScriptedSdk& sdk = scriptedSdk();

    // At prompt 11 the fault is present before the first tick, and no press is needed.
    if (prompt == 11)
        fault(sdk);
    else
    {
        reach(prompt);
        // The box must come from the fault, not from reaching the prompt.
        QVERIFY(boxes->isEmpty());
        fault(sdk);
        sdk.press();
    }
    tick();
    QCOMPARE(boxes->size(), 1);
    QCOMPARE(boxes->front().caption, caption);
    QCOMPARE(boxes->front().text, text);
    QCOMPARE(dialog->currentState(), stateAfter);

    if (repeats)
    {
        // A second press and tick must show the same box again without changing the state.
        sdk.press();
        tick();
        QCOMPARE(boxes->size(), 2);
        QCOMPARE(boxes->back().text, text);
        QCOMPARE(dialog->currentState(), stateAfter);
    }
}

void TraxWhitebaseDialogTest::ignoresTicksWhileABoxIsOpen()
{
    ScriptedSdk& sdk = scriptedSdk();
    sdk.reflectanceRefused = true;
    size_t callsWhileOpen = 0;
    // Runs while the box is open. The two nested ticks must make no SDK calls.
    answerer->whileOpen = [&]
    {
        callsWhileOpen = sdk.calls.size();
        tick();
        tick();
        QCOMPARE(sdk.calls.size(), callsWhileOpen);
    };
    tick();
    QCOMPARE(boxes->size(), 1);
    // A non-zero count shows that the box opened after the wizard had called the SDK.
    QVERIFY(callsWhileOpen > 0);
    QCOMPARE(sdk.calls.size(), callsWhileOpen);

    // Ticks count again once the box is closed.
    sdk.reflectanceRefused = false;
    answerer->whileOpen = nullptr;
    tick();
    QCOMPARE(dialog->currentState(), 21);
}

// The wizard tries the home move twice per tick. When both fail, it shows one box, sets
// K7THoldPosition to "no" and stores nothing.
void TraxWhitebaseDialogTest::triesTheHomeMoveTwice()
{
    ScriptedSdk& sdk = scriptedSdk();
    reach(41);
    sdk.tableStatus = 0;
    sdk.homeResults = {1, 1};
    sdk.press();
    tick();
    QCOMPARE(boxes->size(), 1);
    QCOMPARE(sdk.count("tableMoveHome"), 2);
    QCOMPARE(sdk.options["K7THoldPosition"], "no");
    QCOMPARE(sdk.count("tableStoreWhiteBase"), 0);

    // The next tick tries again; one failed move followed by one that succeeds stores the white base.
    sdk.homeResults = {1};
    // With one failure scripted, the first try fails and the second succeeds: four moves in total,
    // the white base stored and no new box, all without a new press.
    tick();
    QCOMPARE(boxes->size(), 1);
    QCOMPARE(sdk.count("tableMoveHome"), 4);
    QCOMPARE(sdk.stored.size(), size_t{1});
    QCOMPARE(dialog->currentState(), 60);
}

void TraxWhitebaseDialogTest::failedStoreEndsOnTheResultPage()
{
    ScriptedSdk& sdk = scriptedSdk();
    // A failed store ends on the result page with the failure text, not in a box.
    sdk.storeResult = 1;
    reach(41);
    sdk.tableStatus = 0;
    sdk.press();
    tick();
    QCOMPARE(dialog->currentState(), 60);
    QCOMPARE(dialog->textLabelMsg->text(), QStringLiteral("White transfer FAILED.\nYour Trax is NOT ready."));
    QCOMPARE(dialog->buttonCancel->text(), QStringLiteral("OK"));
    QVERIFY(dialog->progressBar->isHidden());
    QVERIFY(boxes->isEmpty());
}

void TraxWhitebaseDialogTest::cancelStopsWithoutInstrumentCalls()
{
    reach(31);
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    // Cancel must close the dialog as rejected and make no further SDK call.
    const size_t calls = scriptedSdk().calls.size();
    QTest::mouseClick(dialog->buttonCancel, Qt::LeftButton);
    QVERIFY(!dialog->isVisible());
    QCOMPARE(dialog->result(), int(QDialog::Rejected));
    QCOMPARE(scriptedSdk().calls.size(), calls);
}

// Marks every text of the wizard's context, as a translation would change it.
class MarkingTranslator : public QTranslator
{
public:
    // Reports non-empty so that Qt consults this translator.
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* sourceText, const char* = nullptr,
                      int = -1) const override
    {
        // Other contexts get an empty string, which Qt takes as no translation, so only the
        // wizard's own texts get marked.
        if (QByteArray(context) != "k7Aid_TraxWhitebaseDialog")
            return {};
        return QStringLiteral("<") + QString::fromUtf8(sourceText) + QStringLiteral(">");
    }
};

void TraxWhitebaseDialogTest::textsAreTranslatedInTheDialogsContext()
{
    MarkingTranslator translator;
    QCoreApplication::installTranslator(&translator);
    QCoreApplication::processEvents(); // the language change reaches the open window
    QCOMPARE(dialog->windowTitle(), QStringLiteral("<Trax White Transfer>"));
    QCOMPARE(dialog->buttonCancel->text(), QStringLiteral("<Cancel>"));

    reach(41);
    // The prompt is made of two translated pieces joined by a newline, and the serial number is
    // filled into %1 after translation.
    QCOMPARE(dialog->textLabelMsg->text(),
             QStringLiteral("<Disconnect the Vistra Pro with serial number %1 and connect it to the Trax.>\n"
                            "<Press the Vistra button when ready.>")
                 .arg(QStringLiteral("100234")));
    // The translator lives on the stack and is removed before it goes out of scope.
    QCoreApplication::removeTranslator(&translator);
}

QTEST_MAIN(TraxWhitebaseDialogTest)
#include "k7Aid_TraxWhitebaseDialogTest.moc"
