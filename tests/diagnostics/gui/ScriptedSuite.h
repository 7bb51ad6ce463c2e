#pragma once
// Tests and a window whose suite a test scripts, to drive the run controller through every path.

#include "k7Aid_EmissionDialog.h"
#include "k7Aid_MainDialog.h"
#include "k7Test.h"
#include "k7TestSuite.h"

#include <QApplication>
#include <QCoreApplication>
#include <QStringList>

#include <functional>
#include <stdexcept>

// A test whose steps pass or fail as scripted; it writes what the run asked of it into a journal.
class ScriptedTest : public k7Test
{
public:
    ScriptedTest(const char* englishTitle, unsigned short stepTotal, QStringList& runJournal)
        : k7Test(QCoreApplication::translate("QObject", englishTitle), QString::fromLatin1(englishTitle)),
          steps(stepTotal), journal(runJournal)
    {
    }

    // Verdicts of the coming runStep calls, in order; when they run out, steps pass.
    QList<bool> verdicts;
    // The runStep call (counted from 0) that throws; -1: none.
    int throwingCall = -1;
    bool asks = false;
    bool instructs = false;
    bool emission = false;
    bool repeatable = true;
    bool omitted = false;
    // A passing step whose display text is empty while its English text is not.
    bool silentInDisplay = false;

    unsigned short stepCount() override { return steps; }
    void runStep(unsigned short step) override
    {
        journal << logTitle() + QStringLiteral(" step ") + QString::number(step);
        if (calls++ == throwingCall)
            throw std::runtime_error("instrument gone");
        clearResult();
        // A silent preparation step appends nothing.
        if (silentInDisplay)
            appendResult(QString(), QStringLiteral("English only"));
        else if (!omitted)
        {
            appendLabel("Step one");
            appendPlain(QStringLiteral(" ") + QString::number(step));
        }
        setPassed(verdicts.isEmpty() ? true : verdicts.takeFirst());
    }
    bool hasQuestion() override { return asks; }
    QString question(QString& firstButton, QString& secondButton) override
    {
        firstButton = QStringLiteral("LCD");
        secondButton = QStringLiteral("CRT");
        return QStringLiteral("Which screen?");
    }
    void setAnswer(bool firstButtonChosen) override
    {
        journal << logTitle() +
                       (firstButtonChosen ? QStringLiteral(" answer LCD") : QStringLiteral(" answer CRT"));
    }
    bool hasInstruction() override { return instructs; }
    QString instruction() override { return QStringLiteral("Do this"); }
    bool usesEmissionDialog() override { return emission; }
    QColor stepColor(unsigned short step) override { return step == 0 ? QColor() : QColor(Qt::white); }
    bool askRepeatOnFailure() override { return repeatable; }
    bool omitFromLog() override { return omitted; }

private:
    unsigned short steps;
    QStringList& journal;
    int calls = 0;
};

class ScriptedSuite : public k7TestSuite
{
public:
    explicit ScriptedSuite(const QString& logName = QStringLiteral("Scripted Tests"))
        : k7TestSuite(logName, logName)
    {
    }
};

// The window with the suite of the test's choosing.
class ScriptedMainDialog : public k7Aid_MainDialog
{
public:
    std::function<k7TestSuite*()> makeSuite;

protected:
    k7TestSuite* createSuite() override { return makeSuite ? makeSuite() : k7Aid_MainDialog::createSuite(); }
};

inline k7Aid_EmissionDialog* visibleEmissionDialog()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<k7Aid_EmissionDialog*>(widget);
            dialog != nullptr && dialog->isVisible())
            return dialog;
    return nullptr;
}
