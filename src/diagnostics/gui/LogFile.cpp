/*
 * Builds a log's default file name and text, and writes the text with QSaveFile, which writes to a
 * temporary file and replaces the target only at commit. writeLogFile loops until every byte is
 * out and reports the first failure's error string.
 */
#include "LogFile.h"

#include <QFileInfo>
#include <QSaveFile>

QString logFileName(const QString& suiteLogName, const QDate& date)
{
    QString name = suiteLogName;
    name.remove(QStringLiteral("Tests"));
    name.replace(QLatin1Char(' '), QLatin1Char('_'));
    // Qt::ISODate gives yyyy-MM-dd, appended with no separator.
    return name + date.toString(Qt::ISODate);
}

QString withDefaultSuffix(const QString& chosenName, const QString& suffix)
{
    // Only the last path component is checked, so "logs.v1/run" still gets the suffix.
    if (QFileInfo(chosenName).fileName().contains(QLatin1Char('.')))
        return chosenName;
    return chosenName + suffix;
}

QString logFileText(const QString& displayLog, const QString& englishLog, bool withEnglishLog)
{
    if (!withEnglishLog)
        return displayLog;
    return displayLog + QStringLiteral("\n\n") + QString(26, QLatin1Char('*')) + QStringLiteral("\n\n") +
           englishLog;
}

bool writeLogFile(const QString& path, const QString& text, QString& error)
{
    const QString content = QChar(QChar::ByteOrderMark) + text;
    const char* data = reinterpret_cast<const char*>(content.utf16());
    // Bytes, not characters: 9 UTF-16 units plus the mark make 20 bytes.
    auto remaining = static_cast<qint64>(content.size() * sizeof(char16_t));

    // Unbuffered, so that every short write shows here rather than being lost in a buffer.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
    {
        error = file.errorString();
        return false;
    }
    while (remaining > 0)
    {
        const qint64 written = file.write(data, remaining);
        // A zero count is treated as failure too, otherwise the loop could spin forever.
        if (written <= 0)
        {
            error = file.errorString();
            return false;
        }
        data += written;
        remaining -= written;
    }
    // Leaving early without commit leaves the target untouched, because QSaveFile discards its
    // temporary file on destruction.
    if (!file.commit())
    {
        error = file.errorString();
        return false;
    }
    return true;
}
