#pragma once
// The program's stored settings, kept per user under the maker's and the program's names.

#include <QSettings>

class ProgramSettings : public QSettings
{
public:
    ProgramSettings();

    // Position of the chosen language in the language menu (int, default 0).
    static const QString languageId;
    // Absolute folder of the last chosen log file name (text, default empty).
    static const QString savePath;
};
