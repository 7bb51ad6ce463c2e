/*
 * Shows one picture per state through the widget's background. The picture is chosen on each
 * mouse, hover and enable event from the enabled flag, the mouse position and the held button.
 */
#include "XBitmapButton.h"

#include "Pictures.h"

#include <QEvent>
#include <QMouseEvent>

XBitmapButton::XBitmapButton(QWidget* parent, const char* name) : QWidget(parent)
{
    setObjectName(QString::fromLatin1(name));
    showResting();
}

void XBitmapButton::showPicture(const char* state)
{
    // The object name and the state make the file name: "buttonStart" with "Over" loads
    // "buttonStartOver.png".
    setBackgroundPicture(this, loadPicture(objectName() + QLatin1String(state) + QStringLiteral(".png")));
}

// The picture of a button that no mouse button holds.
void XBitmapButton::showResting()
{
    if (!isEnabled())
        showPicture("Disabled");
    else
        showPicture(underMouse() ? "Over" : "Up");
}

void XBitmapButton::mousePressEvent(QMouseEvent* event)
{
    if (isEnabled() && event->button() == Qt::LeftButton)
        showPicture("Down");
}

void XBitmapButton::mouseMoveEvent(QMouseEvent* event)
{
    if (!isEnabled() || event->buttons() == Qt::NoButton)
        return;
    // While a mouse button is held, the widget keeps getting moves: it shows the pressed picture
    // inside and the resting picture outside.
    showPicture(rect().contains(event->position().toPoint()) ? "Down" : "Up");
}

void XBitmapButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (!isEnabled())
        return;
    showPicture("Over");
    // A click counts only when the left button is let go inside the widget.
    if (rect().contains(event->position().toPoint()) && event->button() == Qt::LeftButton)
        emit clicked();
}

void XBitmapButton::enterEvent(QEnterEvent*)
{
    if (isEnabled())
        showPicture("Over");
}

void XBitmapButton::leaveEvent(QEvent*)
{
    if (isEnabled())
        showPicture("Up");
}

void XBitmapButton::changeEvent(QEvent* event)
{
    // Disabling or enabling picks the resting picture again, so the button drops its Over or Down
    // picture.
    if (event->type() == QEvent::EnabledChange)
        showResting();
    QWidget::changeEvent(event);
}
