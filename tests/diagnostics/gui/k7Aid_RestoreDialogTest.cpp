// The emergency restore over a scripted instrument facade: where the serial number is found in a
// backup image, which file and serial number lead to a write, and what the user is told.

#include "k7Aid_RestoreDialog.h"
#include "ModalAnswerer.h"
#include "ProgramFolder.h"
#include "RestoreImage.h"
#include "fake_tarnel.h"

#include <QBuffer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{

using Image = std::array<std::uint8_t, eepromImageSize>;

// A backup image of version 1 with a serial number record at recordOffset pointing to address, and
// the serial number's big-endian word stored there.
Image imageWithSerial(std::size_t recordOffset, std::uint32_t address, std::uint32_t storedWord)
{
    // Every byte starts as a filler that depends on its index, so a reader looking at the wrong
    // place gets a value that differs from the stored word.
    Image image{};
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<std::uint8_t>(i * 7 + 3);
    // Bytes 4096 and 4097 hold the table version as a big-endian pair set to 1. The "table version
    // 0" and "table version 2" rows change only byte 4097 and expect no serial number, so only
    // version 1 is accepted.
    image[4096] = 0;
    image[4097] = 1;
    // Records that are not the serial number's.
    for (std::size_t offset = 4100; offset < recordOffset; offset += 6)
    {
        // The records are 6 bytes each from 4100: a two-byte id and then a four-byte address.
        // Records before the serial number's get the id 04 BA, and their address bytes keep the
        // filler.
        image[offset] = 0x04;
        image[offset + 1] = 0xBA;
    }
    // The id 04 BB marks the serial number's record. Its address follows big-endian, so 6000
    // (0x1770) is stored as 00 00 17 70 at recordOffset + 2.
    image[recordOffset] = 0x04;
    image[recordOffset + 1] = 0xBB;
    for (int byte = 0; byte < 4; ++byte)
    {
        image[recordOffset + 2 + byte] = static_cast<std::uint8_t>(address >> (24 - 8 * byte));
        // A word at address 8189 would reach byte 8192, past the 8192-byte image. Its tail is not
        // written, and the "address 8189" row expects no serial number. Address 8188 fills bytes
        // 8188 to 8191 exactly.
        if (address + byte < image.size())
            image[address + byte] = static_cast<std::uint8_t>(storedWord >> (24 - 8 * byte));
    }
    return image;
}

QByteArray bytesOf(const Image& image)
{
    // Copies the image's bytes, so the rows own their data after the helper's array is gone.
    return QByteArray(reinterpret_cast<const char*>(image.data()), static_cast<qsizetype>(image.size()));
}

// The SDK calls in the bench's call log.
int sdkCallCount(const QString& log)
{
    QFile file(log);
    // A missing log counts as zero calls. init removes the log, so a test in which the bench
    // logged nothing finds no file.
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    int calls = 0;
    for (const QByteArray& line : file.readAll().split('\n'))
        calls += line.startsWith("sdk ") ? 1 : 0;
    return calls;
}

// A device that promises more bytes than it delivers, as a file cut short while it is read.
class ShortDevice : public QBuffer
{
public:
    explicit ShortDevice(const QByteArray& data) { setData(data); }
    // Reports a full image size whatever the buffer holds. With 8000 bytes the data ends early,
    // and with image plus "more" (8196 bytes) data is left after the reported size.
    qint64 size() const override { return static_cast<qint64>(eepromImageSize); }
};

// These are the expected entries of the answerer's box list: caption, text and button.
const QString serialMismatch = QStringLiteral("Fail | Serial numbers do not match | OK");
const QString success = QStringLiteral("Success | Restore was successful | OK");

} // namespace

class RestoreDialogTest : public QObject
{
    Q_OBJECT

private:
    ProgramFolder folder;
    // Holds the backup files, the socket and the call log for the whole run. Paths written into
    // data rows therefore stay valid when the test functions use them.
    QTemporaryDir files;
    QString callLog;

    QString writeFile(const QString& name, const QByteArray& content)
    {
        const QString path = files.filePath(name);
        QFile file(path);
        // An open or write failure yields an empty path. restore then cancels the file dialog, so
        // the test sees no box rather than a wrong file.
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            return QString();
        return path;
    }

    // Types the serial number, presses Restore and picks the file (or cancels the file dialog when it
    // is empty). Returns the boxes the user saw.
    QStringList restore(const QString& typed, const QString& file)
    {
        // Each call builds a fresh dialog, so nothing carries over between rows.
        k7Aid_RestoreDialog dialog;
        dialog.show();
        dialog.lineEditSerialNumber->setText(typed);
        // The answerer is armed before the click because the click opens modal dialogs: first the
        // file dialog, then the message boxes.
        ModalAnswerer answerer;
        answerer.chooseFile(file);
        QTest::mouseClick(dialog.buttonRestore, Qt::LeftButton);
        // The dialog is expected to close on every outcome, even a cancelled file choice. A marker
        // entry makes the comparison fail visibly instead.
        if (dialog.isVisible())
            return {QStringLiteral("(the dialog stayed open)")};
        return answerer.boxes;
    }

private slots:
    void initTestCase()
    {
        // The environment variable is set before any dialog exists, so the bench writes its call
        // log into the temporary directory that sdkCallCount reads.
        callLog = files.filePath(QStringLiteral("calls.log"));
        qputenv("VISTRA_BENCH_LOG", callLog.toLocal8Bit());
    }
    void init()
    {
        // Clearing the fake and the log before each test lets every test count only its own calls.
        fake_tarnel::reset();
        QFile::remove(callLog);
    }

    void serialFromImage_data()
    {
        QTest::addColumn<QByteArray>("image");
        QTest::addColumn<qint64>("serial"); // -1: not found

        QTest::newRow("first record") << bytesOf(imageWithSerial(4100, 6000, 1041233)) << qint64(1041233);
        QTest::newRow("after other records") << bytesOf(imageWithSerial(4160, 5000, 77)) << qint64(77);
        // A record at 8186 ends at byte 8191, the last whole 6-byte record in the image.
        QTest::newRow("last record at 8186") << bytesOf(imageWithSerial(8186, 6000, 5)) << qint64(5);
        QTest::newRow("address 8188") << bytesOf(imageWithSerial(4100, 8188, 0x00ABCDEF)) << qint64(0xABCDEF);
        QTest::newRow("address 8189") << bytesOf(imageWithSerial(4100, 8189, 0x00ABCDEF)) << qint64(-1);
        // Only the low 24 bits count: 0x010FE051 gives 0x0FE051, which is 1040465.
        QTest::newRow("low 24 bits of the serial")
            << bytesOf(imageWithSerial(4100, 6000, 0x010FE051)) << qint64(0x0FE051);
        Image highAddress = imageWithSerial(4100, 6000, 42);
        // The record at 4100 has its address in bytes 4102 to 4105, so this sets the top byte of
        // 6000 to FF, giving FF 00 17 70.
        highAddress[4102] = 0xFF; // the address's top byte is not read
        QTest::newRow("low 24 bits of the address") << bytesOf(highAddress) << qint64(42);
        // A second serial number record, at 4106, points to 7000.
        Image twoRecords = imageWithSerial(4100, 6000, 11);
        // The address 00 00 1B 58 is 7000. Bytes 7001 to 7003 give a low 24-bit value of 22, and
        // the expected 11 shows the scan stops at the first serial record.
        const std::uint8_t secondRecord[] = {0x04, 0xBB, 0x00, 0x00, 0x1B, 0x58};
        std::copy(std::begin(secondRecord), std::end(secondRecord), twoRecords.begin() + 4106);
        twoRecords[7001] = 0;
        twoRecords[7002] = 0;
        twoRecords[7003] = 22;
        QTest::newRow("first matching record wins") << bytesOf(twoRecords) << qint64(11);
        Image version0 = imageWithSerial(4100, 6000, 9);
        version0[4097] = 0;
        QTest::newRow("table version 0") << bytesOf(version0) << qint64(-1);
        Image version2 = imageWithSerial(4100, 6000, 9);
        version2[4097] = 2;
        QTest::newRow("table version 2") << bytesOf(version2) << qint64(-1);
        Image noRecord = imageWithSerial(4100, 6000, 9);
        noRecord[4101] = 0xBC;
        QTest::newRow("no serial record") << bytesOf(noRecord) << qint64(-1);
        Image misaligned = imageWithSerial(4100, 6000, 9);
        // This removes the id at 4100 and writes 04 BB at 4103. That position is inside the
        // address field, not on a 6-byte record boundary, so the scan must not see it.
        misaligned[4100] = 0x00;
        misaligned[4103] = 0x04;
        misaligned[4104] = 0xBB;
        QTest::newRow("id between records") << bytesOf(misaligned) << qint64(-1);
    }

    void serialFromImage()
    {
        QFETCH(QByteArray, image);
        QFETCH(qint64, serial);
        k7Aid_RestoreDialog dialog;
        const std::optional<std::uint32_t> found =
            dialog.serialFromImage(std::span<const std::uint8_t, eepromImageSize>(
                reinterpret_cast<const std::uint8_t*>(image.constData()), eepromImageSize));
        // A serial of -1 in the row must mean no value, and any other serial must be found.
        QCOMPARE(found.has_value(), serial >= 0);
        if (found)
            QCOMPARE(qint64(*found), serial);
    }

    void theTypedSerialDecides_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<quint32>("stored");
        QTest::addColumn<bool>("writes");
        QTest::newRow("equal") << "1041233" << 1041233u << true;
        QTest::newRow("other number") << "1041234" << 1041233u << false;
        // A number with a stray letter does not match the stored 1041233.
        QTest::newRow("not a number") << "10412x3" << 1041233u << false;
        // These two rows and the one above show that text which is not a number counts as a match
        // only when the stored serial is 0.
        QTest::newRow("nothing typed, serial 0") << "" << 0u << true;
        QTest::newRow("letters, serial 0") << "abc" << 0u << true;
        QTest::newRow("low 24 bits typed") << "1040465" << 0x010FE051u << true;
        // 17817681 is the whole word 0x010FE051. It is refused because only the low 24 bits,
        // 1040465, are compared.
        QTest::newRow("whole word typed") << "17817681" << 0x010FE051u << false;
    }

    void theTypedSerialDecides()
    {
        QFETCH(QString, typed);
        QFETCH(quint32, stored);
        QFETCH(bool, writes);
        const QByteArray image = bytesOf(imageWithSerial(4100, 6000, stored));

        const QStringList boxes = restore(typed, writeFile(QStringLiteral("backup.bin"), image));

        QCOMPARE(boxes, QStringList{writes ? success : serialMismatch});
        if (writes)
        {
            // A write opens instrument 0, writes all 8192 bytes from address 0 and closes, in that
            // order.
            QCOMPARE(fake_tarnel::calls(),
                     (std::vector<std::string>{"open(0)", "WriteEEPROM(0, 8192)", "close"}));
            // The bytes written must be the file's bytes unchanged.
            QCOMPARE(QByteArray(reinterpret_cast<const char*>(fake_tarnel::written().data()),
                                static_cast<qsizetype>(fake_tarnel::written().size())),
                     image);
            // The SDK library let go of the instrument first.
            QCOMPARE(sdkCallCount(callLog), 1);
        }
        else
        {
            // On a mismatch neither the instrument nor the SDK library is touched.
            QCOMPARE(fake_tarnel::calls(), std::vector<std::string>{});
            QCOMPARE(sdkCallCount(callLog), 0);
        }
    }

    void aFileThatIsNotAWholeImageWritesNothing_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("boxes");
        const QByteArray image = bytesOf(imageWithSerial(4100, 6000, 1041233));
        const QString filesizeWrong = QStringLiteral("Error | Could not read file: Filesize is wrong | OK");
        // The sizes one byte short of 8192, one byte over and zero are all refused by the size
        // check before any write.
        QTest::newRow("8191 bytes") << writeFile(QStringLiteral("short.bin"), image.left(8191))
                                    << QStringList{filesizeWrong};
        QTest::newRow("8193 bytes") << writeFile(QStringLiteral("long.bin"), image + '\0')
                                    << QStringList{filesizeWrong};
        QTest::newRow("empty") << writeFile(QStringLiteral("empty.bin"), QByteArray())
                               << QStringList{filesizeWrong};

        // A socket in the file system exists but cannot be opened as a file.
        const QString socketPath = files.filePath(QStringLiteral("socket"));
        // Binding creates the socket's entry at socketPath. That entry stays after the handle is
        // closed, so the path exists but cannot be read as a file.
        const int socketHandle = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        qstrncpy(address.sun_path, QFile::encodeName(socketPath).constData(), sizeof address.sun_path);
        QVERIFY(::bind(socketHandle, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0);
        ::close(socketHandle);
        QTest::newRow("cannot be opened")
            << socketPath << QStringList{QStringLiteral("Error | Could not open file for reading | OK")};
        // The empty path cancels the file dialog; the dialog closes without any box.
        QTest::newRow("no file chosen") << QString() << QStringList{};
    }

    void aFileThatIsNotAWholeImageWritesNothing()
    {
        QFETCH(QString, file);
        QFETCH(QStringList, boxes);
        // The typed serial matches the image's, so only the file can stop the write.
        QCOMPARE(restore(QStringLiteral("1041233"), file), boxes);
        QCOMPARE(fake_tarnel::calls(), std::vector<std::string>{});
        QCOMPARE(sdkCallCount(callLog), 0);
    }

    void aFileCutShortWhileReadIsCorrupt()
    {
        const QByteArray image = bytesOf(imageWithSerial(4100, 6000, 1041233));
        // Starting from "old" shows that an incomplete read empties the output rather than leaving
        // stale data.
        QByteArray read = "old";

        ShortDevice cutShort(image.left(8000));
        QVERIFY(cutShort.open(QIODevice::ReadOnly));
        QCOMPARE(readRestoreImage(cutShort, read), RestoreImageRead::Incomplete);
        QCOMPARE(read, QByteArray());

        // One that grew since its size was read is not the file checked either.
        ShortDevice grown(image + "more");
        QVERIFY(grown.open(QIODevice::ReadOnly));
        QCOMPARE(readRestoreImage(grown, read), RestoreImageRead::Incomplete);
        QCOMPARE(read, QByteArray());

        // A plain buffer reports its true size of 8192, so the read completes and returns the
        // image unchanged.
        QBuffer whole;
        whole.setData(image);
        QVERIFY(whole.open(QIODevice::ReadOnly));
        QCOMPARE(readRestoreImage(whole, read), RestoreImageRead::Complete);
        QCOMPARE(read, image);
    }

    void aFailedWriteSaysRestoreFailed()
    {
        // Even when the write fails, the instrument is still closed afterwards.
        fake_tarnel::script().writeFails = true;
        const QString file =
            writeFile(QStringLiteral("backup.bin"), bytesOf(imageWithSerial(4100, 6000, 1041233)));
        QCOMPARE(restore(QStringLiteral("1041233"), file),
                 QStringList{QStringLiteral("Error | Restore failed | OK")});
        QCOMPARE(fake_tarnel::calls(),
                 (std::vector<std::string>{"open(0)", "WriteEEPROM(0, 8192)", "close"}));
    }

    void noInstrumentSaysRestoreFailed()
    {
        // When the open fails, no call is recorded and the user sees the same failure box as for a
        // failed write.
        fake_tarnel::script().openFailsFrom = 1;
        const QString file =
            writeFile(QStringLiteral("backup.bin"), bytesOf(imageWithSerial(4100, 6000, 1041233)));
        QCOMPARE(restore(QStringLiteral("1041233"), file),
                 QStringList{QStringLiteral("Error | Restore failed | OK")});
        QCOMPARE(fake_tarnel::calls(), std::vector<std::string>{});
    }

    void theWindowIsItsPicturesSize()
    {
        k7Aid_RestoreDialog dialog;
        dialog.show();
        // The window has a fixed size of 736 by 408.
        QCOMPARE(dialog.size(), QSize(736, 408));
        QCOMPARE(dialog.objectName(), QStringLiteral("k7Aid_RestoreDialog"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Restore"));
        QVERIFY(dialog.buttonRestore->isDefault());
        QCOMPARE(dialog.buttonRestore->text(), QStringLiteral("Restore"));
        QCOMPARE(dialog.buttonCancel->text(), QStringLiteral("Cancel"));
        // Cancel hides the dialog without any instrument call.
        QTest::mouseClick(dialog.buttonCancel, Qt::LeftButton);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(fake_tarnel::calls(), std::vector<std::string>{});
    }
};

QTEST_MAIN(RestoreDialogTest)
#include "k7Aid_RestoreDialogTest.moc"
