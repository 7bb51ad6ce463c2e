// The dark-signal tests on the bench: what one reading asks of the instrument over USB, ten readings for
// the noise test, and that a failing reading leaves nothing open behind it.

#include "DarkSignalTests.h"
#include "Utilities/Exceptions/Exceptions.h"
#include "bench/usb.h"
#include "bench_support.h"
#include "test_support.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

namespace
{

using vistra::bench::InstrumentKind;
using vistra::bench::UsbFault;

const std::string listenerRead = "usb 0 interrupt in 0x84 ";

// The lines of the instrument's USB transfers, without the data they delivered. The listener thread's
// interrupt reads go at their own pace and are left out.
std::vector<std::string> usbTransfers(const std::vector<std::string>& lines)
{
    std::vector<std::string> transfers;
    for (const std::string& line : lines)
        if (line.starts_with("usb ") && !line.starts_with(listenerRead))
            transfers.push_back(line.substr(0, line.find(" -> ")));
    return transfers;
}

std::size_t countOf(const std::vector<std::string>& lines, const std::string& line)
{
    return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
}

std::size_t threadCount()
{
    const auto tasks = std::filesystem::directory_iterator("/proc/self/task");
    return static_cast<std::size_t>(std::distance(begin(tasks), end(tasks)));
}

// The process's thread count once it has held still for a while: a thread whose join has returned can
// stay listed for a moment, longer on a loaded machine or under a sanitizer.
std::size_t settledThreadCount()
{
    using namespace std::chrono_literals;
    std::size_t count = threadCount();
    for (int steadyReads = 0, reads = 0; steadyReads < 5 && reads < 300; ++reads)
    {
        std::this_thread::sleep_for(10ms);
        const std::size_t now = threadCount();
        steadyReads = now == count ? steadyReads + 1 : 0;
        count = now;
    }
    return count;
}

const std::string reset = "usb 0 control 40 CA 00 00 00 00 01 00 out 1 1F = ok 1";
const std::string darkAnswer = "usb 0 bulk in 0x82 256 = ok 256";

class DarkSignalBench : public BenchTest
{
protected:
    void SetUp() override
    {
        timeScale = 0.05;
        BenchTest::SetUp();
        attachDetected(instrument(InstrumentKind::Pro));
    }
    // Nothing of the instrument library is left open on the instrument.
    static void expectClosed()
    {
        const auto state = vistra::bench::usb::state(0);
        ASSERT_TRUE(state.has_value());
        EXPECT_EQ(state->openDevices, 0u);
        EXPECT_EQ(state->pendingTransfers, 0u);
    }
};

TEST_F(DarkSignalBench, OneReadingHandsOverResetsSetsTheParametersAndReadsOneAnswer)
{
    DarkNoiseTest test;
    const StepResult result = runStep(test, 0);
    EXPECT_TRUE(result.passed) << result.logText.toStdString();

    const std::vector<std::string> lines = logLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), R"(sdk setOption("Reset", "All") = 0)");
    EXPECT_EQ(usbTransfers(lines),
              (std::vector<std::string>{
                  reset, "usb 0 control 40 C1 00 00 00 00 08 00 out 8 01 26 00 00 00 01 06 00 = ok 8",
                  "usb 0 control 40 C0 00 00 00 00 00 00 out 0 = ok 0", darkAnswer}));
    // Closing ended the listener's read.
    EXPECT_EQ(lines.back(), listenerRead + "1 = cancelled 0");
    expectClosed();
}

TEST_F(DarkSignalBench, TheNoiseTestTakesTenReadingsOfAHealthyInstrument)
{
    ElectronicNoiseTest test;
    const StepResult result = runAllSteps(test);
    EXPECT_TRUE(result.passed);
    EXPECT_TRUE(result.logText.startsWith("Noise measurement: Pass (")) << result.logText.toStdString();

    const std::vector<std::string> transfers = usbTransfers(logLines());
    EXPECT_EQ(countOf(transfers, reset), 10u);
    EXPECT_EQ(countOf(transfers, darkAnswer), 10u);
    expectClosed();
}

TEST_F(DarkSignalBench, AFailedReadingLeavesNothingOpenAndTheNextOneOpensAgain)
{
    // A reading first, so that every thread the bench keeps is already there.
    DarkNoiseTest test;
    ASSERT_TRUE(runStep(test, 0).passed);
    const std::size_t threads = settledThreadCount();

    UsbFault stall;
    stall.kind = UsbFault::Kind::Stall;
    stall.request = 0xC0;
    stall.from = 1;
    stall.once = true;
    attach({instrument(InstrumentKind::Pro)}, {}, {stall});

    EXPECT_THROW(test.runStep(0), DeviceDriverException);
    expectClosed();
    EXPECT_EQ(settledThreadCount(), threads);

    EXPECT_TRUE(runStep(test, 0).passed);
    EXPECT_EQ(countOf(usbTransfers(logLines()), reset), 2u);
    expectClosed();
}

TEST_F(DarkSignalBench, AnInstrumentThatCannotBeOpenedFailsTheReading)
{
    UsbFault unopenable;
    unopenable.kind = UsbFault::Kind::Unopenable;
    attach({instrument(InstrumentKind::Pro)}, {}, {unopenable});

    ElectronicNoiseTest test;
    EXPECT_THROW(test.runStep(0), DeviceDriverException);
    EXPECT_EQ(usbTransfers(logLines()), std::vector<std::string>{});
    expectClosed();
}

TEST_F(DarkSignalBench, WithoutAnInstrumentTheReadingFails)
{
    attach(std::vector<vistra::bench::InstrumentConfig>{});
    DarkNoiseTest test;
    EXPECT_THROW(test.runStep(0), DeviceDriverException);
    QString text = QStringLiteral("old");
    QString logText = QStringLiteral("old");
    EXPECT_FALSE(test.getResult(text, logText));
    EXPECT_EQ(logText, "");
}

} // namespace
