#pragma once
// The program's version and the name of the platform it runs on, as the windows and logs show them.

#include <QString>

// " 2.4.1": a blank, then major, minor and build number joined by ".".
QString applicationVersion();
// The platform's name, translated.
QString platformName();
// The platform's name in English.
QString platformLogName();
