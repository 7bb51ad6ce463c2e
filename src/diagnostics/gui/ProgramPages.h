#pragma once
// The local pages of the program's folder (help, support, updates, logo), opened by the desktop.

#include <QString>

// The absolute path of the page file names, or an empty text when file is not a plain file name
// (no folder, no drive) of an existing file in the program's folder, the current directory.
QString programPagePath(const QString& file);

// Hands the page to the desktop's handler for local files; returns whether one took it. Anything
// but a page of the program's folder is refused.
bool openProgramPage(const QString& file);
