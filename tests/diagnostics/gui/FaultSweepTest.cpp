// Every SDK call of every suite's run failing in turn: once with an error status from that call on,
// once with the instrument answering no more from there. Each time the run ends with exactly one
// verdict, the logs keep every line written before the fault in both languages, no window is left
// open, and the next run on a healthy bench passes. Each problem is reported whole as a warning of its
// own, first where the run ended, and all of them are kept in FaultSweepTest-<data tag>-problems.txt in
// the folder the test was started in.

#include "ModalAnswerer.h"
#include "PatchWatcher.h"
#include "ProgramFolder.h"
#include "ProgramSettings.h"
#include "ScriptedSuite.h"
#include "bench/bench.h"

#include <vistra/win32_testing.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

namespace
{

using vistra::bench::BenchConfig;
using vistra::bench::InstrumentConfig;
using vistra::bench::InstrumentKind;

enum class Fault
{
    Status,        // the call, and every later call of its operation, returns an error status
    StopsAnswering // the instrument answers no call from this one on
};

// Time scale of the sweep's bench: a second of the instrument's time takes a millisecond.
constexpr double fastTime = 0.001;
// The status the failing calls return: "no instrument answers", an error for every operation.
constexpr int failingStatus = 1;

BenchConfig benchWith(const InstrumentConfig& instrument)
{
    BenchConfig bench;
    bench.windows.timeScale = fastTime;
    bench.instruments = {instrument};
    return bench;
}

InstrumentConfig suiteInstrument(const QString& suite)
{
    if (suite == QLatin1String("pro"))
        return InstrumentConfig::forKind(InstrumentKind::Pro);
    if (suite == QLatin1String("monitor"))
        return InstrumentConfig::forKind(InstrumentKind::Monitor);
    if (suite == QLatin1String("trax"))
        return InstrumentConfig::forKind(InstrumentKind::Trax);
    InstrumentConfig display = InstrumentConfig::forKind(InstrumentKind::Display);
    if (suite == QLatin1String("display without ambient light"))
        display.modes = {"SingleEmission"};
    else if (suite == QLatin1String("display lite"))
    {
        display.subType = "DisplayLt";
        display.modes = {"SingleEmission"};
    }
    return display;
}

// The SDK calls of the bench's call log, as they come.
class CallLog
{
public:
    explicit CallLog(const QString& path) : file(path) {}

    // Every call since the last look.
    QStringList newCalls()
    {
        if (!file.isOpen() && !file.open(QIODevice::ReadOnly))
            return {};
        pending += file.readAll();
        QStringList calls;
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0)
        {
            const QByteArray line = pending.left(end);
            pending.remove(0, end + 1);
            if (line.startsWith("sdk "))
                calls << QString::fromLatin1(line.mid(4));
        }
        return calls;
    }

private:
    QFile file;
    QByteArray pending;
};

// The logs between two steps, and how many SDK calls the run had made by then.
struct Snapshot
{
    qsizetype calls;
    QString displayLog;
    QString englishLog;
};

struct Run
{
    QStringList calls;
    QList<Snapshot> snapshots;
    QString displayLog;
    QString englishLog;
    bool ended = false;
    QStringList windowsLeft;
};

// The date line changes from run to run.
QString withoutTime(QString log)
{
    static const QRegularExpression dateLine(QStringLiteral("(  Date and Time: )[^\n]*"));
    return log.replace(dateLine, QStringLiteral("\\1(now)"));
}

int verdictLines(const QString& log)
{
    int count = 0;
    for (const QString& line : log.split(QLatin1Char('\n')))
        if (line.startsWith(QStringLiteral("*** ")))
            ++count;
    return count;
}

// The name of the operation in a call-log line: "setOption(\"DeviceType\", ...) = 0" gives setOption.
QString operation(const QString& call)
{
    return call.left(call.indexOf(QLatin1Char('(')));
}

// Operations whose answer the program does not judge: setOption results are never looked at, a
// table status other than 0 only means that no table carries the instrument, and an option value is
// shown as the SDK gives it, empty too.
bool isUnjudged(const QString& operationName)
{
    return operationName == QLatin1String("setOption") || operationName == QLatin1String("getTableStatus") ||
           operationName == QLatin1String("getOption");
}

// Whether every call that the fault answered differently was one of an operation the program does not
// judge, so that the run may still pass.
bool onlyUnjudgedAnswersChanged(const QStringList& healthy, const QStringList& faulted)
{
    if (healthy.size() != faulted.size())
        return false;
    for (qsizetype index = 0; index < healthy.size(); ++index)
    {
        // The scanning-table test parks the head after its scan without looking at the result.
        const bool parkAfterScan = operation(faulted.at(index)) == QLatin1String("tableMoveHome") &&
                                   index > 0 &&
                                   operation(faulted.at(index - 1)) == QLatin1String("tableScanLine");
        if (healthy.at(index) != faulted.at(index) && !isUnjudged(operation(faulted.at(index))) &&
            !parkAfterScan)
            return false;
    }
    return true;
}

// Runs the suite of the instrument the bench attaches; the user answers every box through its Escape
// button (OK, the second choice, No to a repeat) and presses Continue at once.
Run runOnBench(k7Aid_MainDialog& window, const BenchConfig& bench, CallLog& callLog)
{
    vistra::bench::configure(bench);
    callLog.newCalls();
    Run run;
    ModalAnswerer answerer;
    PatchWatcher hands;
    QTimer lookout;
    QObject::connect(&lookout, &QTimer::timeout,
                     [&]
                     {
                         run.calls << callLog.newCalls();
                         const QString englishLog = window.englishLog();
                         if (run.snapshots.isEmpty() || run.snapshots.constLast().calls != run.calls.size() ||
                             run.snapshots.constLast().englishLog != englishLog)
                             run.snapshots << Snapshot{run.calls.size(), window.displayLog(), englishLog};
                     });
    window.onStart();
    lookout.start(0);
    run.ended = QTest::qWaitFor([&] { return !window.isRunInProgress(); }, 60000);
    lookout.stop();
    run.calls << callLog.newCalls();
    run.displayLog = window.displayLog();
    run.englishLog = window.englishLog();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget != &window && widget->isVisible())
            run.windowsLeft << QString::fromLatin1(widget->metaObject()->className());
    return run;
}

// Where a run ended, for a report: the test and its last line before the verdict, or the last lines of
// the log when the run did not end or wrote no verdict.
QString whereItEnded(const QString& which, const Run& run)
{
    const QStringList lines = run.englishLog.split(QLatin1Char('\n'));
    const auto verdict =
        std::find_if(lines.begin(), lines.end(),
                     [](const QString& line) { return line.startsWith(QStringLiteral("*** ")); });
    if (!run.ended || verdict == lines.end())
    {
        QStringList last;
        for (auto line = lines.rbegin(); line != lines.rend() && last.size() < 5; ++line)
            if (!line->isEmpty())
                last.prepend(*line);
        return which +
               (run.ended ? QStringLiteral(" run wrote no verdict") : QStringLiteral(" run did not end")) +
               QStringLiteral("; its log ends:\n") + last.join(QLatin1Char('\n'));
    }
    auto step = verdict;
    while (step != lines.begin() && (step - 1)->isEmpty())
        --step;
    if (step == lines.begin())
        return which + QStringLiteral(" run wrote its verdict first: ") + *verdict;
    --step;
    auto title = step;
    while (title != lines.begin() && !(title - 1)->isEmpty())
        --title;
    const QString at = title == step ? QStringLiteral(" (no line of its own)")
                                     : QStringLiteral(" at \"%1\"").arg(step->trimmed());
    return which + QStringLiteral(" run ended in \"%1\"%2, %3").arg(*title, at, *verdict);
}

// The file that keeps the problems of one data tag in full, in the given folder.
QString problemsFilePath(const QString& folder)
{
    QString tag = QString::fromLatin1(QTest::currentDataTag());
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9]+"));
    tag.replace(unsafe, QStringLiteral("-"));
    return QDir(folder).absoluteFilePath(QStringLiteral("FaultSweepTest-%1-problems.txt").arg(tag));
}

// Each problem as a warning of its own (Qt Test prints those whole, where it cuts a failure's message at
// about 1 KB) and all of them in the file; the failure message names the file.
QString reportProblems(const QStringList& problems, const QString& path)
{
    for (const QString& problem : problems)
        qWarning("%s", qPrintable(problem));
    QFile file(path);
    const bool written = file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text) &&
                         file.write(problems.join(QStringLiteral("\n\n")).toUtf8() + '\n') >= 0 &&
                         file.flush();
    return QStringLiteral("%1 problems, each above as a warning, all in %2%3; the first: %4")
        .arg(problems.size())
        .arg(path, written ? QString() : QStringLiteral(" (could not be written)"),
             problems.constFirst().section(QLatin1Char('\n'), 0, 0));
}

// The logs as they stood just before the call with this index.
Snapshot logsBeforeCall(const Run& run, qsizetype call)
{
    Snapshot before{0, QString(), QString()};
    for (const Snapshot& snapshot : run.snapshots)
        if (snapshot.calls <= call)
            before = snapshot;
    return before;
}

} // namespace

Q_DECLARE_METATYPE(Fault)

class FaultSweepTest : public QObject
{
    Q_OBJECT

private:
    // The folder the test was started in (its build folder under ctest), before the program folder
    // becomes the current directory: the problems files are kept there.
    const QString workingFolder = QDir::currentPath();
    ProgramFolder folder;

private slots:
    void initTestCase()
    {
        folder.addEnglish();
        folder.addGerman();
    }

    void everySdkFailureEndsInOneTrueVerdict_data()
    {
        QTest::addColumn<QString>("suite");
        QTest::addColumn<Fault>("fault");
        for (const char* suite :
             {"pro", "monitor", "display", "display without ambient light", "display lite", "trax"})
        {
            QTest::addRow("%s, status", suite) << QString::fromLatin1(suite) << Fault::Status;
            QTest::addRow("%s, stops answering", suite)
                << QString::fromLatin1(suite) << Fault::StopsAnswering;
        }
    }

    void everySdkFailureEndsInOneTrueVerdict()
    {
        QFETCH(QString, suite);
        QFETCH(Fault, fault);
        const QString problemsFile = problemsFilePath(workingFolder);
        QFile::remove(problemsFile); // of an earlier sweep
        // German on the screen, English beside it.
        ProgramSettings().setValue(ProgramSettings::languageId, 1);
        k7Aid_MainDialog window;
        window.show();
        CallLog callLog(QString::fromLocal8Bit(qgetenv("VISTRA_BENCH_LOG")));
        const InstrumentConfig instrument = suiteInstrument(suite);

        // The reference run's first listener thread (a suite that opens the instrument over USB starts one)
        // begins 700 ms late, as on a loaded machine, whatever the bench's time scale: the run still passes.
        vistra::win32::testing::holdBackNextThread(700);
        const Run healthy = runOnBench(window, benchWith(instrument), callLog);
        QVERIFY(healthy.ended);
        QVERIFY2(healthy.englishLog.endsWith(QStringLiteral("\n*** PASS ***\n")),
                 qPrintable(healthy.englishLog));
        QVERIFY(healthy.displayLog.endsWith(QStringLiteral("\n*** BESTANDEN ***\n")));

        QStringList problems;
        int runs = 0;
        for (qsizetype call = 0; call < healthy.calls.size(); ++call)
        {
            BenchConfig bench = benchWith(instrument);
            const QString name = operation(healthy.calls.at(call));
            if (fault == Fault::Status)
            {
                if (name == QLatin1String("getOption"))
                    continue;
                const auto occurrence = static_cast<unsigned>(
                    std::count_if(healthy.calls.begin(), healthy.calls.begin() + call + 1,
                                  [&](const QString& earlier) { return operation(earlier) == name; }));
                bench.faults = {{name.toStdString(), failingStatus, occurrence}};
            }
            else
            {
                bench.instruments.front().stopsAnsweringAfter = static_cast<unsigned>(call);
            }
            const Run faulted = runOnBench(window, bench, callLog);
            ++runs;
            // An instrument that stops answering after its last call changes nothing: the sweep is done.
            if (fault == Fault::StopsAnswering && faulted.calls == healthy.calls)
                break;

            // A problem's first line: the failing call, what went wrong, and where the run ended.
            const QString where = QStringLiteral("call %1 %2: ").arg(call).arg(healthy.calls.at(call));
            const QString ended = QStringLiteral("; ") +
                                  whereItEnded(QStringLiteral("the faulted"), faulted) + QStringLiteral("\n");
            const Snapshot before = logsBeforeCall(healthy, call);
            if (!faulted.ended)
                problems << where + whereItEnded(QStringLiteral("the faulted"), faulted) +
                                QStringLiteral("\n") + faulted.englishLog;
            if (verdictLines(faulted.englishLog) != 1 || verdictLines(faulted.displayLog) != 1)
                problems << where + QStringLiteral("not one verdict") + ended + faulted.englishLog;
            // A run may still pass where the fault only changed answers the program does not judge, or
            // where it writes what a healthy run writes.
            const bool mayPass =
                (fault == Fault::Status ? isUnjudged(name)
                                        : onlyUnjudgedAnswersChanged(healthy.calls, faulted.calls)) ||
                withoutTime(faulted.englishLog) == withoutTime(healthy.englishLog);
            const bool failed = faulted.englishLog.endsWith(QStringLiteral("\n*** FAIL ***\n")) &&
                                faulted.displayLog.endsWith(QStringLiteral("\n*** FEHLER ***\n"));
            const bool passed = faulted.englishLog.endsWith(QStringLiteral("\n*** PASS ***\n")) &&
                                faulted.displayLog.endsWith(QStringLiteral("\n*** BESTANDEN ***\n"));
            if (!failed && !(mayPass && passed))
                problems << where + QStringLiteral("not FAIL") + ended + QStringLiteral("calls:\n") +
                                faulted.calls.join(u'\n') + QStringLiteral("\n") + faulted.englishLog;
            if (!withoutTime(faulted.englishLog).startsWith(withoutTime(before.englishLog)) ||
                !withoutTime(faulted.displayLog).startsWith(withoutTime(before.displayLog)))
                problems << where + QStringLiteral("lost lines written before the fault") + ended +
                                faulted.englishLog +
                                QStringLiteral(
                                    "\nwhat the healthy run had written before that call (after %1 "
                                    "calls):\n")
                                    .arg(before.calls) +
                                before.englishLog;
            if (!faulted.windowsLeft.isEmpty())
                problems << where + QStringLiteral("windows left open: ") + faulted.windowsLeft.join(u',') +
                                ended + faulted.englishLog;

            const Run next = runOnBench(window, benchWith(instrument), callLog);
            if (!next.englishLog.endsWith(QStringLiteral("\n*** PASS ***\n")))
                problems << where + QStringLiteral("the next healthy run did not pass; ") +
                                whereItEnded(QStringLiteral("that"), next) + QStringLiteral("\n") +
                                next.englishLog;
        }
        qInfo("%s: %d runs with a failing call, each followed by a healthy run", QTest::currentDataTag(),
              runs);
        if (!problems.isEmpty())
            QFAIL(qPrintable(reportProblems(problems, problemsFile)));
    }
};

// The bench's call log goes to a file of the test's own.
int main(int argc, char** argv)
{
    QTemporaryDir callLogFolder;
    qputenv("VISTRA_BENCH_LOG", callLogFolder.filePath(QStringLiteral("calls.log")).toLocal8Bit());
    QApplication application(argc, argv);
    FaultSweepTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "FaultSweepTest.moc"
