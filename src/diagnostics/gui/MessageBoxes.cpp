/*
 * Wraps QMessageBox in modal helpers. askQuestion adds two buttons with custom texts and reports
 * which one was clicked. The three show functions share showMessage and differ only in icon.
 */
#include "MessageBoxes.h"

#include <QMessageBox>
#include <QPushButton>

bool askQuestion(QWidget* parent, const QString& caption, const QString& text, const QString& firstButton,
                 const QString& secondButton)
{
    QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::NoButton, parent);
    // The roles let the style place the buttons; the result below compares the returned pointers,
    // not roles.
    QPushButton* first = box.addButton(firstButton, QMessageBox::YesRole);
    QPushButton* second = box.addButton(secondButton, QMessageBox::NoRole);
    box.setDefaultButton(first);
    // Escape and closing the box both click second, so the result is true only when first was
    // actually chosen.
    box.setEscapeButton(second);
    box.exec();
    return box.clickedButton() == first;
}

namespace
{
void showMessage(QWidget* parent, QMessageBox::Icon icon, const QString& caption, const QString& text)
{
    QMessageBox box(icon, caption, text, QMessageBox::Ok, parent);
    // Lets Escape and closing the box act as the OK button.
    box.setEscapeButton(QMessageBox::Ok);
    box.exec();
}
} // namespace

void showInformation(QWidget* parent, const QString& caption, const QString& text)
{
    showMessage(parent, QMessageBox::Information, caption, text);
}

void showWarning(QWidget* parent, const QString& caption, const QString& text)
{
    showMessage(parent, QMessageBox::Warning, caption, text);
}

void showCritical(QWidget* parent, const QString& caption, const QString& text)
{
    showMessage(parent, QMessageBox::Critical, caption, text);
}
