// The emergency restore on the bench, opened from the Service menu: what reaches the instrument's
// memory, what the bench's USB side saw, and what the user is told.

#include "ModalAnswerer.h"
#include "ProgramFolder.h"
#include "ProgramSettings.h"
#include "ScriptedSuite.h"
#include "k7Aid_RestoreDialog.h"

#include "DeviceDriver/k7/LowLevel/TarnelEEPROM.h"
#include "DeviceDriver/k7/LowLevel/TarnelFunctionality.h"

#include "bench/bench.h"
#include "bench/usb.h"

#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <span>

using namespace vistra::bench;

namespace
{

// The serial both typed into the dialog and stored in the backup, so they match.
constexpr std::int32_t proSerial = 1041233;

// A backup of the Pro's memory that differs from what the instrument holds now: the usage logs are
// filled with a pattern.
std::vector<std::uint8_t> backupImage(std::int32_t serial)
{
    // Starts from the bench's default image for that serial and overwrites the first 4096 bytes
    // with i × 13 + 5 truncated to a byte. For example, i = 20 gives 265, stored as 9.
    std::vector<std::uint8_t> image = usb::defaultEepromImage(serial);
    for (std::size_t i = 0; i < 4096; ++i)
        image[i] = static_cast<std::uint8_t>(i * 13 + 5);
    return image;
}

// The outcome of one restore. When the restore dialog misbehaves, restore() fills only boxes, with
// a marker text.
struct Attempt
{
    QStringList boxes;
    QList<int> icons;
    std::vector<std::string> logLines; // the bench's call log of the attempt
};

} // namespace

class RestoreDialogBenchTest : public QObject
{
    Q_OBJECT

private:
    ProgramFolder folder;
    QTemporaryDir files;
    QString callLog;

    void attach(const std::vector<InstrumentConfig>& instruments, const std::vector<UsbFault>& usbFaults = {})
    {
        // Each call replaces the whole bench setup, instruments and faults included.
        BenchConfig bench;
        // Short waits, still long enough for the USB back end's threads and transfers.
        bench.windows.timeScale = 0.05;
        bench.instruments = instruments;
        bench.usbFaults = usbFaults;
        configure(bench);
    }

    // Always overwrites the same backup.bin. When the file cannot be opened the path is empty, and
    // the queued empty name cancels the file dialog.
    QString writeBackup(const std::vector<std::uint8_t>& image)
    {
        const QString path = files.filePath(QStringLiteral("backup.bin"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return QString();
        file.write(reinterpret_cast<const char*>(image.data()), static_cast<qint64>(image.size()));
        return path;
    }

    std::vector<std::string> readLog() const
    {
        std::vector<std::string> lines;
        // A missing log, meaning nothing was logged, gives an empty list, and blank lines are
        // dropped.
        QFile file(callLog);
        if (file.open(QIODevice::ReadOnly))
            for (const QByteArray& line : file.readAll().split('\n'))
                if (!line.isEmpty())
                    lines.push_back(line.toStdString());
        return lines;
    }

    // Service > Emergency Restore, the serial number typed, Restore pressed, the file chosen.
    Attempt restore(k7Aid_MainDialog& window, const QString& typed, const QString& file)
    {
        // Removed first, so only this attempt's lines are read back.
        QFile::remove(callLog);
        window.emergencyRestoreAction->trigger();
        auto* dialog = window.findChild<k7Aid_RestoreDialog*>();
        // The restore dialog must be a shown, modal child of the window. Otherwise the attempt
        // returns a marker box that no comparison accepts.
        if (dialog == nullptr || !dialog->isVisible() || !dialog->isModal())
            return {{QStringLiteral("(no modal restore window)")}, {}, {}};
        dialog->lineEditSerialNumber->setText(typed);
        // Created after the dialog opened, and it lives through the click. No button is queued, so
        // every box is recorded and closed through its Escape button.
        ModalAnswerer answerer;
        answerer.chooseFile(file);
        // Returns only once the restore has finished, since the file dialog and the result boxes
        // run their loops inside the click.
        QTest::mouseClick(dialog->buttonRestore, Qt::LeftButton);
        // A finished attempt must close the restore window.
        if (dialog->isVisible())
            return {{QStringLiteral("(the restore window stayed open)")}, {}, {}};
        return {answerer.boxes, answerer.icons, readLog()};
    }

    static int countStartingWith(const std::vector<std::string>& lines, const std::string& start)
    {
        // Counts lines by prefix, for example all control transfers with one request.
        return static_cast<int>(std::count_if(
            lines.begin(), lines.end(), [&](const std::string& line) { return line.starts_with(start); }));
    }

private slots:
    void initTestCase()
    {
        // Set once, before any bench is configured, so every attempt logs to the same file.
        callLog = files.filePath(QStringLiteral("calls.log"));
        qputenv("VISTRA_BENCH_LOG", callLog.toLocal8Bit());
    }
    // Starts each test with empty program settings.
    void init() { ProgramSettings().clear(); }
    // Tears the bench down, so no instrument or fault leaks into the next test.
    void cleanup() { reset(); }

    void theInstrumentsMemoryBecomesTheBackup()
    {
        attach({InstrumentConfig{}});
        const std::vector<std::uint8_t> image = backupImage(proSerial);
        // Confirms the image really differs first, so the comparison after the restore proves
        // something was written.
        QVERIFY(usb::eeprom(0) != image);
        k7Aid_MainDialog window;

        const Attempt attempt = restore(window, QStringLiteral("1041233"), writeBackup(image));

        QCOMPARE(attempt.boxes, QStringList{QStringLiteral("Success | Restore was successful | OK")});
        QVERIFY(usb::eeprom(0) == image);
        // The SDK lets go, the instrument is reset, then 32 chunks of 256 bytes at ascending addresses,
        // each followed by its two markers. The listener thread's interrupt reads go at their own pace:
        // how many it made before the instrument was closed is its own affair, but each is its one-byte
        // read, and none is left pending.
        const std::string listenerRead = "usb 0 interrupt in 0x84 ";
        // Every interrupt line must be a one-byte listener read, whatever their number.
        for (const std::string& line : attempt.logLines)
            if (line.starts_with("usb 0 interrupt "))
                QVERIFY2(line.starts_with(listenerRead + "1 = "), line.c_str());
        // Nothing may be left in flight once the instrument is closed.
        QCOMPARE(usb::state(0)->pendingTransfers, std::size_t{0});
        // In all, 2 + 32 × 4 = 130 lines, carrying 32 × 256 = 8192 bytes.
        std::vector<std::string> expected{R"(sdk setOption("Reset", "All") = 0)",
                                          "usb 0 control 40 CA 00 00 00 00 01 00 out 1 1F = ok 1"};
        for (int chunk = 0; chunk < 32; ++chunk)
        {
            char control[96];
            // The chunk number goes into the control line as two hex digits; for example, chunk 26
            // gives "1A".
            std::snprintf(control, sizeof control,
                          "usb 0 control 40 C3 00 00 00 00 08 00 out 8 00 00 %02X 00 01 00 00 00 = ok 8",
                          chunk);
            expected.emplace_back(control);
            expected.emplace_back("usb 0 bulk out 0x03 256 (the chunk) = ok 256");
            expected.emplace_back("usb 0 bulk out 0x03 1 00 = ok 1");
            expected.emplace_back("usb 0 bulk out 0x03 1 00 = ok 1");
        }
        std::vector<std::string> seen;
        // Listener reads are left out because their count varies from run to run. The chunk's data
        // is replaced by a placeholder, keeping only the result after " = ".
        for (const std::string& line : attempt.logLines)
        {
            if (line.starts_with(listenerRead))
                continue;
            // The chunk's own bytes are compared in the instrument's memory.
            seen.push_back(line.starts_with("usb 0 bulk out 0x03 256 ")
                               ? "usb 0 bulk out 0x03 256 (the chunk)" + line.substr(line.find(" = "))
                               : line);
        }
        QCOMPARE(seen, expected);
        // Every device opened for the restore has been closed.
        QCOMPARE(usb::state(0)->openDevices, std::size_t{0});
    }

    void aFailureOnTheSixthChunkSaysRestoreFailed()
    {
        // Judging by the counts checked below, the sixth control transfer with this request stalls
        // once. Six such lines are logged and only the first five chunks reach memory.
        UsbFault stall;
        stall.kind = UsbFault::Kind::Stall;
        stall.request = 0xC3;
        stall.from = 6;
        stall.once = true;
        attach({InstrumentConfig{}}, {stall});
        const std::vector<std::uint8_t> before = usb::eeprom(0);
        const std::vector<std::uint8_t> image = backupImage(proSerial);
        k7Aid_MainDialog window;

        const Attempt attempt = restore(window, QStringLiteral("1041233"), writeBackup(image));

        QCOMPARE(attempt.boxes, QStringList{QStringLiteral("Error | Restore failed | OK")});
        QCOMPARE(attempt.icons, QList<int>{QMessageBox::Critical});
        const std::vector<std::uint8_t> after = usb::eeprom(0);
        // The first 5 × 256 = 1280 bytes hold the backup, and the rest is still the old memory.
        QVERIFY(std::equal(after.begin(), after.begin() + 5 * 256, image.begin()));
        QVERIFY(std::equal(after.begin() + 5 * 256, after.end(), before.begin() + 5 * 256));
        QCOMPARE(countStartingWith(attempt.logLines, "usb 0 control 40 C3 "), 6);
        QCOMPARE(usb::state(0)->openDevices, std::size_t{0});
        QCOMPARE(usb::state(0)->pendingTransfers, std::size_t{0});
    }

    void withoutAnInstrumentTheRestoreFails()
    {
        // With no instrument attached, the restore fails without a single USB line.
        attach({});
        k7Aid_MainDialog window;
        const Attempt attempt =
            restore(window, QStringLiteral("1041233"), writeBackup(backupImage(proSerial)));
        QCOMPARE(attempt.boxes, QStringList{QStringLiteral("Error | Restore failed | OK")});
        QCOMPARE(countStartingWith(attempt.logLines, "usb "), 0);
    }

    void twoInstrumentsAreRefused()
    {
        InstrumentConfig second;
        second.serialNumber = "1041234";
        // A second instrument with its own serial makes the restore refuse before any USB traffic,
        // leaving both memories unchanged.
        attach({InstrumentConfig{}, second});
        const std::vector<std::uint8_t> first = usb::eeprom(0);
        const std::vector<std::uint8_t> other = usb::eeprom(1);
        k7Aid_MainDialog window;

        const Attempt attempt =
            restore(window, QStringLiteral("1041233"), writeBackup(backupImage(proSerial)));

        QCOMPARE(attempt.boxes.size(), 1);
        // Only the start of the message is fixed here.
        QVERIFY2(attempt.boxes[0].startsWith(QStringLiteral("Error | More than one Vistra is connected")),
                 qPrintable(attempt.boxes[0]));
        QCOMPARE(attempt.icons, QList<int>{QMessageBox::Critical});
        QVERIFY(usb::eeprom(0) == first);
        QVERIFY(usb::eeprom(1) == other);
        QCOMPARE(countStartingWith(attempt.logLines, "usb "), 0);
    }

    void aWrongSerialTouchesNothing()
    {
        attach({InstrumentConfig{}});
        const std::vector<std::uint8_t> before = usb::eeprom(0);
        k7Aid_MainDialog window;
        const Attempt attempt =
            restore(window, QStringLiteral("1041234"), writeBackup(backupImage(proSerial)));
        // The serial is checked before anything else: the log is empty, with not even the SDK
        // reset line.
        QCOMPARE(attempt.boxes, QStringList{QStringLiteral("Fail | Serial numbers do not match | OK")});
        QCOMPARE(attempt.logLines, std::vector<std::string>{});
        QVERIFY(usb::eeprom(0) == before);
    }

    void theTypedSerialStaysForTheNextTime()
    {
        attach({InstrumentConfig{}});
        k7Aid_MainDialog window;
        window.emergencyRestoreAction->trigger();
        auto* dialog = window.findChild<k7Aid_RestoreDialog*>();
        QVERIFY(dialog != nullptr);
        dialog->lineEditSerialNumber->setText(QStringLiteral("1041233"));
        // Cancel only hides the dialog, so its typed text survives.
        QTest::mouseClick(dialog->buttonCancel, Qt::LeftButton);
        QVERIFY(!dialog->isVisible());

        window.emergencyRestoreAction->trigger();
        // The action reuses the same dialog instead of making a second one.
        QCOMPARE(window.findChildren<k7Aid_RestoreDialog*>().size(), 1);
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->lineEditSerialNumber->text(), QStringLiteral("1041233"));
        // Closed explicitly so the window is left without a visible dialog.
        dialog->close();
    }

    // The restore finds the serial number through the backup's allocation table by itself; the memory
    // model must read the same number from the same image (the restore keeps its low 24 bits).
    void theRestoreAndTheMemoryModelReadOneSerial()
    {
        using namespace Vandrel::DeviceDriver::k7::LowLevel;
        // Three serials: the Pro's, one using all 31 positive bits, and zero. For example,
        // 0x7ABCDEF1 keeps 0xBCDEF1 in its low 24 bits.
        for (const std::int32_t serial : {proSerial, 0x7ABCDEF1, 0})
        {
            attach({InstrumentConfig{}});
            const std::vector<std::uint8_t> image = backupImage(serial);
            // The instrument's memory is replaced with the backup, so the model reads the same
            // bytes the restore parses.
            QVERIFY(usb::setEeprom(0, image));
            std::int32_t modelSerial = -1;
            {
                // The model is scoped so it is destroyed before the restore dialog is used.
                TarnelEEPROM model(Vandrel::Utilities::Tools::SmartPointer<TarnelFunctionality>(
                    new TarnelFunctionality(nullptr, 0)));
                modelSerial = model.GetProperty(1211).AsLong();
            }
            QCOMPARE(modelSerial, serial);

            k7Aid_RestoreDialog dialog;
            // The span needs exactly 8192 bytes, so the image must be at least that long.
            const auto found =
                dialog.serialFromImage(std::span<const std::uint8_t, 8192>(image.data(), 8192));
            QVERIFY(found.has_value());
            QCOMPARE(*found, static_cast<std::uint32_t>(modelSerial) & 0xFFFFFFu);
            // Each serial attaches a new bench, so it is torn down before the next one.
            reset();
        }
    }
};

QTEST_MAIN(RestoreDialogBenchTest)
#include "k7Aid_RestoreDialogBenchTest.moc"
