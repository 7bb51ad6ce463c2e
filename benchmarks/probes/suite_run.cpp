// One run of the program's suite on a bench file, driven through the main window the way a quick user
// drives it: every box is answered at once and Continue is pressed as soon as the colour patches
// show. Every sleep of the bench is scaled down. Reports the passing steps the run took, the
// milliseconds from Start to the verdict (with the main_thread_sleeps library preloaded also the
// sleeps among them), the processor time the process spent meanwhile and the peak memory by then.
// With --screenshot FILE it also saves the main window as it looks after the verdict, to compare the
// looks of two builds.

#include "Measurement.h"
#include "PaintingThreads.h"
#include "Pictures.h"
#include "XBitmapButton.h"
#include "bench/bench.h"
#include "k7Aid_EmissionDialog.h"
#include "k7Aid_MainDialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMessageBox>
#include <QProgressBar>
#include <QTextEdit>

#include <cstdio>

namespace
{
// Closes every box through its Escape button and presses Continue, each once the event loop is back.
class QuickUser : public QObject
{
protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() != QEvent::Show)
            return false;
        if (auto* box = qobject_cast<QMessageBox*>(object))
            QMetaObject::invokeMethod(
                box, [box] { box->escapeButton()->click(); }, Qt::QueuedConnection);
        else if (auto* patches = qobject_cast<k7Aid_EmissionDialog*>(object))
            QMetaObject::invokeMethod(patches, &k7Aid_EmissionDialog::onButtonContinue, Qt::QueuedConnection);
        return false;
    }
};

// The run has its verdict once Start is enabled again.
class VerdictWatcher : public QObject
{
public:
    explicit VerdictWatcher(QEventLoop& runLoop) : loop(runLoop) {}

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() == QEvent::EnabledChange && static_cast<QWidget*>(object)->isEnabled())
            loop.quit();
        return false;
    }

private:
    QEventLoop& loop;
};
} // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    limitPaintingThreads();
    const QStringList arguments = QApplication::arguments();
    const bool withScreenshot = arguments.size() == 4 && arguments[2] == QStringLiteral("--screenshot");
    if (arguments.size() != 2 && !withScreenshot)
    {
        std::fprintf(stderr, "usage: suite_run BENCH_FILE [--screenshot FILE]\n");
        return 2;
    }
    vistra::bench::BenchConfig bench = vistra::bench::loadBenchFile(argv[1]);
    bench.windows.timeScale = 0.001;
    vistra::bench::configure(bench);
    QDir::setCurrent(QStringLiteral(VISTRA_PROGRAM_DIR));

    k7Aid_MainDialog window;
    setWindowPicture(&window, QStringLiteral("MainWindowWin.png"));
    showAndWaitUntilPainted(&window);

    QuickUser user;
    application.installEventFilter(&user);
    int steps = 0;
    QObject::connect(window.progressBarSingle, &QProgressBar::valueChanged,
                     [&steps](int value)
                     {
                         if (value > 0)
                             ++steps;
                     });
    QEventLoop loop;
    VerdictWatcher verdict(loop);
    window.buttonStart->installEventFilter(&verdict);

    const double processorAtStart = processorMilliseconds();
    const std::optional<double> sleptAtStart = mainThreadSleptMilliseconds();
    QElapsedTimer clock;
    clock.start();
    window.onStart();
    loop.exec();
    const double milliseconds = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    const double processor = processorMilliseconds() - processorAtStart;

    if (!window.englishLog().endsWith(QStringLiteral("*** PASS ***\n")))
    {
        std::fprintf(stderr, "the run did not pass:\n%s", qPrintable(window.englishLog()));
        return 1;
    }
    if (withScreenshot)
    {
        QCoreApplication::processEvents();
        if (!window.grab().save(arguments[3]))
        {
            std::fprintf(stderr, "cannot save %s\n", qPrintable(arguments[3]));
            return 1;
        }
    }
    report("steps", steps);
    reportStretch(milliseconds, sleptAtStart);
    report("processor_milliseconds", processor);
    report("peak_kib", peakMemoryKiB());
    return 0;
}
