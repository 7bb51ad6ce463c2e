// The picture button shows exactly the picture of its state and clicks only on a left release inside.

#include "XBitmapButton.h"
#include "ProgramFolder.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

// init and cleanup give each slot a fresh button. The folder supplies the buttonStart pictures in
// all four states.
class XBitmapButtonTest : public QObject
{
    Q_OBJECT

private:
    // grab() renders without showing the button. At (2, 2) the 40×40 button shows only the solid
    // colour of its current picture.
    QColor shown() { return button->grab().toImage().pixelColor(2, 2); }
    static QColor picture(const char* state)
    {
        // For example, "Over" gives the colour of "buttonStartOver.png".
        return ProgramFolder::pictureColor(QStringLiteral("buttonStart") + QString::fromLatin1(state) +
                                           QStringLiteral(".png"));
    }
    void mouse(QEvent::Type type, Qt::MouseButton which, Qt::MouseButtons held, QPoint at = {10, 10})
    {
        // Sent synchronously to the unshown button, so each state change is visible right after
        // the call returns.
        QMouseEvent event(type, at, button->mapToGlobal(at), which, held, Qt::NoModifier);
        QCoreApplication::sendEvent(button.get(), &event);
    }
    void enter()
    {
        // The button is never shown, so hovering is simulated with an enter event at an inside
        // point.
        QEnterEvent event(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QCoreApplication::sendEvent(button.get(), &event);
    }

    ProgramFolder folder;
    std::unique_ptr<XBitmapButton> button; // a fresh one for every test

private slots:
    void init()
    {
        button = std::make_unique<XBitmapButton>(nullptr, "buttonStart");
        // At 40×40, (10, 10) and (20, 20) are inside and (60, 10) is outside.
        button->resize(40, 40);
    }

    void cleanup() { button.reset(); }

    void showsTheUpPictureAndTheDisabledOne()
    {
        QCOMPARE(shown(), picture("Up"));
        button->setEnabled(false);
        QCOMPARE(shown(), picture("Disabled"));
        button->setEnabled(true);
        QCOMPARE(shown(), picture("Up"));
    }

    void followsTheMouseInAndOut()
    {
        enter();
        QCOMPARE(shown(), picture("Over"));
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(button.get(), &leave);
        QCOMPARE(shown(), picture("Up"));
    }

    void clicksOnALeftReleaseInside()
    {
        QSignalSpy clicked(button.get(), &XBitmapButton::clicked);
        mouse(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton);
        QCOMPARE(shown(), picture("Down"));
        mouse(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton);
        // After the release the pointer is still over the button, so it shows Over rather than Up.
        QCOMPARE(shown(), picture("Over"));
        QCOMPARE(clicked.count(), 1);
    }

    void draggingOutAndReleasingOutsideDoesNotClick()
    {
        QSignalSpy clicked(button.get(), &XBitmapButton::clicked);
        mouse(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton);
        // Leaving while held shows Up, and coming back in shows Down again. The press is kept
        // until the release.
        mouse(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, {60, 10});
        QCOMPARE(shown(), picture("Up"));
        mouse(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, {20, 20});
        QCOMPARE(shown(), picture("Down"));
        mouse(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, {60, 10});
        // A release outside does not click, yet the button then shows Over.
        mouse(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, {60, 10});
        QCOMPARE(shown(), picture("Over"));
        QCOMPARE(clicked.count(), 0);
    }

    void aRightClickDoesNothing()
    {
        QSignalSpy clicked(button.get(), &XBitmapButton::clicked);
        // A right press does not show Down.
        mouse(QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton);
        QCOMPARE(shown(), picture("Up"));
        mouse(QEvent::MouseButtonRelease, Qt::RightButton, Qt::NoButton);
        QCOMPARE(clicked.count(), 0);
    }

    void aDisabledButtonIgnoresTheMouse()
    {
        // Disabled before any mouse input: enter, press and release all leave the Disabled picture
        // and emit nothing.
        button->setEnabled(false);
        QSignalSpy clicked(button.get(), &XBitmapButton::clicked);
        enter();
        mouse(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton);
        QCOMPARE(shown(), picture("Disabled"));
        QCOMPARE(clicked.count(), 0);
    }
};

QTEST_MAIN(XBitmapButtonTest)
#include "XBitmapButtonTest.moc"
