/*
 * Caps Qt's global thread pool at one thread, which also binds every other user of that pool.
 */
#include "PaintingThreads.h"

#include <QThreadPool>

void limitPaintingThreads()
{
    QThreadPool::globalInstance()->setMaxThreadCount(1);
}
