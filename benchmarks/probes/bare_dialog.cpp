// The baseline of the window benchmarks. Alone it shows the bare dialog until it is closed (the start-up
// benchmark measures its first paint through the first_paint probe). With --steps N it waits for the
// dialog's first paint, then runs N empty steps paced by a 10 ms single-shot timer, as the run
// controller paces a run, and reports their milliseconds (with the main_thread_sleeps library
// preloaded also the sleeps among them), the processor time they took and the peak memory.

#include "BareDialog.h"
#include "Measurement.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

BareDialog::BareDialog()
{
    setFixedSize(736, 482);
    auto* label = new QLabel(QStringLiteral("Welcome to Vistra Diagnostics"), this);
    label->setGeometry(84, 114, 330, 17);
    for (int index = 0; index < 4; ++index)
    {
        auto* button = new QPushButton(QStringLiteral("Button %1").arg(index + 1), this);
        button->setGeometry(71 + 90 * index, 22, 80, 30);
    }
}

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    BareDialog dialog;
    const QStringList arguments = QApplication::arguments();
    const qsizetype stepsAt = arguments.indexOf(QStringLiteral("--steps"));
    if (stepsAt < 0)
    {
        dialog.show();
        return QApplication::exec();
    }
    const int steps = arguments.value(stepsAt + 1).toInt();
    if (steps <= 0)
    {
        std::fprintf(stderr, "usage: bare_dialog [--steps N], N > 0\n");
        return 2;
    }
    showAndWaitUntilPainted(&dialog);

    QTimer stepTimer;
    stepTimer.setSingleShot(true);
    stepTimer.setInterval(10);
    QEventLoop loop;
    int done = 0;
    QObject::connect(&stepTimer, &QTimer::timeout,
                     [&]
                     {
                         if (++done == steps)
                             loop.quit();
                         else
                             stepTimer.start();
                     });
    const double processorAtStart = processorMilliseconds();
    const std::optional<double> sleptAtStart = mainThreadSleptMilliseconds();
    QElapsedTimer clock;
    clock.start();
    stepTimer.start();
    loop.exec();
    reportStretch(static_cast<double>(clock.nsecsElapsed()) / 1e6, sleptAtStart);
    report("processor_milliseconds", processorMilliseconds() - processorAtStart);
    report("peak_kib", peakMemoryKiB());
    return 0;
}
