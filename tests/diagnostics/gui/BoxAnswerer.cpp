/*
 * Polls every 5 ms for a visible modal message box, records its icon, caption and text, runs
 * whileOpen if set, then accepts the box.
 */
#include "BoxAnswerer.h"

#include <QApplication>

BoxAnswerer::BoxAnswerer()
{
    poll.setInterval(5);
    connect(&poll, &QTimer::timeout, this, &BoxAnswerer::answer);
    poll.start();
}

void BoxAnswerer::answer()
{
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible())
        return;
    boxes.append({box->icon(), box->windowTitle(), box->text()});
    if (whileOpen)
        whileOpen();
    box->accept();
}
