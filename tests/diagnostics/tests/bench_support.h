#pragma once
// Tests against the simulated bench: attach instruments, read the SDK calls the engine made.

#include "bench/bench.h"
#include "bench/bench_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class BenchTest : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Attaches the instruments (sleeps shortened) and starts a fresh call log.
    void attach(const std::vector<vistra::bench::InstrumentConfig>& instruments,
                const std::vector<vistra::bench::CallFault>& faults = {},
                const std::vector<vistra::bench::UsbFault>& usbFaults = {});
    void attach(vistra::bench::InstrumentKind kind);
    // Attaches one instrument and sets the SDK's "DeviceType" to it, as detection does.
    void attachDetected(const vistra::bench::InstrumentConfig& config,
                        const std::vector<vistra::bench::CallFault>& faults = {});
    static vistra::bench::InstrumentConfig instrument(vistra::bench::InstrumentKind kind);

    // The SDK calls since attach() or the last call of this function, as "name(arguments)" without
    // their results.
    std::vector<std::string> sdkCalls();
    // Every line of the call log (SDK calls and USB transfers) since attach() or the last call of this
    // function or of sdkCalls().
    std::vector<std::string> logLines();

    // The bench's time scale from the next attach() on: a second of the instrument's time takes a
    // millisecond. Direct USB access waits for threads and transfers: its tests give it more time.
    double timeScale = 0.001;

private:
    std::size_t logOffset_ = 0;
};

// Points the bench's call log at this test executable's own file.
void useCallLog();
