#pragma once
// The program's pictures: files in the resource folder below the program's folder.

#include <QPixmap>
#include <QString>

// "./Resources/" followed by the file name; the program's folder is the current directory.
QString picturePath(const QString& fileName);

// A picture of the resource folder; a null pixmap when the file is missing or unreadable. Each file is
// decoded once while the application lives: later calls share the first call's pixmap.
QPixmap loadPicture(const QString& fileName);

// Makes picture the widget's background, drawn from the widget's own top left corner.
class QWidget;
void setBackgroundPicture(QWidget* widget, const QPixmap& picture);

// Makes a picture of the resource folder the window's background and fixes the window to the picture's
// size; a missing picture leaves the size alone.
void setWindowPicture(QWidget* window, const QString& fileName);
