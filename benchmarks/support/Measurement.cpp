/*
 * Gathers a process's figures from Linux sources and prints them as name=value lines for runProbe.
 * The sleep count comes from a symbol the preloaded main_thread_sleeps library exports, and
 * showAndWaitUntilPainted blocks in a nested event loop until a paint arrives.
 */
#include "Measurement.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QWidget>

#include <dlfcn.h>

#include <chrono>
#include <cstdio>
#include <ctime>

double peakMemoryKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine())
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble();
    return 0;
}

qint64 monotonicNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double processorMilliseconds()
{
    timespec spent{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &spent);
    // For example 2 s and 500000000 ns give 2500 ms.
    return static_cast<double>(spent.tv_sec) * 1e3 + static_cast<double>(spent.tv_nsec) / 1e6;
}

double millisecondsSinceLaunch()
{
    const qint64 launchedAt = qEnvironmentVariable("VISTRA_PROBE_LAUNCHED_AT").toLongLong();
    // Both this process and runProbe read steady_clock, which on Linux is one system-wide
    // monotonic clock, so their values can be subtracted.
    return static_cast<double>(monotonicNanoseconds() - launchedAt) / 1e6;
}

std::optional<double> mainThreadSleptMilliseconds()
{
    using Count = double (*)();
    // RTLD_DEFAULT searches every loaded object, so the symbol is found only when the library is
    // preloaded; being static, the lookup happens once.
    static const auto count = reinterpret_cast<Count>(dlsym(RTLD_DEFAULT, "vistraProbeSleptMilliseconds"));
    if (count == nullptr)
        return std::nullopt;
    return count();
}

void report(const char* name, double value)
{
    std::printf("%s=%.3f\n", name, value);
    std::fflush(stdout);
}

void reportStretch(double milliseconds, std::optional<double> sleptAtStart)
{
    report("milliseconds", milliseconds);
    const std::optional<double> sleptNow = mainThreadSleptMilliseconds();
    if (!sleptAtStart || !sleptNow)
        return;
    // For a 120 ms stretch during which the count went from 40 to 100, slept is 60 and the stretch
    // less sleeps is 60.
    const double slept = *sleptNow - *sleptAtStart;
    report("slept_milliseconds", slept);
    report("milliseconds_less_sleeps", milliseconds - slept);
}

namespace
{
// Notes the first paint of one widget, once the whole paint pass is done.
class FirstPaintWatcher : public QObject
{
public:
    explicit FirstPaintWatcher(QEventLoop& paintedLoop) : loop(paintedLoop) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        return false;
    }

private:
    QEventLoop& loop;
};
} // namespace

void showAndWaitUntilPainted(QWidget* window)
{
    QEventLoop loop;
    FirstPaintWatcher watcher(loop);
    window->installEventFilter(&watcher);
    window->show();
    loop.exec();
    // The watcher lives on this stack frame, so it is removed before it goes out of scope.
    window->removeEventFilter(&watcher);
}
