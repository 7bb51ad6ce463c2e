#pragma once
// Helpers of the USB device model's tests: a bench of given instruments, and transfers run to their end.

#include "bench/bench.h"
#include "bench/usb.h"

#include <chrono>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace vistra::testing
{

using Bytes = std::vector<std::uint8_t>;

// The bench with these instruments and faults, for one test.
class UsbBench : public ::testing::Test
{
protected:
    void TearDown() override { bench::reset(); }

public:
    static void attach(std::vector<bench::InstrumentConfig> instruments,
                       std::vector<bench::UsbFault> faults = {})
    {
        bench::BenchConfig config;
        config.windows.timeScale = 0.001;
        config.instruments = std::move(instruments);
        config.usbFaults = std::move(faults);
        bench::configure(config);
    }

    static bench::InstrumentConfig pro()
    {
        return bench::InstrumentConfig::forKind(bench::InstrumentKind::Pro);
    }

    // Opens an instrument that must open.
    static std::unique_ptr<bench::usb::Device> openDevice(std::size_t instrument = 0)
    {
        auto opened = bench::usb::open(instrument);
        EXPECT_EQ(opened.status, bench::usb::OpenStatus::ok);
        return std::move(opened.device);
    }

    // The result of an accepted transfer, waited for at most two seconds.
    static bench::usb::Result finished(const bench::usb::TransferPtr& transfer)
    {
        EXPECT_TRUE(transfer) << "refused at once";
        if (!transfer)
            return {bench::usb::Status::noDevice, 0, {}};
        const auto result = transfer->waitFor(std::chrono::seconds(2));
        EXPECT_TRUE(result) << "still pending";
        return result.value_or(bench::usb::Result{bench::usb::Status::cancelled, 0, {}});
    }

    static bench::usb::Result vendorOut(bench::usb::Device& device, std::uint8_t request, Bytes data = {},
                                        std::uint16_t value = 0)
    {
        const bench::usb::SetupPacket setup{0x40, request, value, 0, static_cast<std::uint16_t>(data.size())};
        return finished(device.control(setup, std::move(data)));
    }

    static bench::usb::Result vendorIn(bench::usb::Device& device, std::uint8_t request, std::uint16_t length)
    {
        return finished(device.control({0xC0, request, 0, 0, length}, {}));
    }

    static bench::usb::Result bulkIn(bench::usb::Device& device, std::size_t length)
    {
        return finished(device.read(bench::usb::bulkInEndpoint, length));
    }

    static bench::usb::Result bulkOut(bench::usb::Device& device, Bytes data)
    {
        return finished(device.bulkOut(std::move(data)));
    }

    // The 8 data bytes of 0xC3, 0xC4 and 0xCB: address, length, two zeros.
    static Bytes addressAndLength(std::uint32_t address, std::uint16_t length)
    {
        return {static_cast<std::uint8_t>(address >> 24),
                static_cast<std::uint8_t>(address >> 16),
                static_cast<std::uint8_t>(address >> 8),
                static_cast<std::uint8_t>(address),
                static_cast<std::uint8_t>(length >> 8),
                static_cast<std::uint8_t>(length),
                0,
                0};
    }
};

} // namespace vistra::testing
