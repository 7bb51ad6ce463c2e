/*
 * Builds a fixed-size dialog with a prompt label and a progress bar, both placed by hand over the
 * window's picture. The picture is set when Qt polishes the dialog. The main window's
 * changeButtonScreenProgress signal drives updateProgress.
 */
#include "k7Aid_ButtonDialog.h"

#include "Pictures.h"

#include <QEvent>
#include <QLabel>
#include <QProgressBar>

namespace
{
// The blue of the prompt and of the bar's text.
const QColor textBlue(0, 54, 136);
}

k7Aid_ButtonDialog::k7Aid_ButtonDialog(QWidget* parent, const char* name, bool modal, Qt::WindowFlags flags)
    : QDialog(parent, flags)
{
    setObjectName(name != nullptr ? QString::fromLatin1(name) : QStringLiteral("k7Aid_ButtonDialog"));
    setModal(modal);
    // Equal minimum and maximum fix the size at 294 by 88.
    setMinimumSize(294, 88);
    setMaximumSize(294, 88);

    textLabelDeviceButton = new QLabel(this);
    textLabelDeviceButton->setObjectName(QStringLiteral("textLabelDeviceButton"));
    // Both widgets sit in the column from x 90 to 290: the label at the top, the bar from y 58.
    textLabelDeviceButton->setGeometry(90, 0, 200, 52);
    QPalette labelPalette = textLabelDeviceButton->palette();
    labelPalette.setColor(QPalette::WindowText, textBlue);
    labelPalette.setColor(QPalette::Window, Qt::white);
    textLabelDeviceButton->setPalette(labelPalette);
    // Unlike the main window's labels, the prompt has an opaque white background.
    textLabelDeviceButton->setAutoFillBackground(true);
    textLabelDeviceButton->setWordWrap(true);
    textLabelDeviceButton->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    progressBarButton = new QProgressBar(this);
    progressBarButton->setObjectName(QStringLiteral("progressBarButton"));
    progressBarButton->setGeometry(90, 58, 200, 19);
    QPalette barPalette = progressBarButton->palette();
    barPalette.setColor(QPalette::WindowText, textBlue);
    barPalette.setColor(QPalette::Text, textBlue);
    barPalette.setColor(QPalette::Window, Qt::white);
    barPalette.setColor(QPalette::Base, Qt::white);
    progressBarButton->setPalette(barPalette);

    // A window beside the main window: the program ends when the main window closes, open or not.
    setAttribute(Qt::WA_QuitOnClose, false);
    languageChange();
    resize(QSize(294, 88).expandedTo(minimumSizeHint()));
}

void k7Aid_ButtonDialog::updateProgress(int progress, int steps)
{
    // A progress bar repaints itself at once on every change; it is painted with the dialog's next
    // paint instead.
    progressBarButton->setUpdatesEnabled(false);
    // With steps 0 the range is 0 to 0, which a QProgressBar shows as a busy indicator; with 3
    // steps and progress 1 the bar shows a third.
    progressBarButton->setRange(0, steps);
    progressBarButton->setValue(progress);
    progressBarButton->setUpdatesEnabled(true);
}

void k7Aid_ButtonDialog::languageChange()
{
    setWindowTitle(tr("Button Check"));
    textLabelDeviceButton->setText(tr("Please press the measure button."));
}

bool k7Aid_ButtonDialog::event(QEvent* event)
{
    const bool handled = QDialog::event(event);
    if (event->type() == QEvent::Polish)
        polish();
    return handled;
}

void k7Aid_ButtonDialog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        languageChange();
    QDialog::changeEvent(event);
}

namespace
{
const QString windowPicture = QStringLiteral("DeviceButtonTest.png");
} // namespace

QStringList k7Aid_ButtonDialog::pictureFiles()
{
    // The same name that polish passes to setWindowPicture, so preparePictures decodes exactly the
    // file polish loads.
    return {windowPicture};
}

void k7Aid_ButtonDialog::polish()
{
    setWindowPicture(this, windowPicture);
    // Modal whatever the constructor was given.
    setModal(true);
}
