#pragma once
// The modal boxes the program asks and tells with, each built with its own button texts.

#include <QString>

class QWidget;

// A question with two buttons; Enter chooses the first, Escape (and closing the box) the second.
// Returns whether the first was chosen.
bool askQuestion(QWidget* parent, const QString& caption, const QString& text, const QString& firstButton,
                 const QString& secondButton);

// An information box with one OK button.
void showInformation(QWidget* parent, const QString& caption, const QString& text);

// A warning box with one OK button.
void showWarning(QWidget* parent, const QString& caption, const QString& text);

// A critical box with one OK button.
void showCritical(QWidget* parent, const QString& caption, const QString& text);
