// Start-up: the program, launched offscreen with its splash time scaled away, until its main window is
// first painted, against a bare dialog of the same size with a label and four buttons; and the peak
// memory of both by then.

#include "Comparison.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <stdexcept>

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    try
    {
        const BenchmarkOptions options = parseOptions(argc, argv, 11);
        const QTemporaryDir home;
        const QString benchFile = home.filePath(QStringLiteral("bench.json"));
        QFile bench(benchFile);
        if (!bench.open(QIODevice::WriteOnly) || bench.write(R"({ "windows": { "timeScale": 0.001 } })") < 0)
            throw std::runtime_error("cannot write " + benchFile.toStdString());
        bench.close();

        const QString probes = QStringLiteral(BENCHMARK_PROBES_DIR);
        QProcessEnvironment environment = probeEnvironment(home.path());
        environment.insert(QStringLiteral("LD_PRELOAD"), probes + QStringLiteral("/libfirst_paint.so"));
        environment.insert(QStringLiteral("VISTRA_BENCH"), benchFile);

        Probe program{QStringLiteral(VISTRA_PROGRAM_DIR "/VistraDiagnostics"), {}, environment};
        program.environment.insert(QStringLiteral("VISTRA_PROBE_WINDOW"), QStringLiteral("k7Aid_MainDialog"));
        Probe bareDialog{probes + QStringLiteral("/bare_dialog"), {}, environment};
        bareDialog.environment.insert(QStringLiteral("VISTRA_PROBE_WINDOW"), QStringLiteral("QDialog"));

        if (!options.isShort)
            alternate(program, bareDialog, 1); // warms the file cache, not counted
        const Series series = alternate(program, bareDialog, options.rounds);
        printHeader(QStringLiteral("Start-up offscreen (splash time scaled by 0.001)"), options.rounds);
        printFigure(QStringLiteral("launch to main window first painted"), series,
                    QStringLiteral("milliseconds"), 1, QStringLiteral("ms"));
        printFigure(QStringLiteral("  processor time by then"), series,
                    QStringLiteral("processor_milliseconds"), 1, QStringLiteral("ms"));
        printFigure(QStringLiteral("peak memory at start-up"), series, QStringLiteral("peak_kib"), 1024,
                    QStringLiteral("MiB"));
    }
    catch (const std::exception& error)
    {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
