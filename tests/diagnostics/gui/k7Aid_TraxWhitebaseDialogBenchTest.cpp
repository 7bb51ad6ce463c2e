// The white-base transfer wizard on the bench: the SDK library over simulated instruments, with the
// user's hands moving and swapping the spectrophotometer as the wizard asks.

#include "BoxAnswerer.h"
#include "VistraTrax.h"
#include "k7Aid_TraxWhitebaseDialog.h"

#include "bench/bench.h"
#include "bench/sdk.h"

#include <QLabel>
#include <QtTest>

#include <chrono>
#include <thread>

using namespace vistra::bench;

namespace
{
const QString differentVistra =
    QStringLiteral("The connected Vistra Pro does not have serial number 1041877.");

// A white base that is not flat, so a stored copy is told apart from any default.
Spectrum tableWhiteBase()
{
    Spectrum spectrum{};
    for (std::size_t band = 0; band < spectrum.size(); ++band)
        spectrum[band] = 0.86 + 0.002 * static_cast<double>(band);
    return spectrum;
}

HandlingStep atPress(unsigned press, Mounting mounting)
{
    HandlingStep step;
    step.beforePress = press;
    step.mounting = mounting;
    return step;
}

HandlingStep swapAtPress(unsigned press, const std::string& serialNumber)
{
    HandlingStep step;
    step.beforePress = press;
    step.serialNumber = serialNumber;
    return step;
}
} // namespace

class TraxWhitebaseDialogBenchTest : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void storesTheWhiteBaseTheInstrumentMeasured();
    void otherInstrumentBeforeTheWhiteBaseStartsAgain();
    void otherInstrumentOnTheTableKeepsWaiting();
    void colorimeterIsNotTakenForASpectrophotometer();
    void monitorIsRefusedEveryTick();
    void failedStoreEndsOnTheResultPage();

private:
    // A spectrophotometer plugged into the computer, with its table; the user presses the button a
    // moment after being asked.
    static InstrumentConfig trax(std::vector<HandlingStep> handling);
    void start(const std::vector<InstrumentConfig>& instruments, std::vector<CallFault> faults = {});
    // Ticks until the wizard is at state; false when it does not get there in a generous number of ticks.
    bool tickUntil(int state);
    std::optional<Spectrum> storedWhiteBase() const { return sdk::instrumentState(0)->storedWhiteBase; }

    std::unique_ptr<BoxAnswerer> answerer;
    std::unique_ptr<k7Aid_TraxWhitebaseDialog> dialog;
};

InstrumentConfig TraxWhitebaseDialogBenchTest::trax(std::vector<HandlingStep> handling)
{
    auto instrument = InstrumentConfig::forKind(InstrumentKind::Trax);
    instrument.mounting = Mounting::Direct;
    instrument.buttonPressAfter = 1000; // 1 ms at the test's time scale
    instrument.table->whiteBase = tableWhiteBase();
    instrument.handling = std::move(handling);
    return instrument;
}

void TraxWhitebaseDialogBenchTest::start(const std::vector<InstrumentConfig>& instruments,
                                         std::vector<CallFault> faults)
{
    BenchConfig config;
    config.windows.timeScale = 0.001;
    config.instruments = instruments;
    config.faults = std::move(faults);
    configure(config);
    // The last test run was of a colorimeter.
    setOption("DeviceType", "VistraDisplay");
    answerer = std::make_unique<BoxAnswerer>();
    dialog = std::make_unique<k7Aid_TraxWhitebaseDialog>();
}

void TraxWhitebaseDialogBenchTest::cleanup()
{
    dialog.reset();
    answerer.reset();
    reset();
}

bool TraxWhitebaseDialogBenchTest::tickUntil(int state)
{
    // Bench time runs a thousand times faster than the clock; allow for a loaded machine.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (dialog->currentState() != state && std::chrono::steady_clock::now() < deadline)
    {
        dialog->slotTimer();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (dialog->currentState() != state)
        qWarning("the wizard stopped at state %d, not %d", dialog->currentState(), state);
    return dialog->currentState() == state;
}

void TraxWhitebaseDialogBenchTest::storesTheWhiteBaseTheInstrumentMeasured()
{
    // Still on the table when the wizard starts; the user takes it off after a while and puts it back
    // on the table before the third press.
    HandlingStep takenOff;
    takenOff.after = 500000; // half a second of the clock: the first ticks come well before
    takenOff.mounting = Mounting::Direct;
    InstrumentConfig onTable = trax({takenOff, atPress(3, Mounting::OnTable)});
    onTable.mounting = Mounting::OnTable;
    start({onTable});

    dialog->slotTimer();
    QCOMPARE(dialog->currentState(), 11);
    dialog->slotTimer();
    QCOMPARE(dialog->currentState(), 11);
    QVERIFY(dialog->textLabelMsg->text().startsWith("Connect the Vistra Pro directly"));

    QVERIFY(tickUntil(21));
    QVERIFY(tickUntil(31));
    QVERIFY(tickUntil(41));
    QVERIFY(!storedWhiteBase());
    QVERIFY(tickUntil(60));
    QCOMPARE(dialog->textLabelMsg->text(), QStringLiteral("White transfer successful.\nYour Trax is ready."));
    QVERIFY(answerer->boxes.isEmpty());

    const std::optional<Spectrum> stored = storedWhiteBase();
    QVERIFY(stored);
    for (std::size_t band = 0; band < stored->size(); ++band)
        QCOMPARE(static_cast<float>((*stored)[band]), static_cast<float>(tableWhiteBase()[band]));
    QCOMPARE(QString::fromLatin1(getOption("DeviceType")), QStringLiteral("Vistra"));
}

void TraxWhitebaseDialogBenchTest::otherInstrumentBeforeTheWhiteBaseStartsAgain()
{
    start({trax({swapAtPress(2, "1041299"), atPress(5, Mounting::OnTable)})});
    QVERIFY(tickUntil(31));
    QVERIFY(tickUntil(21));
    QCOMPARE(answerer->boxes.size(), 1);
    QCOMPARE(answerer->boxes.front().caption, QStringLiteral("Different Vistra"));
    QCOMPARE(answerer->boxes.front().text, differentVistra);

    // The wizard goes on with the instrument now connected.
    QVERIFY(tickUntil(41));
    QVERIFY(dialog->textLabelMsg->text().contains("serial number 1041299"));
    QVERIFY(tickUntil(60));
    QVERIFY(storedWhiteBase());
    QCOMPARE(answerer->boxes.size(), 1);
}

void TraxWhitebaseDialogBenchTest::otherInstrumentOnTheTableKeepsWaiting()
{
    HandlingStep otherOnTable = swapAtPress(3, "1041299");
    otherOnTable.mounting = Mounting::OnTable;
    start({trax({otherOnTable, swapAtPress(5, "1041877")})});
    QVERIFY(tickUntil(41));
    while (answerer->boxes.size() < 2)
    {
        dialog->slotTimer();
        QCOMPARE(dialog->currentState(), 41);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    for (const auto& box : answerer->boxes)
        QCOMPARE(box.text, differentVistra);
    QVERIFY(!storedWhiteBase());

    // The right instrument again: the transfer completes.
    QVERIFY(tickUntil(60));
    QVERIFY(storedWhiteBase());
}

void TraxWhitebaseDialogBenchTest::colorimeterIsNotTakenForASpectrophotometer()
{
    start({InstrumentConfig::forKind(InstrumentKind::Display)});
    for (int tick = 0; tick < 3; ++tick)
    {
        dialog->slotTimer();
        QCOMPARE(dialog->currentState(), 11);
    }
    QVERIFY(answerer->boxes.isEmpty());
}

void TraxWhitebaseDialogBenchTest::monitorIsRefusedEveryTick()
{
    start({InstrumentConfig::forKind(InstrumentKind::Monitor)});
    for (int tick = 1; tick <= 3; ++tick)
    {
        dialog->slotTimer();
        QCOMPARE(dialog->currentState(), 11);
        QCOMPARE(answerer->boxes.size(), tick);
        QCOMPARE(answerer->boxes.back().caption, QStringLiteral("No Vistra Pro connected"));
    }
}

void TraxWhitebaseDialogBenchTest::failedStoreEndsOnTheResultPage()
{
    auto instrument = trax({});
    instrument.mounting = Mounting::WhenAsked;
    start({instrument}, {{"tableStoreWhiteBase", 1, 1}});
    QVERIFY(tickUntil(60));
    QCOMPARE(dialog->textLabelMsg->text(), QStringLiteral("White transfer FAILED.\nYour Trax is NOT ready."));
    QVERIFY(!storedWhiteBase());
    QVERIFY(answerer->boxes.isEmpty());
}

QTEST_MAIN(TraxWhitebaseDialogBenchTest)
#include "k7Aid_TraxWhitebaseDialogBenchTest.moc"
