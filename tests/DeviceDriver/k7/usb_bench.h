#pragma once
// The bench of an instrument-access test: attached instruments, USB faults, the Windows that picks the
// back end (wow64: USBIO, else the maker's driver) and a time scale; the bench is restored afterwards.

#include <bench/bench.h>
#include <bench/usb.h>
#include <vistra/win32_testing.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vistra::testing
{

inline bench::BenchConfig usbBench(bool wow64, std::size_t instruments = 1, double timeScale = 0.1)
{
    bench::BenchConfig config;
    config.windows.wow64 = wow64;
    config.windows.timeScale = timeScale;
    config.instruments.assign(instruments, bench::InstrumentConfig::forKind(bench::InstrumentKind::Pro));
    return config;
}

inline std::string hex(const std::vector<std::uint8_t>& bytes)
{
    std::string text;
    for (const auto byte : bytes)
    {
        char digits[4];
        std::snprintf(digits, sizeof digits, text.empty() ? "%02X" : " %02X", byte);
        text += digits;
    }
    return text;
}

// One transfer on the wire, as a line: "ctl 40 C3 v0000 i0000 l8: 00 00 00 64 01 00 00 00",
// "out 03: 00", "in 82 l4096" (bulk reads by their length only). Interrupt reads are left out.
inline std::string wireLine(const bench::usb::TransferRecord& record)
{
    char head[64];
    if (record.endpoint == bench::usb::controlEndpoint)
    {
        std::snprintf(head, sizeof head, "ctl %02X %02X v%04X i%04X l%u", record.setup.requestType,
                      record.setup.request, record.setup.value, record.setup.index, record.setup.length);
        return record.setup.toHost() || record.data.empty() ? head
                                                            : std::string(head) + ": " + hex(record.data);
    }
    if (record.endpoint == bench::usb::bulkOutEndpoint)
        return "out 03: " + hex(record.data);
    std::snprintf(head, sizeof head, "in %02X l%zu", record.endpoint, record.asked);
    return head;
}

// What the instrument saw on its control and bulk endpoints, in order.
inline std::vector<std::string> wire(std::size_t instrument = 0)
{
    std::vector<std::string> lines;
    for (const auto& record : bench::usb::transfers(instrument))
        if (record.endpoint != bench::usb::interruptInEndpoint)
            lines.push_back(wireLine(record));
    return lines;
}

// The completed transfers on the control and bulk endpoints, in order (the listener's interrupt reads,
// such as the USBIO listener's flush read, end at their own time and are left out).
inline std::vector<bench::usb::TransferRecord> wireRecords(std::size_t instrument = 0)
{
    std::vector<bench::usb::TransferRecord> records;
    for (const auto& record : bench::usb::transfers(instrument))
        if (record.endpoint != bench::usb::interruptInEndpoint)
            records.push_back(record);
    return records;
}

// Waits (up to ten seconds) until the thread with that id is blocked in a call of the Windows API, its
// `calls`-th blocking call or a later one: where the test holds it.
inline bool awaitBlocked(DWORD threadId, unsigned long calls = 1)
{
    for (int poll = 0; poll < 10'000; ++poll)
    {
        const auto seen = win32::testing::blockingCalls(threadId);
        if (seen.blockedNow && seen.blocked >= calls)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// Records what an opened instrument reports, and on which thread.
class RecordingListener
{
public:
    struct Message
    {
        int code;
        int parameter;
        std::thread::id thread;
    };

    void record(int code, int parameter)
    {
        std::lock_guard lock(mutex);
        messages.push_back({code, parameter, std::this_thread::get_id()});
        changed.notify_all();
    }

    // The messages so far, once there are at least count of them (or after five seconds).
    std::vector<Message> waitFor(std::size_t count)
    {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, std::chrono::seconds(5), [&] { return messages.size() >= count; });
        return messages;
    }

    std::vector<Message> received()
    {
        std::lock_guard lock(mutex);
        return messages;
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Message> messages;
};

} // namespace vistra::testing
