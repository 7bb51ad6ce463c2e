/*
 * Supplies the main shared by the engine test executables, which installs a translator wrapping
 * each QObject-context text in angle brackets before gtest runs, plus helpers that run one step or
 * every step of a k7Test and gather its pass flag and both logs.
 */
#include "test_support.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

QString MarkingTranslator::translate(const char* context, const char* sourceText, const char*, int) const
{
    if (QLatin1String(context) != QLatin1String("QObject"))
        return QString();
    return QLatin1Char('<') + QString::fromLatin1(sourceText) + QLatin1Char('>');
}

StepResult runStep(k7Test& test, unsigned short step)
{
    test.runStep(step);
    StepResult result;
    result.passed = test.getResult(result.text, result.logText);
    return result;
}

StepResult runAllSteps(k7Test& test)
{
    StepResult result;
    for (unsigned short step = 0; step < test.stepCount(); ++step)
    {
        result = runStep(test, step);
        if (!result.passed)
            break;
    }
    // After a full pass this is the last step's result; with zero steps it is the default, not
    // passed.
    return result;
}

void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

// Every engine test executable runs with the marking translator installed.
int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    MarkingTranslator translator;
    QCoreApplication::installTranslator(&translator);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
