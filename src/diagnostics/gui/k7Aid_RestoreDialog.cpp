/*
 * Shows the restore dialog and writes a memory image from a backup file to the instrument. The
 * constructor lays out fixed-size widgets, languageChange fills in their texts, and polish, run on
 * the Polish event, adds the window picture. A click on Restore goes to onRestore, which runs
 * restoreFromChosenFile. That function asks for a file, reads the image, compares the typed serial
 * number with the one serialFromImage finds, refuses when several instruments answer, and writes.
 * Any exception is caught in onRestore, and the dialog closes after every outcome, including a
 * cancelled file dialog.
 */
#include "k7Aid_RestoreDialog.h"

#include "DeviceContext.h"
#include "MessageBoxes.h"
#include "Pictures.h"
#include "RestoreImage.h"

#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace
{
const QColor textBlue(0, 54, 136);
const QString windowPicture = QStringLiteral("RestoreWindow.png");

// The allocation table of a memory image: its version word, then records of an id and an address.
constexpr std::size_t tableVersionLowByte = 4097;
// Record k starts at 4100 + 6k. Bytes 0 and 1 hold the id, byte 2 is not read, and bytes 3 to 5
// hold the address.
constexpr std::size_t firstRecord = 4100;
constexpr std::size_t recordSize = 6;
// The serial number's record id, 1211.
constexpr std::uint8_t serialIdHigh = 0x04;
constexpr std::uint8_t serialIdLow = 0xBB;

void setTextColours(QWidget* widget, const QColor& text, const QColor& background)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Window, background);
    palette.setColor(QPalette::Base, background);
    widget->setPalette(palette);
}

QPushButton* makeButton(QWidget* parent, const char* name, const QRect& geometry)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(geometry);
    QPalette palette = button->palette();
    palette.setColor(QPalette::ButtonText, Qt::black);
    button->setPalette(palette);
    return button;
}

// The button shows the part of the window's picture that lies under it.
void showPictureBehind(QPushButton* button, const QPixmap& picture)
{
    QBrush brush(picture);
    // Shifting the brush by minus the button's position makes the button draw the window pixels it
    // covers. For example, the Restore button at (194, 332) shows the window pixel (194, 332) at
    // its top-left corner.
    brush.setTransform(QTransform::fromTranslate(-button->x(), -button->y()));
    QPalette palette = button->palette();
    palette.setBrush(QPalette::Window, brush);
    button->setPalette(palette);
    button->setAutoFillBackground(true);
}
} // namespace

k7Aid_RestoreDialog::k7Aid_RestoreDialog(QWidget* parent, const char* name, bool modal, Qt::WindowFlags flags)
    : QDialog(parent, flags)
{
    setObjectName(name != nullptr ? QString::fromLatin1(name) : QStringLiteral("k7Aid_RestoreDialog"));
    setModal(modal);
    setMinimumSize(736, 408);
    setMaximumSize(736, 408);

    textLabelSerialNumber = new QLabel(this);
    textLabelSerialNumber->setObjectName(QStringLiteral("textLabelSerialNumber"));
    textLabelSerialNumber->setGeometry(80, 246, 562, 17);
    // A filled white background keeps the window picture from showing through the label's text.
    setTextColours(textLabelSerialNumber, textBlue, Qt::white);
    textLabelSerialNumber->setAutoFillBackground(true);

    lineEditSerialNumber = new QLineEdit(this);
    lineEditSerialNumber->setObjectName(QStringLiteral("lineEditSerialNumber"));
    lineEditSerialNumber->setGeometry(80, 268, 218, 23);
    setTextColours(lineEditSerialNumber, textBlue, QColor(229, 229, 229));
    lineEditSerialNumber->setFrame(true);

    textLabelWarning = new QLabel(this);
    textLabelWarning->setObjectName(QStringLiteral("textLabelWarning"));
    textLabelWarning->setGeometry(158, 57, 484, 169);
    setTextColours(textLabelWarning, textBlue, Qt::white);
    textLabelWarning->setAutoFillBackground(true);
    textLabelWarning->setWordWrap(true);
    textLabelWarning->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    buttonCancel = makeButton(this, "buttonCancel", QRect(378, 332, 174, 32));
    buttonRestore = makeButton(this, "buttonRestore", QRect(194, 332, 174, 32));
    // Being the default button, Restore is triggered by Enter in the serial number field.
    buttonRestore->setDefault(true);

    languageChange();
    // Minimum and maximum size are both 736×408, so this resize stays at 736×408 whatever the size
    // hint is.
    resize(QSize(736, 408).expandedTo(minimumSizeHint()));

    connect(buttonRestore, &QPushButton::clicked, this, &k7Aid_RestoreDialog::onRestore);
    connect(buttonCancel, &QPushButton::clicked, this, &QWidget::close);
    setTabOrder(lineEditSerialNumber, buttonRestore);
    setTabOrder(buttonRestore, buttonCancel);
}

std::optional<std::uint32_t>
k7Aid_RestoreDialog::serialFromImage(std::span<const std::uint8_t, eepromImageSize> image)
{
    // Only this one byte of the version word is checked.
    if (image[tableVersionLowByte] != 1)
        return std::nullopt;
    for (std::size_t record = firstRecord; record < image.size(); record += recordSize)
    {
        if (image[record] != serialIdHigh || image[record + 1] != serialIdLow)
            continue;
        // The low 24 bits of the record's address; the serial number is the low 24 bits of the
        // big-endian word stored there.
        const std::size_t address = (std::size_t{image[record + 3]} << 16) +
                                    (std::size_t{image[record + 4]} << 8) + image[record + 5];
        // The serial number uses the bytes at address+1 to address+3, so an address whose last
        // byte falls past the image makes the result "none", not a read outside it.
        if (address + 3 >= image.size())
            return std::nullopt;
        // For example, the bytes 0x00 0x12 0x34 at address+1 to address+3 give the serial number
        // 0x1234, which is 4660. The byte at the address itself is ignored.
        return (std::uint32_t{image[address + 1]} << 16) + (std::uint32_t{image[address + 2]} << 8) +
               image[address + 3];
    }
    return std::nullopt;
}

void k7Aid_RestoreDialog::onRestore()
{
    try
    {
        restoreFromChosenFile();
    }
    catch (...)
    {
        // The instrument may now hold a partly written memory.
        criticalMessage(tr("Restore failed"));
    }
    // Runs after success, any failure, or a cancelled file choice, so each Restore click ends the
    // dialog.
    close();
}

void k7Aid_RestoreDialog::restoreFromChosenFile()
{
    QFileDialog fileDialog(this, tr("Choose a file"), tr("/home"), tr("Restore files (*.*)"));
    fileDialog.setObjectName(tr("open file dialog"));
    fileDialog.setAcceptMode(QFileDialog::AcceptOpen);
    fileDialog.setFileMode(QFileDialog::ExistingFile);
    if (fileDialog.exec() != QDialog::Accepted || fileDialog.selectedFiles().isEmpty())
        return;

    // The block closes the file before anything is written to the instrument.
    QByteArray image;
    {
        QFile file(fileDialog.selectedFiles().constFirst());
        if (!file.open(QIODevice::ReadOnly))
        {
            criticalMessage(tr("Could not open file for reading"));
            return;
        }
        switch (readRestoreImage(file, image))
        {
        case RestoreImageRead::WrongSize:
            criticalMessage(tr("Could not read file: Filesize is wrong"));
            return;
        case RestoreImageRead::Incomplete:
            criticalMessage(tr("Could not read file: File is corrupt"));
            return;
        case RestoreImageRead::Complete:
            break;
        }
    }
    // Reached only when readRestoreImage reported Complete. The span views eepromImageSize bytes
    // of image's data without copying them, so image must outlive it.
    const std::span<const std::uint8_t, eepromImageSize> bytes(
        reinterpret_cast<const std::uint8_t*>(image.constData()), eepromImageSize);

    bool isNumber = false;
    // Text that is not a decimal number counts as 0, so it matches only a stored serial number of
    // 0.
    std::uint32_t typed = lineEditSerialNumber->text().toUInt(&isNumber, 10);
    if (!isNumber)
        typed = 0;
    const std::optional<std::uint32_t> stored = serialFromImage(bytes);
    // A backup without a serial number record is refused in the same way as a mismatch.
    if (!stored || *stored != typed)
    {
        showInformation(this, tr("Fail"), tr("Serial numbers do not match"));
        return;
    }

    DeviceContext context;
    // The write goes to the first instrument listed, and nothing tells which one that is.
    if (context.connectedInstrumentCount() > 1)
    {
        criticalMessage(tr("More than one Vistra is connected, so the restore cannot tell which one to write "
                           "to.\nDisconnect every other Vistra, leaving only the one whose serial number you "
                           "typed, and try again."));
        return;
    }
    // If this throws, onRestore catches it and reports the failure.
    context.writeEepromImage(bytes);
    showInformation(this, tr("Success"), tr("Restore was successful"));
}

void k7Aid_RestoreDialog::criticalMessage(const QString& text)
{
    showCritical(this, tr("Error"), text);
}

void k7Aid_RestoreDialog::languageChange()
{
    setWindowTitle(tr("Restore"));
    textLabelSerialNumber->setText(tr("Enter the serial number of the Vistra here:"));
    textLabelWarning->setText(tr("Please close all other applications before starting the restore process.\n"
                                 "Make sure that the Vistra is connected correctly.\n"
                                 "Do not disconnect your Vistra during the recovery process!"));
    buttonCancel->setText(tr("Cancel"));
    buttonRestore->setText(tr("Restore"));
}

bool k7Aid_RestoreDialog::event(QEvent* event)
{
    // Qt's own handling of the event runs first, and then the picture is added once the widget is
    // polished, before it is first shown.
    const bool handled = QDialog::event(event);
    if (event->type() == QEvent::Polish)
        polish();
    return handled;
}

void k7Aid_RestoreDialog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        languageChange();
    // The texts are reapplied before the base class sees the change.
    QDialog::changeEvent(event);
}

void k7Aid_RestoreDialog::polish()
{
    const QPixmap picture = loadPicture(windowPicture);
    // Without the picture, the plain 736×408 layout from the constructor stays.
    if (picture.isNull())
        return;
    setBackgroundPicture(this, picture);
    // The fixed size taken from the picture replaces the 736×408 limits set in the constructor.
    setFixedSize(picture.size());
    showPictureBehind(buttonRestore, picture);
    showPictureBehind(buttonCancel, picture);
}
