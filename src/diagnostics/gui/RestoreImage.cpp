#include "RestoreImage.h"

#include "DeviceContext.h"

#include <QIODevice>

RestoreImageRead readRestoreImage(QIODevice& file, QByteArray& image)
{
    image.clear();
    constexpr qint64 imageSize = static_cast<qint64>(eepromImageSize);
    if (file.size() != imageSize)
        return RestoreImageRead::WrongSize;
    // One byte more than wanted: a file that grew since its size was read is not the file checked.
    QByteArray read = file.read(imageSize + 1);
    if (read.size() != imageSize)
        return RestoreImageRead::Incomplete;
    image = std::move(read);
    return RestoreImageRead::Complete;
}
