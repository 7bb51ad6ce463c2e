#pragma once
// The bench of a USBIO back-end test: 64-bit Windows, Pro instruments, USB faults and short time-outs;
// restored afterwards.

#include "../../usb_bench.h"

#include <bench/bench.h>
#include <bench/usb.h>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace vistra::testing
{

// A fault of the instrument's USB side: control requests with that code, or transfers on that endpoint,
// from the n-th on.
inline bench::UsbFault UsbFault(bench::UsbFault::Kind kind, std::optional<std::uint8_t> endpoint,
                                std::optional<std::uint8_t> request = {}, unsigned from = 1)
{
    bench::UsbFault fault;
    fault.kind = kind;
    fault.endpoint = endpoint;
    fault.request = request;
    fault.from = from;
    return fault;
}

class Win64Bench : public ::testing::Test
{
protected:
    // Every wait a tenth as long: the listener's start handshake still has 200 ms on a loaded machine.
    static constexpr double DefaultTimeScale = 0.1;

    void Configure(std::vector<bench::UsbFault> faults = {}, std::size_t instruments = 1,
                   double timeScale = DefaultTimeScale)
    {
        bench::BenchConfig config = usbBench(true, instruments, timeScale);
        config.usbFaults = std::move(faults);
        bench::configure(config);
    }
    void SetUp() override { Configure(); }
    void TearDown() override { bench::reset(); }

    // Nothing of the instrument's USB side is left open or under way.
    static void ExpectNothingOpen(std::size_t instrument = 0)
    {
        const auto state = bench::usb::state(instrument);
        ASSERT_TRUE(state.has_value());
        EXPECT_EQ(state->openDevices, 0u);
        EXPECT_EQ(state->pendingTransfers, 0u);
    }
};

} // namespace vistra::testing
