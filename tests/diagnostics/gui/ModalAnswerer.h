#pragma once
// Answers the program's modal message boxes and file dialogs the way a test scripts it, and records
// what they asked. A box without a scripted answer is recorded and closed through its Escape button,
// so a test never hangs on it.

#include <QObject>
#include <QQueue>
#include <QStringList>
#include <QTimer>

class ModalAnswerer : public QObject
{
    Q_OBJECT

public:
    ModalAnswerer();

    // The next message box is answered with the button of this text.
    void clickButton(const QString& text) { answers.enqueue(text); }
    // The next file dialog is accepted with this file name, or cancelled when it is empty.
    void chooseFile(const QString& fileName) { files.enqueue(fileName); }

    // Every box seen: "caption | text | button, button", and its icon.
    QStringList boxes;
    QList<int> icons;
    // Boxes that had no scripted answer.
    QStringList unanswered;
    // The file each file dialog proposed when it opened.
    QStringList proposedFiles;
    int pendingAnswers() const { return static_cast<int>(answers.size() + files.size()); }

private:
    void answer();

    QTimer timer;
    QQueue<QString> answers;
    QQueue<QString> files;
};
