#pragma once
// Side-by-side figures of the program and a baseline program: both run as probe processes in
// alternation, each figure printed as the medians and ranges of both sides and the ratio of the medians.

#include <QList>
#include <QMap>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

struct Probe
{
    QString program;
    QStringList arguments;
    QProcessEnvironment environment;
};

// One probe process's figures by name, as it reported them.
using Sample = QMap<QString, double>;

// Runs the probe to its end; throws std::runtime_error with its error output when it fails.
Sample runProbe(const Probe& probe);

struct Series
{
    QList<Sample> project;
    QList<Sample> baseline;
};

// rounds of one project and one baseline run, the order swapped every round so that a slow drift of
// the machine weighs on both sides alike.
Series alternate(const Probe& project, const Probe& baseline, int rounds);

struct BenchmarkOptions
{
    int rounds;
    bool isShort;
};

// --short: one round, only to show that the benchmark works; --rounds N.
BenchmarkOptions parseOptions(int argc, char* argv[], int defaultRounds);

// The environment of every probe: offscreen windows, settings in home.
QProcessEnvironment probeEnvironment(const QString& home);

void printHeader(const QString& title, int rounds);
// One figure: the values named key of both sides, divided by divisor, in unit.
void printFigure(const QString& figure, const Series& series, const QString& key, double divisor,
                 const QString& unit);
