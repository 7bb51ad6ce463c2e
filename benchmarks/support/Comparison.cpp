/*
 * Runs probe processes and compares their figures. runProbe starts one probe with the launch time
 * in its environment and reads its standard output into a Sample. alternate pairs project and
 * baseline runs into a Series. printFigure reduces each side of a Series to a median with its
 * lowest and highest value, and prints them with the ratio of the medians under the columns that
 * printHeader lays out.
 */
#include "Comparison.h"

#include "Measurement.h"

#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

Sample runProbe(const Probe& probe)
{
    QProcess process;
    QProcessEnvironment environment = probe.environment;
    // Stamped just before the start, so the probe's millisecondsSinceLaunch includes the process's
    // own start-up.
    environment.insert(QStringLiteral("VISTRA_PROBE_LAUNCHED_AT"), QString::number(monotonicNanoseconds()));
    process.setProcessEnvironment(environment);
    process.start(probe.program, probe.arguments);
    // 300000 ms is five minutes; a probe still running then, a crash or a nonzero exit code all
    // throw.
    const bool finished = process.waitForFinished(300000);
    const QString command = probe.program + QLatin1Char(' ') + probe.arguments.join(QLatin1Char(' '));
    if (!finished || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        throw std::runtime_error(qPrintable(command + QStringLiteral(" failed:\n") +
                                            QString::fromLocal8Bit(process.readAllStandardError())));
    Sample sample;
    for (const QByteArray& line : process.readAllStandardOutput().split('\n'))
    {
        // A line such as "peak_kib=51234.000" gives the key "peak_kib" and 51234; lines with no
        // '=' or with it first are skipped, and a name reported twice keeps its last value.
        const qsizetype equals = line.indexOf('=');
        if (equals > 0)
            sample.insert(QString::fromLatin1(line.left(equals)), line.mid(equals + 1).toDouble());
    }
    // A probe that exits successfully without reporting anything still counts as failed.
    if (sample.isEmpty())
        throw std::runtime_error(qPrintable(command + QStringLiteral(" reported nothing")));
    return sample;
}

Series alternate(const Probe& project, const Probe& baseline, int rounds)
{
    Series series;
    for (int round = 0; round < rounds; ++round)
    {
        // Even rounds run the project first and odd rounds the baseline first, so three rounds run
        // P B, B P, P B.
        if (round % 2 == 0)
        {
            series.project.append(runProbe(project));
            series.baseline.append(runProbe(baseline));
        }
        else
        {
            series.baseline.append(runProbe(baseline));
            series.project.append(runProbe(project));
        }
    }
    return series;
}

BenchmarkOptions parseOptions(int argc, char* argv[], int defaultRounds)
{
    // Arguments apply in order: "--short --rounds 5" gives five rounds with isShort still set,
    // while "--rounds 5 --short" gives one. An unknown argument or a count that is missing or not
    // above 0 throws the usage text.
    BenchmarkOptions options{defaultRounds, false};
    for (int index = 1; index < argc; ++index)
    {
        const QByteArray argument(argv[index]);
        if (argument == "--short")
        {
            options.isShort = true;
            options.rounds = 1;
        }
        else if (argument == "--rounds" && index + 1 < argc && QByteArray(argv[index + 1]).toInt() > 0)
        {
            options.rounds = QByteArray(argv[++index]).toInt();
        }
        else
        {
            throw std::runtime_error("usage: " + std::string(argv[0]) + " [--short] [--rounds N]");
        }
    }
    return options;
}

QProcessEnvironment probeEnvironment(const QString& home)
{
    // Offscreen windows need no display, settings the probes write go into home, and the caller's
    // VISTRA_BENCH_LOG does not reach them.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home);
    environment.remove(QStringLiteral("VISTRA_BENCH_LOG"));
    return environment;
}

namespace
{
struct Summary
{
    double median;
    double low;
    double high;
};

Summary summarize(const QList<Sample>& samples, const QString& key, double divisor)
{
    QList<double> values;
    for (const Sample& sample : samples)
    {
        // A sample lacking the key throws instead of being skipped, so both sides always compare
        // the same number of values.
        if (!sample.contains(key))
            throw std::runtime_error(qPrintable(QStringLiteral("a probe reported no ") + key));
        values.append(sample.value(key) / divisor);
    }
    std::sort(values.begin(), values.end());
    const qsizetype middle = values.size() / 2;
    // An even count averages the two middle values: sorted {3, 5, 8, 10} gives (5 + 8) / 2 = 6.5,
    // and {3, 5, 8} gives 5. Low and high are the first and last after sorting.
    const double median = values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
    return {median, values.constFirst(), values.constLast()};
}

QString formatted(const Summary& summary, const QString& unit)
{
    // For example "6.5 ms (3.0-10.0)".
    return QStringLiteral("%1 %2 (%3-%4)")
        .arg(summary.median, 0, 'f', 1)
        .arg(unit)
        .arg(summary.low, 0, 'f', 1)
        .arg(summary.high, 0, 'f', 1);
}
} // namespace

void printHeader(const QString& title, int rounds)
{
    std::printf("%s, %d alternated round%s: median (lowest-highest)\n", qPrintable(title), rounds,
                rounds == 1 ? "" : "s");
    std::printf("  %-62s %-26s %-26s %s\n", "figure", "project", "baseline", "ratio");
    std::fflush(stdout);
}

void printFigure(const QString& figure, const Series& series, const QString& key, double divisor,
                 const QString& unit)
{
    const Summary project = summarize(series.project, key, divisor);
    const Summary baseline = summarize(series.baseline, key, divisor);
    // The ratio is the project median over the baseline median, so 1.50 means the project's figure
    // is half again as large.
    std::printf("  %-62s %-26s %-26s %.2f\n", qPrintable(figure), qPrintable(formatted(project, unit)),
                qPrintable(formatted(baseline, unit)), project.median / baseline.median);
    std::fflush(stdout);
}
