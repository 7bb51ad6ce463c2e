/*
 * Loads the program's translation together with Qt's base translation for the same language id,
 * and answers each lookup from the program's file first.
 */
#include "ProgramTranslator.h"

#include <QLibraryInfo>

ProgramTranslator::ProgramTranslator(QObject* parent) : QTranslator(parent) {}

bool ProgramTranslator::loadLanguage(const QString& fileName, const QString& folder)
{
    QString id = fileName;
    // "Strings_de.qm" gives the id "de" and so "qtbase_de"; a failed load of Qt's file is ignored.
    id.remove(QStringLiteral("Strings_")).remove(QStringLiteral(".qm"));
    if (!id.isEmpty())
        (void)qtTranslation.load(QStringLiteral("qtbase_") + id.toLower(),
                                 QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    return QTranslator::load(fileName, folder);
}

QString ProgramTranslator::translate(const char* context, const char* sourceText, const char* disambiguation,
                                     int n) const
{
    const QString own = QTranslator::translate(context, sourceText, disambiguation, n);
    // An empty answer means the program's file has no text for this source text, so Qt's file is
    // asked instead.
    return own.isEmpty() ? qtTranslation.translate(context, sourceText, disambiguation, n) : own;
}

bool ProgramTranslator::isEmpty() const
{
    return QTranslator::isEmpty();
}
