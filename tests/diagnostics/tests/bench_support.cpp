/*
 * Drives the simulated bench for each test and reads back the log in which the bench records SDK
 * calls and USB transfers. useCallLog points VISTRA_BENCH_LOG at a file in a temporary directory
 * that lasts for the whole process. attach configures the bench and stores the file's current size
 * as an offset; logLines and sdkCalls return only the lines past that offset and then move it to
 * the end, so each read consumes what it returns. SetUp redirects the log and attaches a Pro, and
 * TearDown resets the bench.
 */
#include "bench_support.h"

#include <VistraTrax.h>

#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

namespace
{
QString callLogPath()
{
    // The directory is created on the first call, so every later call gets the same path.
    // QTemporaryDir removes it when the process ends.
    static QTemporaryDir directory;
    return directory.filePath(QStringLiteral("calls.log"));
}

QByteArray readCallLog()
{
    QFile file(callLogPath());
    // A file that does not exist yet reads as empty, which gives offset 0.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

void useCallLog()
{
    // The final 1 makes this overwrite any value already in the environment.
    setenv("VISTRA_BENCH_LOG", callLogPath().toLocal8Bit().constData(), 1);
}

void BenchTest::SetUp()
{
    useCallLog();
    attach(vistra::bench::InstrumentKind::Pro);
}

void BenchTest::TearDown()
{
    vistra::bench::reset();
}

void BenchTest::attach(const std::vector<vistra::bench::InstrumentConfig>& instruments,
                       const std::vector<vistra::bench::CallFault>& faults,
                       const std::vector<vistra::bench::UsbFault>& usbFaults)
{
    vistra::bench::BenchConfig config;
    // timeScale is read here, so a test's change to it takes effect at its next attach.
    config.windows.timeScale = timeScale;
    config.instruments = instruments;
    config.faults = faults;
    config.usbFaults = usbFaults;
    vistra::bench::configure(config);
    // Lines the bench writes while it is configured fall before this offset and are never
    // returned.
    logOffset_ = static_cast<std::size_t>(readCallLog().size());
}

void BenchTest::attach(vistra::bench::InstrumentKind kind)
{
    attach({instrument(kind)});
}

void BenchTest::attachDetected(const vistra::bench::InstrumentConfig& config,
                               const std::vector<vistra::bench::CallFault>& faults)
{
    attach({config}, faults);
    // This SDK call and everything before it are consumed by the sdkCalls on the next line, so a
    // test sees only the calls the engine makes.
    setOption("DeviceType",
              config.kind == vistra::bench::InstrumentKind::Display ? "VistraDisplay" : "Vistra");
    sdkCalls();
}

vistra::bench::InstrumentConfig BenchTest::instrument(vistra::bench::InstrumentKind kind)
{
    return vistra::bench::InstrumentConfig::forKind(kind);
}

std::vector<std::string> BenchTest::logLines()
{
    const QByteArray log = readCallLog();
    // Empty pieces are dropped, and that includes the one after a trailing line feed.
    const QList<QByteArray> lines = log.mid(static_cast<qsizetype>(logOffset_)).split('\n');
    logOffset_ = static_cast<std::size_t>(log.size());
    std::vector<std::string> result;
    for (const QByteArray& line : lines)
        if (!line.isEmpty())
            result.push_back(line.toStdString());
    return result;
}

std::vector<std::string> BenchTest::sdkCalls()
{
    std::vector<std::string> calls;
    for (const std::string& line : logLines())
    {
        if (!line.starts_with("sdk "))
            continue;
        // "sdk calibrate() = 0" becomes "calibrate()": the prefix is removed, and everything after
        // the closing parenthesis is cut when a result follows.
        std::string call = line.substr(4);
        const auto result = call.find(") = ");
        if (result != std::string::npos)
            call.erase(result + 1);
        calls.push_back(call);
    }
    return calls;
}
