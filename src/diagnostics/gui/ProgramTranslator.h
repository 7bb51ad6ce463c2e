#pragma once
// The one translator the program installs: its own translation file, backed by Qt's translation of
// its dialogs and buttons for the same language. It counts as empty when the program's own file is,
// so that Qt's translation never decides whether the windows renew their texts.

#include <QTranslator>

class ProgramTranslator : public QTranslator
{
public:
    explicit ProgramTranslator(QObject* parent = nullptr);

    // Loads "Strings_<id>.qm" from folder, and "qtbase_<id>.qm" from Qt's translations folder when
    // there is one; returns whether the program's own file could be loaded.
    bool loadLanguage(const QString& fileName, const QString& folder);

    QString translate(const char* context, const char* sourceText, const char* disambiguation,
                      int n) const override;
    bool isEmpty() const override;

private:
    QTranslator qtTranslation;
};
