#include "XBitmapButton.h"

#include "Pictures.h"

#include <QEvent>
#include <QMouseEvent>

XBitmapButton::XBitmapButton(QWidget* parent, const char* name) : QWidget(parent)
{
    setObjectName(QString::fromLatin1(name));
    const QString prefix = objectName();
    up = loadPicture(prefix + QStringLiteral("Up.png"));
    over = loadPicture(prefix + QStringLiteral("Over.png"));
    down = loadPicture(prefix + QStringLiteral("Down.png"));
    disabled = loadPicture(prefix + QStringLiteral("Disabled.png"));
    showResting();
}

void XBitmapButton::showPicture(const QPixmap& picture)
{
    setBackgroundPicture(this, picture);
}

// The picture of a button that no mouse button holds.
void XBitmapButton::showResting()
{
    if (!isEnabled())
        showPicture(disabled);
    else
        showPicture(underMouse() ? over : up);
}

void XBitmapButton::mousePressEvent(QMouseEvent* event)
{
    if (isEnabled() && event->button() == Qt::LeftButton)
        showPicture(down);
}

void XBitmapButton::mouseMoveEvent(QMouseEvent* event)
{
    if (!isEnabled() || event->buttons() == Qt::NoButton)
        return;
    showPicture(rect().contains(event->position().toPoint()) ? down : up);
}

void XBitmapButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (!isEnabled())
        return;
    showPicture(over);
    if (rect().contains(event->position().toPoint()) && event->button() == Qt::LeftButton)
        emit clicked();
}

void XBitmapButton::enterEvent(QEnterEvent*)
{
    if (isEnabled())
        showPicture(over);
}

void XBitmapButton::leaveEvent(QEvent*)
{
    if (isEnabled())
        showPicture(up);
}

void XBitmapButton::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange)
        showResting();
    QWidget::changeEvent(event);
}
