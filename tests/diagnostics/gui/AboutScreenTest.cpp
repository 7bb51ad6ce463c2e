// The about window and the splash window show the program's picture with its version.

#include "ApplicationInfo.h"
#include "ProgramFolder.h"
#include "k7Aid_AboutScreen.h"
#include "k7Aid_Splash.h"

#include <QSplashScreen>
#include <QTest>

class AboutScreenTest : public QObject
{
    Q_OBJECT

    ProgramFolder folder;

private slots:
    void takesThePicturesSizeAndClosesOnAClick()
    {
        k7Aid_AboutScreen about;
        about.show();
        QVERIFY(QTest::qWaitForWindowExposed(&about));
        // 395 by 391 is the picture's size, the same size the splash test expects of its pixmap.
        QCOMPARE(about.size(), QSize(395, 391));
        QCOMPARE(about.windowTitle(), QStringLiteral("About"));
        // The version is written in white at the bottom left.
        const QImage shown = about.grab().toImage();
        // Scans the bottom-left strip, x below 80 and 5 to 30 pixels above the bottom edge, for
        // any pure white pixel.
        bool white = false;
        for (int x = 0; x < 80 && !white; ++x)
            for (int y = 391 - 30; y < 391 - 5 && !white; ++y)
                white = shown.pixelColor(x, y) == QColor(Qt::white);
        QVERIFY(white);
        // A click in the middle of the picture is expected to close the window.
        QTest::mouseClick(&about, Qt::LeftButton, {}, QPoint(200, 200));
        QVERIFY(!about.isVisible());
    }

    void theSplashShowsTheVersion()
    {
        const std::unique_ptr<QSplashScreen> splash = createSplashScreen();
        // The splash message is the version followed by two spaces.
        QCOMPARE(splash->message(), applicationVersion() + QStringLiteral("  "));
        QCOMPARE(splash->pixmap().size(), QSize(395, 391));
    }
};

QTEST_MAIN(AboutScreenTest)
#include "AboutScreenTest.moc"
