// The program's entry: splash window, then the main window until it closes.

#include "PaintingThreads.h"
#include "Pictures.h"
#include "k7Aid_MainDialog.h"
#include "k7Aid_Splash.h"

#include <QApplication>
#include <QDir>
#include <QSplashScreen>

#include <windows.h>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    limitPaintingThreads();
    // Relative paths now resolve against the program's folder rather than the folder it was
    // started from.
    QDir::setCurrent(QCoreApplication::applicationDirPath());
    const QString windowPicture = QStringLiteral("MainWindowWin.png");
    // Decoded while the splash screen shows.
    preparePictures({windowPicture});

    std::unique_ptr<QSplashScreen> splash = createSplashScreen();
    splash->show();
    // This lets the splash paint before Sleep blocks the thread for one and a half seconds.
    QApplication::processEvents();
    Sleep(1500);

    k7Aid_MainDialog window;
    setWindowPicture(&window, windowPicture);
    window.show();

    QObject::connect(&application, &QGuiApplication::lastWindowClosed, &application, &QCoreApplication::quit);
    // finish closes the splash once the main window is shown, and reset then deletes it.
    splash->finish(&window);
    splash.reset();

    QApplication::exec();
    return 0;
}
