/*
 * Builds the splash window from the about picture, with the version text drawn in white at its
 * lower left.
 */
#include "k7Aid_Splash.h"

#include "ApplicationInfo.h"
#include "Pictures.h"

#include <QSplashScreen>

std::unique_ptr<QSplashScreen> createSplashScreen()
{
    auto splash = std::make_unique<QSplashScreen>(loadPicture(QStringLiteral("About.png")));
    splash->showMessage(applicationVersion() + QStringLiteral("  "), Qt::AlignLeft | Qt::AlignBottom,
                        Qt::white);
    return splash;
}
