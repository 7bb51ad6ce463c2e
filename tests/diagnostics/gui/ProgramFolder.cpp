/*
 * Builds a throwaway program folder in a temporary directory. It holds solid-colour pictures under
 * Resources at the listed sizes, plus 80×80 pictures for every button and state, and an empty
 * Languages folder. The constructor also sends user-scope native settings to a file in the folder
 * and makes the folder the current directory. The destructor restores only the directory.
 * Translations are written as .ts XML and compiled into Languages/ by running lrelease. Each
 * picture's colour comes from its name, so a test can check which picture a widget shows.
 */
#include "ProgramFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QSettings>
#include <QTest>

namespace
{
// Sizes matter: window tests compare dialog sizes against them, for example 294×88 and 836×582.
struct Picture
{
    const char* name;
    int width;
    int height;
};

const Picture pictures[] = {
    {"MainWindowWin.png", 736, 482},
    {"About.png", 395, 391},
    {"DeviceButtonTest.png", 294, 88},
    {"EmissionMeasure.png", 836, 582},
    {"EmissionMeasureDevice.png", 240, 334},
    {"TestPass.png", 53, 55},
    {"TestFail.png", 53, 55},
    {"TestInProgress.png", 53, 55},
    {"WhitebaseWindow.png", 736, 408},
    {"RestoreWindow.png", 736, 408},
};
// Every button is paired with every state, giving 4 × 4 = 16 files such as "buttonStartUp.png".
const char* const buttons[] = {"buttonStart", "buttonHelp", "buttonSupport", "buttonContinue"};
const char* const buttonStates[] = {"Up", "Over", "Down", "Disabled"};

// Escapes &, <, > and quotes, so context names, sources and translations can hold them inside the
// .ts XML.
QString xmlEscaped(const QString& text)
{
    return text.toHtmlEscaped();
}
} // namespace

ProgramFolder::ProgramFolder()
{
    QDir dir(folder.path());
    dir.mkdir(QStringLiteral("Resources"));
    dir.mkdir(QStringLiteral("Languages"));
    // On failure, QVERIFY returns from this lambda, not from the constructor. The test is marked
    // failed, but the remaining pictures are still written.
    auto save = [&](const QString& name, int width, int height)
    {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(pictureColor(name));
        QVERIFY(image.save(dir.filePath(QStringLiteral("Resources/") + name)));
    };
    for (const Picture& picture : pictures)
        save(QString::fromLatin1(picture.name), picture.width, picture.height);
    for (const char* button : buttons)
        for (const char* state : buttonStates)
            save(QString::fromLatin1(button) + QString::fromLatin1(state) + QStringLiteral(".png"), 80, 80);

    // Done before the directory change and never undone. It applies to the whole process, so later
    // settings objects also go here.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       dir.filePath(QStringLiteral("settings")));
    // Saved so the destructor can put the working directory back.
    previousDirectory = QDir::currentPath();
    QDir::setCurrent(folder.path());
}

ProgramFolder::~ProgramFolder()
{
    QDir::setCurrent(previousDirectory);
}

QColor ProgramFolder::pictureColor(const QString& name)
{
    // A colour of its own for every name.
    const size_t hash = qHash(name);
    // The low three bytes of the name's hash give red, green and blue. For example, a hash ending
    // in 0xA1B2C3 gives red 0xC3, green 0xB2 and blue 0xA1.
    return QColor::fromRgb(static_cast<int>(hash & 0xff), static_cast<int>((hash >> 8) & 0xff),
                           static_cast<int>((hash >> 16) & 0xff));
}

void ProgramFolder::addTranslation(const QString& fileName, const Messages& messages)
{
    QString source = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE TS>\n"
                                    "<TS version=\"2.1\">\n");
    // QMap iterates in key order, so the same messages always produce the same source text.
    for (auto context = messages.cbegin(); context != messages.cend(); ++context)
    {
        source += QStringLiteral("<context><name>") + xmlEscaped(context.key()) + QStringLiteral("</name>\n");
        for (auto message = context->cbegin(); message != context->cend(); ++message)
            source += QStringLiteral("<message><source>") + xmlEscaped(message.key()) +
                      QStringLiteral("</source><translation>") + xmlEscaped(message.value()) +
                      QStringLiteral("</translation></message>\n");
        source += QStringLiteral("</context>\n");
    }
    source += QStringLiteral("</TS>\n");

    // The source sits at the folder root as "<fileName>.ts", for example "Strings_de.qm.ts". Only
    // the compiled file goes under Languages.
    const QString tsPath = folder.filePath(fileName + QStringLiteral(".ts"));
    QFile ts(tsPath);
    QVERIFY(ts.open(QIODevice::WriteOnly));
    ts.write(source.toUtf8());
    ts.close();
    // The compiler path is fixed when the tests are built. The run is synchronous, and a nonzero
    // exit fails the test.
    QProcess lrelease;
    lrelease.start(QStringLiteral(LRELEASE_PATH), {QStringLiteral("-silent"), tsPath, QStringLiteral("-qm"),
                                                   folder.filePath(QStringLiteral("Languages/") + fileName)});
    QVERIFY(lrelease.waitForFinished());
    QCOMPARE(lrelease.exitCode(), 0);
}

void ProgramFolder::addGerman()
{
    // "QObject" is the context ScriptedTest translates its titles and "Step one" label in. The
    // verdicts and the menu text sit under the main window's context.
    addTranslation(QStringLiteral("Strings_de.qm"),
                   {{QStringLiteral("k7Aid_MainDialog"),
                     {{QStringLiteral("My language"), QStringLiteral("Deutsch")},
                      {QStringLiteral("PASS"), QStringLiteral("BESTANDEN")},
                      {QStringLiteral("FAIL"), QStringLiteral("FEHLER")},
                      {QStringLiteral("ABORT"), QStringLiteral("ABBRUCH")},
                      {QStringLiteral("&File"), QStringLiteral("&Datei")}}},
                    {QStringLiteral("QObject"),
                     {{QStringLiteral("General Information"), QStringLiteral("Allgemeine Informationen")},
                      {QStringLiteral("No Device"), QStringLiteral("Kein Gerät")},
                      {QStringLiteral("No device connected"), QStringLiteral("Kein Gerät angeschlossen")},
                      {QStringLiteral("Platform"), QStringLiteral("Plattform")},
                      {QStringLiteral("Step one"), QStringLiteral("Schritt eins")}}}});
}

void ProgramFolder::addEnglish()
{
    // Only the language name is given, so every other text stays in its English source.
    addTranslation(
        QStringLiteral("Strings_en.qm"),
        {{QStringLiteral("k7Aid_MainDialog"), {{QStringLiteral("My language"), QStringLiteral("English")}}}});
}

void ProgramFolder::addPage(const QString& name)
{
    // Nothing is closed explicitly: QFile closes the page when it goes out of scope.
    QFile page(folder.filePath(name));
    QVERIFY(page.open(QIODevice::WriteOnly));
    page.write("<html></html>\n");
}
