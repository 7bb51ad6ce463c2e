#pragma once
// What the engine's tests share: running a step and reading its result, and a translator that marks
// every translated text, so that a test sees which pieces went in as labels.

#include "k7Test.h"

#include <QString>
#include <QTranslator>

#include <ostream>

// Translates every text of context "QObject" into "<text>".
class MarkingTranslator : public QTranslator
{
public:
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* sourceText, const char* disambiguation = nullptr,
                      int n = -1) const override;
};

struct StepResult
{
    bool passed = false;
    QString text;    // display log
    QString logText; // English log
};

// Runs one step and reads its result back as the run controller does.
StepResult runStep(k7Test& test, unsigned short step);

// The result of a test run from step 0 to its last step, stopping at the first failed step.
StepResult runAllSteps(k7Test& test);

void PrintTo(const QString& text, std::ostream* os);
