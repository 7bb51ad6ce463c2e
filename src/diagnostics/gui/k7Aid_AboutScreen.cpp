/*
 * Builds the about window. When Qt polishes the window, before it first shows, the picture becomes
 * its background and fixes its size. Each paint writes the version over the picture.
 */
#include "k7Aid_AboutScreen.h"

#include "ApplicationInfo.h"
#include "Pictures.h"

#include <QEvent>
#include <QGridLayout>
#include <QPainter>

k7Aid_AboutScreen::k7Aid_AboutScreen(QWidget* parent, const char* name, Qt::WindowFlags flags)
    : QWidget(parent, flags)
{
    setObjectName(name != nullptr ? QString::fromLatin1(name) : QStringLiteral("k7Aid_AboutScreen"));
    k7Aid_AboutScreenLayout = new QGridLayout(this);
    k7Aid_AboutScreenLayout->setObjectName(QStringLiteral("k7Aid_AboutScreenLayout"));
    k7Aid_AboutScreenLayout->setContentsMargins(11, 11, 11, 11);
    k7Aid_AboutScreenLayout->setSpacing(6);
    // A window beside the main window: the program ends when the main window closes, open or not.
    setAttribute(Qt::WA_QuitOnClose, false);
    languageChange();
    // A starting size only: the picture set at polish replaces it when the file is there.
    resize(QSize(395, 391).expandedTo(minimumSizeHint()));
}

void k7Aid_AboutScreen::languageChange()
{
    setWindowTitle(tr("About"));
}

bool k7Aid_AboutScreen::event(QEvent* event)
{
    // The base handling comes first; Polish arrives before the first showing, so the picture and
    // size are set before the window is on the screen.
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::Polish)
        polish();
    return handled;
}

void k7Aid_AboutScreen::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        languageChange();
    QWidget::changeEvent(event);
}

void k7Aid_AboutScreen::polish()
{
    setWindowPicture(this, QStringLiteral("About.png"));
}

void k7Aid_AboutScreen::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(Qt::white);
    // In white at the bottom left, 5 pixels above the bottom edge.
    painter.drawText(rect().adjusted(0, 0, -5, -5), Qt::AlignLeft | Qt::AlignBottom,
                     applicationVersion() + QStringLiteral("  "));
}

void k7Aid_AboutScreen::mousePressEvent(QMouseEvent*)
{
    // A press of any mouse button anywhere in the window closes it.
    close();
}
