#pragma once
// Answers the modal message boxes that a window opens inside its own calls, and keeps what they said.
// The boxes run their own event loop, in which this object's timer finds and accepts them.

#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

class BoxAnswerer : public QObject
{
public:
    struct Box
    {
        QMessageBox::Icon icon;
        QString caption;
        QString text;
    };

    BoxAnswerer();

    QList<Box> boxes;
    // Runs while a box is open, before it is answered.
    std::function<void()> whileOpen;

private:
    void answer();

    QTimer poll;
};
