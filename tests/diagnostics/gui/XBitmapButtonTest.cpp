// The picture button shows exactly the picture of its state and clicks only on a left release inside.

#include "XBitmapButton.h"
#include "ProgramFolder.h"

#include <QSignalSpy>
#include <QTest>

class XBitmapButtonTest : public QObject
{
    Q_OBJECT

private:
    static QColor shown(XBitmapButton& button) { return button.grab().toImage().pixelColor(2, 2); }
    static QColor picture(const char* state)
    {
        return ProgramFolder::pictureColor(QStringLiteral("buttonStart") + QString::fromLatin1(state) +
                                           QStringLiteral(".png"));
    }
    static void mouse(XBitmapButton& button, QEvent::Type type, Qt::MouseButton which, Qt::MouseButtons held,
                      QPoint at = {10, 10})
    {
        QMouseEvent event(type, at, button.mapToGlobal(at), which, held, Qt::NoModifier);
        QCoreApplication::sendEvent(&button, &event);
    }

    ProgramFolder folder;

private slots:
    void showsTheUpPictureAndTheDisabledOne()
    {
        XBitmapButton button(nullptr, "buttonStart");
        button.resize(40, 40);
        QCOMPARE(shown(button), picture("Up"));
        button.setEnabled(false);
        QCOMPARE(shown(button), picture("Disabled"));
        button.setEnabled(true);
        QCOMPARE(shown(button), picture("Up"));
    }

    void followsTheMouseInAndOut()
    {
        XBitmapButton button(nullptr, "buttonStart");
        button.resize(40, 40);
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QCoreApplication::sendEvent(&button, &enter);
        QCOMPARE(shown(button), picture("Over"));
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(&button, &leave);
        QCOMPARE(shown(button), picture("Up"));
    }

    void clicksOnALeftReleaseInside()
    {
        XBitmapButton button(nullptr, "buttonStart");
        button.resize(40, 40);
        QSignalSpy clicked(&button, &XBitmapButton::clicked);
        mouse(button, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton);
        QCOMPARE(shown(button), picture("Down"));
        mouse(button, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton);
        QCOMPARE(shown(button), picture("Over"));
        QCOMPARE(clicked.count(), 1);
    }

    void draggingOutAndReleasingOutsideDoesNotClick()
    {
        XBitmapButton button(nullptr, "buttonStart");
        button.resize(40, 40);
        QSignalSpy clicked(&button, &XBitmapButton::clicked);
        mouse(button, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton);
        mouse(button, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, {60, 10});
        QCOMPARE(shown(button), picture("Up"));
        mouse(button, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, {20, 20});
        QCOMPARE(shown(button), picture("Down"));
        mouse(button, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, {60, 10});
        mouse(button, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, {60, 10});
        QCOMPARE(shown(button), picture("Over"));
        QCOMPARE(clicked.count(), 0);
    }

    void aRightClickDoesNothing()
    {
        XBitmapButton button(nullptr, "buttonStart");
        button.resize(40, 40);
        QSignalSpy clicked(&button, &XBitmapButton::clicked);
        mouse(button, QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton);
        QCOMPARE(shown(button), picture("Up"));
        mouse(button, QEvent::MouseButtonRelease, Qt::RightButton, Qt::NoButton);
        QCOMPARE(clicked.count(), 0);
    }

    void aDisabledButtonIgnoresTheMouse()
    {
        XBitmapButton button(nullptr, "buttonStart");
        button.resize(40, 40);
        button.setEnabled(false);
        QSignalSpy clicked(&button, &XBitmapButton::clicked);
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QCoreApplication::sendEvent(&button, &enter);
        mouse(button, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton);
        mouse(button, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton);
        QCOMPARE(shown(button), picture("Disabled"));
        QCOMPARE(clicked.count(), 0);
    }
};

QTEST_MAIN(XBitmapButtonTest)
#include "XBitmapButtonTest.moc"
