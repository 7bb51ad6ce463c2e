/*
 * Holds a test's titles, its verdict and two parallel result texts, one translated for display and
 * one in English for the log. Every append helper extends both texts together, so they stay
 * aligned piece for piece.
 */
#include "k7Test.h"

#include <QObject>

k7Test::k7Test(const QString& title, const QString& logTitle) : title_(title), logTitle_(logTitle) {}

// tr looks the literal up in the QObject context, the same context in which QT_TRANSLATE_NOOP
// marks it.
k7Test::k7Test(const char* englishTitle)
    : k7Test(QObject::tr(englishTitle), QString::fromLatin1(englishTitle))
{
}

k7Test::~k7Test() = default;

bool k7Test::getResult(QString& text, QString& logText)
{
    text = resultText_;
    logText = resultLogText_;
    // passed_ stays false until setPassed runs, so a test queried before any step reports failure.
    return passed_;
}

bool k7Test::usesEmissionDialog()
{
    return false;
}

QColor k7Test::stepColor(unsigned short)
{
    return QColor();
}

bool k7Test::hasInstruction()
{
    return false;
}

QString k7Test::instruction()
{
    return QString();
}

bool k7Test::hasQuestion()
{
    return false;
}

QString k7Test::question(QString& firstButton, QString& secondButton)
{
    firstButton.clear();
    secondButton.clear();
    return QString();
}

void k7Test::setAnswer(bool) {}

bool k7Test::usesButtonDialog()
{
    return false;
}

QString k7Test::title()
{
    return title_;
}

QString k7Test::logTitle()
{
    return logTitle_;
}

bool k7Test::omitFromLog()
{
    return false;
}

bool k7Test::askRepeatOnFailure()
{
    return true;
}

void k7Test::appendResult(const QString& text, const QString& logText)
{
    // The fallback keeps the log text complete for pieces that need no translation, such as
    // separators and numbers.
    resultLogText_ += logText.isEmpty() ? text : logText;
    resultText_ += text;
}

void k7Test::clearResult()
{
    resultText_.clear();
    resultLogText_.clear();
}

void k7Test::appendLabel(const char* label)
{
    appendResult(QObject::tr(label), QString::fromLatin1(label));
}

void k7Test::appendPlain(const QString& text)
{
    appendResult(text, QString());
}

void k7Test::appendInstrumentValue(const QString& value)
{
    QString text = value;
    // Each character is replaced one for one, so the length is kept: "A\r\nB" becomes "A  B".
    for (QChar& character : text)
    {
        const QChar::Category category = character.category();
        if (category == QChar::Other_Control || category == QChar::Separator_Line ||
            category == QChar::Separator_Paragraph)
            character = QLatin1Char(' ');
    }
    appendPlain(text);
}

void k7Test::setPassed(bool passed)
{
    passed_ = passed;
}
