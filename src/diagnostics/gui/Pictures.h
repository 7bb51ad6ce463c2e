#pragma once
// The program's pictures: files in the resource folder below the program's folder.

#include <QPixmap>
#include <QString>
#include <QStringList>

// "./Resources/" followed by the file name; the program's folder is the current directory.
QString picturePath(const QString& fileName);

// A picture of the resource folder; a null pixmap when the file is missing or unreadable. Each file is
// decoded once while the application lives: later calls share the first call's pixmap.
QPixmap loadPicture(const QString& fileName);

// Starts decoding pictures of the resource folder on a worker thread, while the caller goes on: a later
// loadPicture() of one of them takes the decoded picture, waiting only for what is left of its decoding.
// Pictures already decoded or being decoded are skipped.
void preparePictures(const QStringList& fileNames);

// Makes picture the widget's background, drawn from the widget's own top left corner.
class QWidget;
void setBackgroundPicture(QWidget* widget, const QPixmap& picture);

// Makes a picture of the resource folder the window's background and fixes the window to the picture's
// size; a missing picture leaves the size alone.
void setWindowPicture(QWidget* window, const QString& fileName);
