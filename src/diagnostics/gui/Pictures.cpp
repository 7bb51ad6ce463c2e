#include "Pictures.h"

#include <QImage>
#include <QPalette>
#include <QWidget>

namespace
{
const QString resourceRoot = QStringLiteral(".");
}

QString picturePath(const QString& fileName)
{
    return resourceRoot + QStringLiteral("/Resources/") + fileName;
}

QPixmap loadPicture(const QString& fileName)
{
    const QImage image(picturePath(fileName));
    return QPixmap::fromImage(image);
}

void setBackgroundPicture(QWidget* widget, const QPixmap& picture)
{
    QPalette palette = widget->palette();
    palette.setBrush(QPalette::Window, QBrush(picture));
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

void setWindowPicture(QWidget* window, const QString& fileName)
{
    const QPixmap background = loadPicture(fileName);
    setBackgroundPicture(window, background);
    if (!background.isNull())
        window->setFixedSize(background.size());
}
