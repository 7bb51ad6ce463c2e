#pragma once
// A temporary program folder for the window tests: solid-colour pictures under the names the program
// loads, translation files compiled from small sources, pages; the current directory while it lives.
// Settings go to a private folder and start empty.

#include <QColor>
#include <QMap>
#include <QString>
#include <QTemporaryDir>

class ProgramFolder
{
public:
    ProgramFolder();
    ~ProgramFolder();

    QString path() const { return folder.path(); }
    QString filePath(const QString& name) const { return folder.filePath(name); }

    // The colour of a fixture picture ("buttonStartUp.png", "TestFail.png", ...).
    static QColor pictureColor(const QString& name);

    // Compiles a translation file Languages/<fileName> from context -> (source -> translation).
    using Messages = QMap<QString, QMap<QString, QString>>;
    void addTranslation(const QString& fileName, const Messages& messages);
    // The German translation the tests use: a language name, a few test titles and the verdicts.
    void addGerman();
    void addEnglish();

    void addPage(const QString& name);

private:
    QTemporaryDir folder;
    QString previousDirectory;
};
