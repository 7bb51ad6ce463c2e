/*
 * Builds the version text from the build's version macros and keeps one platform name, translated
 * on demand by platformName and left in English by platformLogName.
 */
#include "ApplicationInfo.h"

#include <QObject>

namespace
{
const char* const platformText = QT_TRANSLATE_NOOP("QObject", "Microsoft Windows");
}

QString applicationVersion()
{
    return QStringLiteral(" %1.%2.%3").arg(K7_VERSION_MAJOR).arg(K7_VERSION_MINOR).arg(K7_VERSION_BUILD);
}

QString platformName()
{
    return QObject::tr(platformText);
}

QString platformLogName()
{
    return QString::fromLatin1(platformText);
}
