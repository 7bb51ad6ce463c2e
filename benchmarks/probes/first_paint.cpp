// Loaded into a program through LD_PRELOAD: once the program's window of the class named by
// VISTRA_PROBE_WINDOW has been painted for the first time, reports the milliseconds since the launch,
// the processor time and the peak memory by then, and ends the process.

#include "Measurement.h"

#include <QApplication>
#include <QWidget>

#include <unistd.h>

namespace
{
class WindowPaintWatcher : public QObject
{
public:
    WindowPaintWatcher(QByteArray watchedClass, QObject* parent)
        : QObject(parent), windowClass(std::move(watchedClass))
    {
    }

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (painted || event->type() != QEvent::Paint || !object->isWidgetType() ||
            !static_cast<QWidget*>(object)->isWindow() || windowClass != object->metaObject()->className())
            return false;
        painted = true;
        // Queued: the figures are taken once the whole paint pass, children included, is done.
        QMetaObject::invokeMethod(
            this,
            []
            {
                report("milliseconds", millisecondsSinceLaunch());
                report("processor_milliseconds", processorMilliseconds());
                report("peak_kib", peakMemoryKiB());
                _exit(0);
            },
            Qt::QueuedConnection);
        return false;
    }

private:
    QByteArray windowClass;
    bool painted = false;
};

void watchFirstPaint()
{
    QCoreApplication* application = QCoreApplication::instance();
    application->installEventFilter(new WindowPaintWatcher(qgetenv("VISTRA_PROBE_WINDOW"), application));
}
} // namespace

Q_COREAPP_STARTUP_FUNCTION(watchFirstPaint)
