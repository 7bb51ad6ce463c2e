/*
 * Turns a page name into the absolute path of a file in the current directory, and hands that path
 * to the desktop as a local file URL.
 */
#include "ProgramPages.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

QString programPagePath(const QString& file)
{
    // Rejects anything that could leave the folder: ".", "..", either slash and a colon, so "..\x"
    // and "C:x" both give an empty text.
    if (file.isEmpty() || file == QStringLiteral(".") || file == QStringLiteral("..") ||
        file.contains(QLatin1Char('/')) || file.contains(QLatin1Char('\\')) ||
        file.contains(QLatin1Char(':')))
        return {};
    const QFileInfo page(QDir::current(), file);
    if (!page.isFile())
        return {};
    return page.absoluteFilePath();
}

bool openProgramPage(const QString& file)
{
    const QString path = programPagePath(file);
    if (path.isEmpty())
        return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}
