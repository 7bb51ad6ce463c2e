#include "Pictures.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QPalette>
#include <QWidget>

namespace
{
const QString resourceRoot = QStringLiteral(".");

// The decoded pictures by absolute file name; it belongs to the application, so that no pixmap
// outlives it.
class PictureCache : public QObject
{
public:
    explicit PictureCache(QObject* application) : QObject(application) { current = this; }
    ~PictureCache() override { current = nullptr; }

    static PictureCache* instance()
    {
        return current != nullptr ? current : new PictureCache(QCoreApplication::instance());
    }

    QHash<QString, QPixmap> pictures;

private:
    static inline PictureCache* current = nullptr;
};
} // namespace

QString picturePath(const QString& fileName)
{
    return resourceRoot + QStringLiteral("/Resources/") + fileName;
}

QPixmap loadPicture(const QString& fileName)
{
    const QString path = QFileInfo(picturePath(fileName)).absoluteFilePath();
    QHash<QString, QPixmap>& pictures = PictureCache::instance()->pictures;
    if (const auto cached = pictures.constFind(path); cached != pictures.cend())
        return *cached;
    const QPixmap picture = QPixmap::fromImage(QImage(path));
    // A missing file is looked for again next time.
    if (!picture.isNull())
        pictures.insert(path, picture);
    return picture;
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
