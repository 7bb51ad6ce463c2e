/*
 * Answers the modal message boxes and file dialogs that the code under test opens, using queues a
 * test fills beforehand. A 5 ms timer checks the active modal widget. Each message box it finds is
 * recorded, then consumes one queued button text. Each file dialog it finds consumes one queued
 * file name. The timer also fires inside the nested event loop that a modal exec() runs, so
 * answers arrive while the tested code is blocked waiting.
 */
#include "ModalAnswerer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

ModalAnswerer::ModalAnswerer()
{
    // The timer is never stopped, so polling lasts as long as the answerer lives.
    connect(&timer, &QTimer::timeout, this, &ModalAnswerer::answer);
    timer.start(5);
}

void ModalAnswerer::answer()
{
    QWidget* modal = QApplication::activeModalWidget();
    // A box that exists but is not shown yet is left for a later tick, so it is recorded only once
    // it is up.
    if (auto* box = qobject_cast<QMessageBox*>(modal); box != nullptr && box->isVisible())
    {
        QStringList buttonTexts;
        for (QAbstractButton* button : box->buttons())
            buttonTexts << button->text();
        const QString seen = box->windowTitle() + QStringLiteral(" | ") + box->text() +
                             QStringLiteral(" | ") + buttonTexts.join(QStringLiteral(", "));
        boxes << seen;
        icons << box->icon();
        // A box with no scripted answer is still closed, so the test cannot stall on it.
        if (answers.isEmpty())
        {
            unanswered << seen;
            box->escapeButton()->click();
            return;
        }
        // The answer is used up even when no button matches, so a mismatch shifts nothing for
        // later boxes.
        const QString text = answers.dequeue();
        for (QAbstractButton* button : box->buttons())
            if (button->text() == text)
            {
                button->click();
                return;
            }
        unanswered << seen + QStringLiteral(" (no button ") + text + QStringLiteral(")");
        box->escapeButton()->click();
    }
    else if (auto* dialog = qobject_cast<QFileDialog*>(modal); dialog != nullptr && dialog->isVisible())
    {
        // QList::value(0) gives an empty string when nothing is preselected, so there is one entry
        // for every dialog.
        proposedFiles << dialog->selectedFiles().value(0);
        const QString fileName = files.isEmpty() ? QString() : files.dequeue();
        // An empty queue and an empty queued name both cancel.
        if (fileName.isEmpty())
        {
            dialog->reject();
            return;
        }
        // The name is selected before accepting, so the dialog reports this file to its caller.
        dialog->selectFile(fileName);
        static_cast<QDialog*>(dialog)->accept();
    }
}
