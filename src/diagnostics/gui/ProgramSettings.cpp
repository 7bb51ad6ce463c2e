/*
 * Opens the native per-user settings store under the domain macro and the program's name; both key
 * names begin with a slash.
 */
#include "ProgramSettings.h"

const QString ProgramSettings::languageId = QStringLiteral("/languageID");
const QString ProgramSettings::savePath = QStringLiteral("/savePath");

ProgramSettings::ProgramSettings()
    : QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral(VISTRA_SETTINGS_DOMAIN),
                QStringLiteral("VistraDiagnostics"))
{
}
