#pragma once
// The bench of a USBIO back-end test: 64-bit Windows, Pro instruments, USB faults and short time-outs;
// restored afterwards. Also a receiver that records the messages of an opened instrument.

#include <bench/bench.h>
#include <bench/usb.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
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
    void Configure(std::vector<bench::UsbFault> faults = {}, std::size_t instruments = 1,
                   double timeScale = 0.02)
    {
        bench::BenchConfig config;
        config.windows.wow64 = true;
        config.windows.timeScale = timeScale;
        config.instruments.assign(instruments, bench::InstrumentConfig::forKind(bench::InstrumentKind::Pro));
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

// Records the messages of an opened instrument and the threads they came on.
class MessageRecorder
{
public:
    struct Message
    {
        int code;
        int parameter;
        std::thread::id thread;
    };

    void Record(int code, int parameter)
    {
        std::lock_guard<std::mutex> hold(mutex);
        messages.push_back({code, parameter, std::this_thread::get_id()});
        changed.notify_all();
    }

    // The messages, once there are at least count of them or after five seconds.
    std::vector<Message> WaitFor(std::size_t count)
    {
        std::unique_lock<std::mutex> hold(mutex);
        changed.wait_for(hold, std::chrono::seconds(5), [&] { return messages.size() >= count; });
        return messages;
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Message> messages;
};

} // namespace vistra::testing
