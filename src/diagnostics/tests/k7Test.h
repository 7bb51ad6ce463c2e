#pragma once
// The base of every diagnostics test: a fixed number of steps that the run controller runs one at a
// time, each leaving a verdict and a result text in the user's language and in English.

#include <QColor>
#include <QString>

class k7Test
{
public:
    // title: the translated title; logTitle: the English one.
    k7Test(const QString& title, const QString& logTitle);
    virtual ~k7Test();

    k7Test(const k7Test&) = delete;
    k7Test& operator=(const k7Test&) = delete;

    virtual unsigned short stepCount() = 0;
    // Empties both result texts, appends the step's pieces, sets the verdict last.
    virtual void runStep(unsigned short step) = 0;
    // The last step's translated and English result texts; returns its verdict.
    virtual bool getResult(QString& text, QString& logText);
    // Whether the run shows the colour-patch dialog while this test runs.
    virtual bool usesEmissionDialog();
    // The patch colour for a step; invalid: the dialog shows its picture of the instrument instead.
    virtual QColor stepColor(unsigned short step);
    // An instruction shown in a box before step 0.
    virtual bool hasInstruction();
    virtual QString instruction();
    // A question asked before step 0 (before the instruction). The button texts come in with the
    // defaults and may be replaced.
    virtual bool hasQuestion();
    virtual QString question(QString& firstButton, QString& secondButton);
    virtual void setAnswer(bool firstButtonChosen);
    // Whether the run shows the button progress dialog while this test runs.
    virtual bool usesButtonDialog();
    virtual QString title();
    virtual QString logTitle();
    // Whether the test leaves no title and no blank line in the logs.
    virtual bool omitFromLog();
    // Whether a failed step offers the user to repeat the test.
    virtual bool askRepeatOnFailure();
    // Appends a piece to both result texts; an empty logText means the piece is the same in English.
    virtual void appendResult(const QString& text, const QString& logText);

    // A label: its translation (context "QObject") for the display log, the label for the English log.
    // The argument must be a literal marked with QT_TRANSLATE_NOOP("QObject", ...).
    void appendLabel(const char* label);
    // A separator or number: the same text in both logs.
    void appendPlain(const QString& text);
    // A text the instrument reported, the same in both logs; its line breaks and other control
    // characters become blanks, so that it cannot add lines of its own to the logs.
    void appendInstrumentValue(const QString& value);

protected:
    // For tests whose title is a literal marked with QT_TRANSLATE_NOOP("QObject", ...).
    explicit k7Test(const char* englishTitle);

    // Starts a step's result: both texts empty.
    void clearResult();
    void setPassed(bool passed);

private:
    bool passed_ = false;
    QString resultText_;
    QString resultLogText_;
    QString title_;
    QString logTitle_;
};
