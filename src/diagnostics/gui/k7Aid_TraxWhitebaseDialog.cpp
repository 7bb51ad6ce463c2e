/*
 * Runs the white-base transfer as a state machine driven by a one-second timer. slotTimer
 * dispatches on state: its tens digit names the step group (10 connect, 20 calibrate, 30 measure,
 * 40 move to the table, 50 synchronize), and its units digit the phase, where 0 sets up the prompt
 * and the progress bar and the later phases wait and then do the work. A phase that is finished
 * sets the next state and calls slotTimer at once; one that must wait returns, and the next tick
 * tries it again. Errors go through criticalMessage. Many of them leave the state as it is, so the
 * step repeats, but a lost or different instrument at the measuring step restarts at 0. The serial
 * number read at the connect step ties all later steps to the same instrument.
 */
#include "k7Aid_TraxWhitebaseDialog.h"

#include "Pictures.h"
#include "VistraTrax.h"

#include <QCloseEvent>
#include <QEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <windows.h>

namespace
{
const QColor textBlue(0, 54, 136);
const QString windowPicture = QStringLiteral("WhitebaseWindow.png");

// SDK statuses and table states the wizard tells apart.
constexpr int sdkOk = 0;
constexpr int keyPressed = 0;
constexpr int tableWithInstrument = 0;
constexpr int instrumentDirect = 2;
constexpr int instrumentDirectAlone = 100;

// The progress bar counts the five step groups.
constexpr int progressSteps = 5;

// The serial number the SDK library reports for the instrument it talks to now, compared with
// serial to notice an exchanged instrument.
QString currentSerialNumber()
{
    return QString::fromLatin1(getOption("SerialNumber"));
}
} // namespace

k7Aid_TraxWhitebaseDialog::k7Aid_TraxWhitebaseDialog(QWidget* parent, const char* name, bool modal,
                                                     Qt::WindowFlags flags)
    : QDialog(parent, flags)
{
    // Without a name, the class name serves as the object name.
    setObjectName(name != nullptr ? QString::fromLatin1(name) : QStringLiteral("k7Aid_TraxWhitebaseDialog"));
    setModal(modal);
    // Equal minimum and maximum fix the size until polish replaces it with the picture's size.
    setMinimumSize(736, 408);
    setMaximumSize(736, 408);
    setSizeGripEnabled(false);

    progressBar = new QProgressBar(this);
    progressBar->setObjectName(QStringLiteral("progressBar"));
    progressBar->setGeometry(90, 260, 560, 22);
    progressBar->setRange(0, 6);
    progressBar->setTextVisible(false);

    textLabelMsg = new QLabel(this);
    textLabelMsg->setObjectName(QStringLiteral("textLabelMsg"));
    textLabelMsg->setGeometry(168, 67, 484, 169);
    QPalette labelPalette = textLabelMsg->palette();
    labelPalette.setColor(QPalette::WindowText, textBlue);
    labelPalette.setColor(QPalette::Window, Qt::white);
    textLabelMsg->setPalette(labelPalette);
    // Without auto fill, the white Window colour set above would not be painted behind the text.
    textLabelMsg->setAutoFillBackground(true);
    textLabelMsg->setWordWrap(true);
    textLabelMsg->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    buttonCancel = new QPushButton(this);
    buttonCancel->setObjectName(QStringLiteral("buttonCancel"));
    buttonCancel->setGeometry(318, 342, 174, 32);
    QPalette buttonPalette = buttonCancel->palette();
    buttonPalette.setColor(QPalette::ButtonText, Qt::black);
    buttonCancel->setPalette(buttonPalette);
    // Enter presses this button, which reads Cancel during the steps and OK on the result page.
    buttonCancel->setDefault(true);

    languageChange();
    resize(QSize(736, 408).expandedTo(minimumSizeHint()));

    // Both Cancel and OK close the dialog, and closeEvent accepts the close at any step.
    connect(buttonCancel, &QPushButton::clicked, this, &QWidget::close);
    // This comes last because reset writes to the progress bar, label and button created above.
    initTimer();
}

void k7Aid_TraxWhitebaseDialog::initTimer()
{
    timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &k7Aid_TraxWhitebaseDialog::slotTimer);
    // Each tick is one poll of a step that waits for the instrument or its button.
    timer->start(1000);
    // The timer starts first, but no tick can arrive before control returns to the event loop, so
    // running is already true when the first one does.
    reset();
}

bool k7Aid_TraxWhitebaseDialog::isProConnectedDirectly()
{
    const int connected = checkDeviceConnected();
    const int table = getTableStatus();
    // The SDK must answer with status 0, and the table status must be 2 or 100.
    return connected == sdkOk && (table == instrumentDirect || table == instrumentDirectAlone);
}

bool k7Aid_TraxWhitebaseDialog::isTableConnected()
{
    return getTableStatus() == tableWithInstrument;
}

void k7Aid_TraxWhitebaseDialog::reset()
{
    progressBar->reset();
    progressBar->setRange(0, progressSteps);
    progressBar->setValue(0);
    progressBar->show();
    state = 0;
    running = true;
    // This stays the result text unless stepSynchronize replaces it.
    resultText = tr("Unknown error occured.");
    textLabelMsg->setText(tr("Checking devices..."));
    buttonCancel->setText(tr("Cancel"));
}

void k7Aid_TraxWhitebaseDialog::criticalMessage(const QString& caption, const QString& text)
{
    // QMessageBox::critical runs its own event loop, in which timer ticks still arrive. With
    // running false they return at once instead of re-entering the step that opened the box.
    running = false;
    QMessageBox::critical(this, caption, text, QMessageBox::Ok);
    running = true;
}

void k7Aid_TraxWhitebaseDialog::slotTimer()
{
    if (!running)
        return;
    switch (state)
    {
    case 0:
        // 0 is the restart point; it moves straight on to the first step without waiting for a
        // tick.
        state = 10;
        slotTimer();
        break;
    case 10:
        setupConnectK7();
        break;
    case 11:
        checkConnectK7();
        break;
    case 12:
        stepConnectK7();
        break;
    case 20:
        setupCalibrate();
        break;
    case 21:
        checkCalibrate();
        break;
    case 22:
        stepCalibrate();
        break;
    case 30:
        setupMeasureTraxWhite();
        break;
    case 31:
        checkMeasureTraxWhite();
        break;
    case 32:
        stepMeasureTraxWhite();
        break;
    case 40:
        setupConnectK7toTrax();
        break;
    case 41:
        checkConnectK7toTrax();
        break;
    case 42:
        stepConnectK7toTrax();
        break;
    case 50:
        setupSynchronize();
        break;
    case 51:
        stepSynchronize();
        break;
    // This covers 60, which advanceToNextDecade reaches from 51, and any state not listed.
    default:
        setupResult();
        break;
    }
}

void k7Aid_TraxWhitebaseDialog::advanceToNextDecade()
{
    // Example: 12 gives (1 + 1) * 10 = 20, and 51 gives 60, the result page.
    state = (state / 10 + 1) * 10;
    slotTimer();
}

void k7Aid_TraxWhitebaseDialog::discardEarlierKeyPress()
{
    // The SDK remembers a press until it is asked; one made before the prompt must not count.
    checkKeyPressed();
}

bool k7Aid_TraxWhitebaseDialog::checkSameSerialNumber()
{
    if (currentSerialNumber() == serial)
        return true;
    criticalMessage(tr("Different Vistra"),
                    tr("The connected Vistra Pro does not have serial number %1.").arg(serial));
    return false;
}

void k7Aid_TraxWhitebaseDialog::setupConnectK7()
{
    // Whatever a test run left behind, the wizard looks for a spectrophotometer.
    setOption("DeviceType", "Vistra");
    textLabelMsg->setText(tr("Connect the Vistra Pro directly to the computer or USB hub.") + "\n" +
                          tr("Don't connect the Vistra Pro to the Trax."));
    progressBar->setValue(1);
    state = 11;
    slotTimer();
}

void k7Aid_TraxWhitebaseDialog::checkConnectK7()
{
    // While no instrument answers directly, the state stays 11 and the check repeats silently each
    // second.
    if (!isProConnectedDirectly())
        return;
    // Switching to reflectance mode succeeds only on the expected instrument type, so a failure
    // here means the wrong device.
    if (setOption("MeasurementMode", "SingleReflectance") != sdkOk)
    {
        criticalMessage(tr("No Vistra Pro connected"),
                        tr("This is not an Vistra Pro. Please connect an Vistra Pro device."));
        return;
    }
    // Remembered for the serial checks of all later steps and for the prompt at the table step.
    serial = currentSerialNumber();
    if (serial.isEmpty())
    {
        criticalMessage(tr("Invalid Serial number"),
                        tr("The connected Vistra Pro does not have a valid serial number."));
        return;
    }
    state = 12;
    slotTimer();
}

void k7Aid_TraxWhitebaseDialog::stepConnectK7()
{
    advanceToNextDecade();
}

void k7Aid_TraxWhitebaseDialog::setupCalibrate()
{
    textLabelMsg->setText(tr("Place the Vistra Pro on its white tile and press the device button."));
    progressBar->setValue(2);
    discardEarlierKeyPress();
    // Unlike the other setups, this one does not call slotTimer, so the first button poll comes
    // one tick later.
    state = 21;
}

void k7Aid_TraxWhitebaseDialog::checkCalibrate()
{
    if (checkKeyPressed() != keyPressed)
        return;
    ++state;
    slotTimer();
}

void k7Aid_TraxWhitebaseDialog::stepCalibrate()
{
    // The calibration runs before the serial check, so an instrument swapped while the prompt
    // showed is caught. Going back to 21 then requires a new press.
    const int result = calibrate();
    if (!checkSameSerialNumber())
    {
        state = 21;
        return;
    }
    // The state stays 22, so the next tick calibrates again without waiting for another press.
    if (result != sdkOk)
    {
        criticalMessage(tr("Calibration failed"), tr("Place the Vistra Pro on the Vistra Pro white tile."));
        return;
    }
    advanceToNextDecade();
}

void k7Aid_TraxWhitebaseDialog::setupMeasureTraxWhite()
{
    textLabelMsg->setText(
        tr("Turn the height adjustment wheel of the Trax clockwise, until the white reference is flat on the "
           "base plate. Place the Vistra Pro on the Trax white base (parallel to the back end of the base "
           "plate) and press the device button."));
    progressBar->setValue(3);
    discardEarlierKeyPress();
    state = 31;
}

void k7Aid_TraxWhitebaseDialog::checkMeasureTraxWhite()
{
    if (checkKeyPressed() != keyPressed)
        return;
    ++state;
    slotTimer();
}

void k7Aid_TraxWhitebaseDialog::stepMeasureTraxWhite()
{
    // A lost or exchanged instrument restarts the whole wizard from state 0, including reading the
    // serial number again.
    if (!isProConnectedDirectly())
    {
        criticalMessage(tr("Vistra Pro not properly connected"),
                        tr("Connect the Vistra Pro directly to the computer or USB hub."));
        state = 0;
        slotTimer();
        return;
    }
    if (!checkSameSerialNumber())
    {
        state = 0;
        slotTimer();
        return;
    }
    // On either failure the state stays 32, and the next tick measures again without a new press.
    if (triggerMeasurement() != sdkOk)
    {
        criticalMessage(tr("Error during measurement"), tr("Can't measure the Trax white base."));
        return;
    }
    // The spectrum lands in whiteBase, which stepSynchronize later stores in the table.
    if (getSpectrum(whiteBase.data(), 0) != sdkOk)
    {
        criticalMessage(tr("Error after measurement"), tr("Can't fetch the Trax white base data."));
        return;
    }
    advanceToNextDecade();
}

void k7Aid_TraxWhitebaseDialog::setupConnectK7toTrax()
{
    textLabelMsg->setText(
        tr("Disconnect the Vistra Pro with serial number %1 and connect it to the Trax.").arg(serial) + "\n" +
        tr("Press the Vistra button when ready."));
    progressBar->setValue(4);
    discardEarlierKeyPress();
    state = 41;
    // This polls once right away, just after the earlier press was discarded.
    slotTimer();
}

void k7Aid_TraxWhitebaseDialog::checkConnectK7toTrax()
{
    if (checkKeyPressed() != keyPressed)
        return;
    // On a wrong serial or a missing table the state stays 41, so each retry needs a new press.
    if (!checkSameSerialNumber())
        return;
    // The table status is read half a second after the press; Sleep blocks the GUI thread
    // meanwhile.
    Sleep(500);
    if (!isTableConnected())
    {
        criticalMessage(tr("No Vistra on the Trax connected"), tr("Connect the Vistra Pro to the Trax."));
        return;
    }
    state = 42;
    slotTimer();
}

void k7Aid_TraxWhitebaseDialog::stepConnectK7toTrax()
{
    advanceToNextDecade();
}

void k7Aid_TraxWhitebaseDialog::setupSynchronize()
{
    textLabelMsg->setText(tr("Driving to home position and transfering whitebase data to Trax."));
    progressBar->setValue(5);
    state = 51;
    slotTimer();
}

void k7Aid_TraxWhitebaseDialog::stepSynchronize()
{
    // Homing gets one retry after a one-second pause.
    int home = tableMoveHome();
    if (home != sdkOk)
    {
        Sleep(1000);
        home = tableMoveHome();
    }
    if (home != sdkOk)
    {
        // The state stays 51, so the next tick tries homing again after the box is closed.
        setOption("K7THoldPosition", "no");
        criticalMessage(tr("Can't find home position"), tr("Please make sure that the Trax is not blocked."));
        return;
    }
    // Success and failure of the store both lead on to the result page, and only the text differs.
    if (tableStoreWhiteBase(whiteBase.data()) == sdkOk)
        resultText = tr("White transfer successful.") + "\n" + tr("Your Trax is ready.");
    else
        resultText = tr("White transfer FAILED.") + "\n" + tr("Your Trax is NOT ready.");
    advanceToNextDecade();
}

void k7Aid_TraxWhitebaseDialog::setupResult()
{
    // With the timer stopped, no further step runs.
    timer->stop();
    textLabelMsg->setText(resultText);
    buttonCancel->setText(tr("OK"));
    progressBar->hide();
}

void k7Aid_TraxWhitebaseDialog::languageChange()
{
    setWindowTitle(tr("Trax White Transfer"));
    buttonCancel->setText(tr("Cancel"));
}

bool k7Aid_TraxWhitebaseDialog::event(QEvent* event)
{
    // The base class handles the event first. The Polish event comes before the dialog is first
    // shown, so the picture and size are set before it appears.
    const bool handled = QDialog::event(event);
    if (event->type() == QEvent::Polish)
        polish();
    return handled;
}

void k7Aid_TraxWhitebaseDialog::changeEvent(QEvent* event)
{
    // A language change retranslates the title and the button text.
    if (event->type() == QEvent::LanguageChange)
        languageChange();
    QDialog::changeEvent(event);
}

void k7Aid_TraxWhitebaseDialog::closeEvent(QCloseEvent* event)
{
    event->accept();
}

void k7Aid_TraxWhitebaseDialog::polish()
{
    const QPixmap picture = loadPicture(windowPicture);
    // Without the picture, the dialog keeps the constructor's fixed size and plain palette.
    if (picture.isNull())
        return;
    setBackgroundPicture(this, picture);
    setFixedSize(picture.size());

    // The button shows the part of the window's picture that lies under it.
    QBrush buttonBrush(picture);
    // Shifting the brush by the button's position lines the picture up with the window. For a
    // button at (318, 342), the picture's pixel at (318, 342) lands on the button's top left
    // corner.
    buttonBrush.setTransform(QTransform::fromTranslate(-buttonCancel->x(), -buttonCancel->y()));
    QPalette buttonPalette = buttonCancel->palette();
    buttonPalette.setBrush(QPalette::Window, buttonBrush);
    buttonCancel->setPalette(buttonPalette);
    buttonCancel->setAutoFillBackground(true);
}
