#include "Pictures.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QPalette>
#include <QWidget>

#include <chrono>
#include <future>
#include <utility>
#include <vector>

namespace
{
const QString resourceRoot = QStringLiteral(".");

// The decoded pictures by absolute file name; it belongs to the application, so that no pixmap
// outlives it.
class PictureCache : public QObject
{
public:
    explicit PictureCache(QObject* application) : QObject(application) { current = this; }
    // The workers are destroyed first: each destruction waits until its worker is done.
    ~PictureCache() override { current = nullptr; }

    static PictureCache* instance()
    {
        return current != nullptr ? current : new PictureCache(QCoreApplication::instance());
    }

    QHash<QString, QPixmap> pictures;
    // Pictures a worker decodes or has decoded, not yet taken by loadPicture().
    QHash<QString, std::shared_future<QImage>> decoding;
    std::vector<std::future<void>> workers;

private:
    static inline PictureCache* current = nullptr;
};

QString absolutePicturePath(const QString& fileName)
{
    return QFileInfo(picturePath(fileName)).absoluteFilePath();
}

// The pictures are PNG files of the program's own: read as such, without asking every image plugin
// whether it knows the format.
QImage decodePicture(const QString& path)
{
    QImageReader reader(path, "png");
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}
} // namespace

QString picturePath(const QString& fileName)
{
    return resourceRoot + QStringLiteral("/Resources/") + fileName;
}

QPixmap loadPicture(const QString& fileName)
{
    const QString path = absolutePicturePath(fileName);
    PictureCache* cache = PictureCache::instance();
    if (const auto cached = cache->pictures.constFind(path); cached != cache->pictures.cend())
        return *cached;
    QImage image;
    if (const auto prepared = cache->decoding.find(path); prepared != cache->decoding.end())
    {
        image = prepared->get();
        // The worker's copy goes with its entry, so that the pixmap takes the image over without copying.
        cache->decoding.erase(prepared);
    }
    else
    {
        image = decodePicture(path);
    }
    const QPixmap picture = QPixmap::fromImage(std::move(image));
    // A missing file is looked for again next time.
    if (!picture.isNull())
        cache->pictures.insert(path, picture);
    return picture;
}

void preparePictures(const QStringList& fileNames)
{
    PictureCache* cache = PictureCache::instance();
    std::erase_if(cache->workers, [](const std::future<void>& worker)
                  { return worker.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });

    std::vector<std::pair<QString, std::promise<QImage>>> batch;
    for (const QString& fileName : fileNames)
    {
        const QString path = absolutePicturePath(fileName);
        if (cache->pictures.contains(path) || cache->decoding.contains(path))
            continue;
        std::promise<QImage> decoded;
        cache->decoding.insert(path, decoded.get_future().share());
        batch.emplace_back(path, std::move(decoded));
    }
    if (batch.empty())
        return;
    cache->workers.push_back(std::async(std::launch::async,
                                        [batch = std::move(batch)]() mutable
                                        {
                                            for (auto& [path, promise] : batch)
                                            {
                                                // Fulfilled and let go at once: the image then
                                                // belongs to the waiting entry alone.
                                                std::promise<QImage> decoded = std::move(promise);
                                                decoded.set_value(decodePicture(path));
                                            }
                                        }));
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
