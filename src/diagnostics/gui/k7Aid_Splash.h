#pragma once
// The splash window shown while the program starts: the about picture with the version.

#include <memory>

class QSplashScreen;

// The splash screen, not yet shown.
std::unique_ptr<QSplashScreen> createSplashScreen();
