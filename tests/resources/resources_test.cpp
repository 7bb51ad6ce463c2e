// The program folder's resources: every picture the windows load, in the size their windows are
// laid out for; the compiled translations; the German translation complete and faithful to its
// sources; pages whose pictures exist.

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTranslator>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <vector>

namespace
{
// A compile-time string naming the folder that holds Resources, Languages and the pages; every
// path below is built from it.
const QString programDir = QStringLiteral(VISTRA_PROGRAM_DIR);

// A picture's file name, or a button's base name, together with the pixel size the file must have.
struct Picture
{
    const char* name;
    int width;
    int height;
};

// Window backgrounds fix their window's size; buttons and result pictures fill their widget.
const Picture windowPictures[] = {
    {"MainWindowWin.png", 736, 482},
    {"About.png", 395, 391},
    {"DeviceButtonTest.png", 294, 88},
    {"EmissionMeasure.png", 836, 582},
    {"EmissionMeasureDevice.png", 240, 334},
    {"WhitebaseWindow.png", 736, 408},
    {"RestoreWindow.png", 736, 408},
    {"TestInProgress.png", 53, 55},
    {"TestPass.png", 53, 55},
    {"TestFail.png", 53, 55},
};

// Base names only: each button has one file per state, and all of them share this size.
const Picture pictureButtons[] = {
    {"buttonStart", 46, 60},
    {"buttonHelp", 46, 60},
    {"buttonSupport", 73, 67},
    {"buttonContinue", 66, 60},
};

void expectPicture(const QString& name, int width, int height)
{
    // A null image means the file is absent or not readable as an image; a failed ASSERT returns
    // only from this helper, so the calling loop goes on to the next picture.
    const QImage image(programDir + QStringLiteral("/Resources/") + name);
    ASSERT_FALSE(image.isNull()) << name.toStdString() << " is missing or unreadable";
    EXPECT_EQ(image.width(), width) << name.toStdString();
    EXPECT_EQ(image.height(), height) << name.toStdString();
}

TEST(Pictures, EveryWindowPictureHasItsWindowsSize)
{
    for (const Picture& picture : windowPictures)
        expectPicture(QString::fromLatin1(picture.name), picture.width, picture.height);
}

TEST(Pictures, EveryPictureButtonHasItsFourStates)
{
    // Worked example: buttonStart gives buttonStartUp.png, buttonStartOver.png,
    // buttonStartDown.png and buttonStartDisabled.png, each 46 by 60.
    for (const Picture& button : pictureButtons)
        for (const char* state : {"Up", "Over", "Down", "Disabled"})
            expectPicture(QString::fromLatin1(button.name) + QLatin1String(state) + QStringLiteral(".png"),
                          button.width, button.height);
}

TEST(Translations, EachCompiledLanguageNamesItselfAndTranslates)
{
    const struct
    {
        const char* file;
        const char* context;
        const char* source;
        const char* translation;
    } cases[] = {
        {"Strings_en.qm", "k7Aid_MainDialog", "My language", "English"},
        {"Strings_de.qm", "k7Aid_MainDialog", "My language", "Deutsch"},
        {"Strings_de.qm", "QObject", "Pass", "Bestanden"},
        {"Strings_de.qm", "k7Aid_MainDialog", "ABORT", "ABGEBROCHEN"},
    };
    // Each case loads a fresh translator from the Languages folder; the first two cases check that
    // each language translates the same source text to its own name.
    for (const auto& c : cases)
    {
        QTranslator translator;
        ASSERT_TRUE(translator.load(QString::fromLatin1(c.file), programDir + QStringLiteral("/Languages")))
            << c.file;
        EXPECT_EQ(translator.translate(c.context, c.source).toStdString(), c.translation) << c.file;
    }
}

struct Message
{
    QString context;
    QString source;
    QString translation;
    QString type;
};

// Reads a .ts file as a stream of start elements. A name element sets the current context, a
// message element opens a new entry in that context, and the source and translation elements that
// follow fill the entry's fields. A failure to open or parse is reported, but whatever list was
// read so far is still returned.
std::vector<Message> readTranslationSource(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    std::vector<Message> messages;
    QXmlStreamReader xml(&file);
    QString context;
    while (!xml.atEnd())
    {
        // Only start elements matter here, because readElementText consumes each text up to its
        // end tag.
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("name"))
            context = xml.readElementText();
        else if (xml.name() == QLatin1String("message"))
            messages.push_back({context, {}, {}, {}});
        else if (xml.name() == QLatin1String("source"))
            messages.back().source = xml.readElementText();
        else if (xml.name() == QLatin1String("translation"))
        {
            // The type has to be read before readElementText, which moves the reader past the
            // element and its attributes.
            messages.back().type = xml.attributes().value(QLatin1String("type")).toString();
            messages.back().translation = xml.readElementText();
        }
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return messages;
}

QStringList placeholders(const QString& text)
{
    // Only single digits 1 to 9 count. Sorting lets a translation reorder its placeholders: "%2 of
    // %1" and "%1 von %2" both give %1, %2.
    static const QRegularExpression pattern(QStringLiteral("%[1-9]"));
    QStringList found;
    for (const auto& match : pattern.globalMatch(text))
        found << match.captured();
    found.sort();
    return found;
}

// Every text in use is translated and keeps what the program relies on: its placeholders, its line
// structure and a menu mnemonic where the source has one.
TEST(Translations, GermanIsCompleteAndKeepsPlaceholdersLinesAndMnemonics)
{
    const auto messages = readTranslationSource(QStringLiteral(VISTRA_TRANSLATIONS_DIR "/Strings_de.ts"));
    // More than 100 messages guards against a parse that found almost nothing and would pass every
    // check below.
    ASSERT_GT(messages.size(), 100u);
    for (const Message& m : messages)
    {
        // Texts the program no longer uses are kept for reuse; lrelease leaves them out.
        if (m.type == QLatin1String("vanished") || m.type == QLatin1String("obsolete"))
            continue;
        const std::string where = (m.context + QStringLiteral(": ") + m.source).toStdString();
        // Any other remaining type, such as unfinished, marks a text that still needs work.
        EXPECT_TRUE(m.type.isEmpty()) << where << " is " << m.type.toStdString();
        EXPECT_FALSE(m.translation.isEmpty()) << where;
        EXPECT_EQ(placeholders(m.translation), placeholders(m.source)) << where;
        // Worked example: a source with two line breaks needs a translation with exactly two. The
        // & check only asks that both texts have a mnemonic or that neither does.
        EXPECT_EQ(m.translation.count(QLatin1Char('\n')), m.source.count(QLatin1Char('\n'))) << where;
        EXPECT_EQ(m.translation.contains(QLatin1Char('&')), m.source.contains(QLatin1Char('&'))) << where;
    }
}

TEST(Pages, EveryPageIsThereAndEveryPictureAndStylesheetItUsesExists)
{
    // Captures the quoted value of each src attribute and of each href that directly follows
    // rel="stylesheet"; the path is then checked relative to the program folder, not to the page.
    static const QRegularExpression used(QStringLiteral("(?:src|rel=\"stylesheet\" href)=\"([^\"]+)\""));
    for (const char* name : {"Help_en.html", "Help_de.html", "support.html", "update.html", "logo.html"})
    {
        QFile page(programDir + QLatin1Char('/') + QLatin1String(name));
        ASSERT_TRUE(page.open(QIODevice::ReadOnly)) << name;
        const QString html = QString::fromUtf8(page.readAll());
        for (const auto& match : used.globalMatch(html))
            EXPECT_TRUE(QFile::exists(programDir + QLatin1Char('/') + match.captured(1)))
                << name << " uses " << match.captured(1).toStdString();
    }
}
} // namespace
