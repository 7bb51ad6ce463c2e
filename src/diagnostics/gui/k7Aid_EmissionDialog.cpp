/*
 * Holds the colour patch that the emission test measures. changeColor paints the patch at once
 * while the window is shown, or keeps it for the next showing. setVisible loads the picture on the
 * first showing, and closing by any means reports aboutToClose to the run.
 */
#include "k7Aid_EmissionDialog.h"

#include "Pictures.h"
#include "XBitmapButton.h"

#include <QCloseEvent>
#include <QLabel>

k7Aid_EmissionDialog::k7Aid_EmissionDialog(QWidget* parent, const char* name, bool modal,
                                           Qt::WindowFlags flags)
    : QDialog(parent, flags)
{
    setObjectName(name != nullptr ? QString::fromLatin1(name) : QStringLiteral("k7Aid_EmissionDialog"));
    setModal(modal);

    textLabelColor = new QLabel(this);
    textLabelColor->setObjectName(QStringLiteral("textLabelColor"));
    // The patch area is 240 by 334, from x 279 down the full height.
    textLabelColor->setGeometry(279, 0, 240, 334);

    // No background of its own: the window's picture shows through.
    textLabelInfo = new QLabel(this);
    textLabelInfo->setObjectName(QStringLiteral("textLabelInfo"));
    textLabelInfo->setGeometry(565, 341, 214, 123);
    QPalette infoPalette = textLabelInfo->palette();
    infoPalette.setColor(QPalette::WindowText, QColor(0, 54, 136));
    textLabelInfo->setPalette(infoPalette);
    textLabelInfo->setWordWrap(true);
    textLabelInfo->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    buttonContinue = new XBitmapButton(this, "buttonContinue");
    buttonContinue->setGeometry(637, 489, 66, 60);

    // A window beside the main window: the program ends when the main window closes, open or not.
    setAttribute(Qt::WA_QuitOnClose, false);
    languageChange();
    resize(QSize(836, 582).expandedTo(minimumSizeHint()));
    connect(buttonContinue, &XBitmapButton::clicked, this, &k7Aid_EmissionDialog::onButtonContinue);
}

namespace
{
const QString windowPicture = QStringLiteral("EmissionMeasure.png");
const QString instrumentPicture = QStringLiteral("EmissionMeasureDevice.png");
} // namespace

QStringList k7Aid_EmissionDialog::pictureFiles()
{
    return {windowPicture, instrumentPicture};
}

void k7Aid_EmissionDialog::changeColor(const QColor& color)
{
    // A hidden window only remembers the colour; of several asked for while hidden, only the last
    // is kept.
    if (!isVisible())
    {
        hiddenPatch = color;
        return;
    }
    showPatch(color);
    // The new patch must be on the screen before the next step measures it.
    textLabelColor->repaint();
}

void k7Aid_EmissionDialog::showPatch(const QColor& color)
{
    if (color.isValid())
    {
        // Clearing drops the instrument picture, so the filled background alone shows.
        textLabelColor->clear();
        QPalette palette = textLabelColor->palette();
        palette.setColor(QPalette::Window, color);
        textLabelColor->setPalette(palette);
        textLabelColor->setAutoFillBackground(true);
    }
    else
    {
        // An invalid QColor, such as a default-constructed one, shows the instrument picture
        // instead of a patch.
        textLabelColor->setPixmap(loadPicture(instrumentPicture));
    }
}

void k7Aid_EmissionDialog::onButtonContinue()
{
    buttonContinue->setEnabled(false);
    // Disabled first, so further clicks do nothing.
    emit buttonContinuePressed();
}

void k7Aid_EmissionDialog::languageChange()
{
    setWindowTitle(tr("Emission Test"));
    // An empty text also removes any picture the label showed.
    textLabelColor->setText(QString());
    textLabelInfo->setText(tr("Please connect your device to the monitor holder and place it on your "
                              "screen.\nClick below to go on with the test."));
}

void k7Aid_EmissionDialog::setVisible(bool visible)
{
    if (visible && !polished)
        polish();
    // Before the first paint of the showing.
    if (visible && hiddenPatch)
    {
        showPatch(*hiddenPatch);
        hiddenPatch.reset();
    }
    QDialog::setVisible(visible);
}

void k7Aid_EmissionDialog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        languageChange();
    QDialog::changeEvent(event);
}

void k7Aid_EmissionDialog::closeEvent(QCloseEvent* event)
{
    emit aboutToClose();
    // Always accepted: the run cannot keep the window open.
    event->accept();
}

void k7Aid_EmissionDialog::reject()
{
    // Escape and any other rejection go through close(), and so through closeEvent, so
    // aboutToClose reaches the run.
    close();
}

void k7Aid_EmissionDialog::polish()
{
    polished = true;
    setWindowPicture(this, windowPicture);
}
