// The suites' overhead: a run of the Pro and of the Trax suite from Start to the verdict against the
// same event loop running as many empty 10 ms steps, also less the sleeps the program and the
// simulated instrument take on the main thread, and the peak memory of the Pro run against that of the
// baseline's steps.

#include "Comparison.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <stdexcept>

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    try
    {
        const BenchmarkOptions options = parseOptions(argc, argv, 7);
        const QTemporaryDir home;
        const QString probes = QStringLiteral(BENCHMARK_PROBES_DIR);
        QProcessEnvironment environment = probeEnvironment(home.path());
        environment.insert(QStringLiteral("LD_PRELOAD"),
                           probes + QStringLiteral("/libmain_thread_sleeps.so"));

        printHeader(QStringLiteral("Suite runs (every sleep scaled by 0.001)"), options.rounds);
        for (const char* suite : {"Pro", "Trax"})
        {
            const QString benchFile = QString::fromLatin1(suite).toLower() + QStringLiteral(".json");
            const Probe run{probes + QStringLiteral("/suite_run"),
                            {QStringLiteral(VISTRA_BENCHES_DIR "/") + benchFile},
                            environment};
            // A first run, not counted, tells the number of steps.
            const int steps = static_cast<int>(runProbe(run).value(QStringLiteral("steps")));
            const Probe emptySteps{probes + QStringLiteral("/bare_dialog"),
                                   {QStringLiteral("--steps"), QString::number(steps)},
                                   environment};
            const Series series = alternate(run, emptySteps, options.rounds);
            printFigure(QStringLiteral("%1 suite on benches/%2, %3 steps, Start to verdict")
                            .arg(QString::fromLatin1(suite), benchFile)
                            .arg(steps),
                        series, QStringLiteral("milliseconds"), 1, QStringLiteral("ms"));
            printFigure(QStringLiteral("  less the sleeps of the program and the instrument in it"), series,
                        QStringLiteral("milliseconds_less_sleeps"), 1, QStringLiteral("ms"));
            printFigure(QStringLiteral("  processor time of that run"), series,
                        QStringLiteral("processor_milliseconds"), 1, QStringLiteral("ms"));
            if (QByteArray(suite) == "Pro")
                printFigure(QStringLiteral("peak memory during a Pro run"), series,
                            QStringLiteral("peak_kib"), 1024, QStringLiteral("MiB"));
        }
    }
    catch (const std::exception& error)
    {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
