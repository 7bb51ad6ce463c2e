// Faults at every step of a command: the right exception and text, nothing left open, and the next
// open of the instrument works.

#include "../usb_bench.h"

#include "DeviceDriver/k7/LowLevel/TarnelFunctionality.h"

#include <gtest/gtest.h>

#include <functional>
#include <typeinfo>

using Vandrel::DeviceDriver::k7::LowLevel::TarnelFunctionality;
using Kind = vistra::bench::UsbFault::Kind;
namespace usb = vistra::bench::usb;

namespace
{

struct FaultCase
{
    const char* name;
    Kind kind;
    // Each row sets exactly one of request and endpoint; driverText chooses its wording from
    // whether request is set.
    std::optional<std::uint8_t> request;
    std::optional<std::uint8_t> endpoint;
    unsigned at; // the counted transfer it hits, once
    std::function<void(TarnelFunctionality&)> command;
    // Only the USBIO back end uses this label; for a short transfer neither text includes it.
    const char* kitLabel; // the USBIO back end's label of the failing call
};

void readEEPROM(TarnelFunctionality& facade)
{
    std::vector<std::uint8_t> buffer(4096);
    facade.ReadEEPROM(0, buffer);
}

void writeEEPROM(TarnelFunctionality& facade)
{
    facade.WriteEEPROM(0, std::vector<std::uint8_t>(256, 0x5A));
}

void measure(TarnelFunctionality& facade)
{
    std::vector<std::uint8_t> buffer(256);
    facade.MeasureRequest(buffer.data(), 256, 1);
}

void setParameters(TarnelFunctionality& facade)
{
    // Fixed arguments whose control request is the one StalledRequest stalls.
    facade.SetMeasureParameters(294, 0, 1, 6);
}

void readCPLD(TarnelFunctionality& facade)
{
    std::uint16_t value = 0;
    facade.ReadCPLD(&value);
}

const char* const out = "ClassOrVendorOutRequest";
const char* const in = "ClassOrVendorInRequest";
const char* const read = "ReadSync";
const char* const write = "WriteSync";

// Combine runs each of these eleven rows against both back ends, giving 22 tests.
const FaultCase faultCases[] = {
    {"StalledRequest", Kind::Stall, 0xC1, {}, 1, setParameters, out},
    {"SilentRequest", Kind::Silence, 0xC8, {}, 1, readCPLD, in},
    {"UnpluggedAtTheRequest", Kind::Unplug, 0xC4, {}, 1, readEEPROM, out},
    {"ShortRead", Kind::Short, {}, 0x82, 1, readEEPROM, read},
    {"SilentRead", Kind::Silence, {}, 0x82, 1, measure, read},
    {"StalledRead", Kind::Stall, {}, 0x82, 1, measure, read},
    {"UnpluggedMidRead", Kind::Unplug, {}, 0x82, 1, readEEPROM, read},
    {"StalledData", Kind::Stall, {}, 0x03, 1, writeEEPROM, write},
    {"ShortFirstMarker", Kind::Short, {}, 0x03, 2, writeEEPROM, write},
    {"SilentSecondMarker", Kind::Silence, {}, 0x03, 3, writeEEPROM, write},
    {"UnpluggedAtTheData", Kind::Unplug, {}, 0x03, 1, writeEEPROM, write},
};

// The maker's driver: the connection's texts with the system's error text.
std::string driverText(const FaultCase& item)
{
    const bool request = item.request.has_value();
    // 0x03 gives write; any other value, including an unset endpoint, gives read.
    const std::string operation = item.endpoint == 0x03 ? "write" : "read";
    switch (item.kind)
    {
    case Kind::Stall:
        return std::string(request ? "Device IO control failed: " : operation + " data failed") +
               " (Win32 Error (31) : A device attached to the system is not functioning.\r\n)";
    case Kind::Unplug:
        return std::string(request ? "Device IO control failed: " : operation + " data failed") +
               " (Win32 Error (1167) : The device is not connected.\r\n)";
    case Kind::Silence:
        // A silent control request reads differently from the other request faults: two spaces and
        // no colon after failed.
        return request ? "Device IO control failed  (Win32 Error (997) : Overlapped I/O operation is in "
                         "progress.\r\n)"
                       : operation + " data failed (Win32 Error (996) : Overlapped I/O event is not in a "
                                     "signaled state.\r\n)";
    default:
        // Only Short reaches here, e.g. ShortRead gives read data failed (Not enough data).
        return operation + " data failed (Not enough data)";
    }
}

// The USBIO back end: the kit's status text under the failing call's label.
std::string kitText(const FaultCase& item)
{
    const std::string operation = item.endpoint == 0x03 ? "write" : "read";
    const std::string prefix =
        std::string("Error in UsbIo function: \"") + item.kitLabel + "\" Error: Error code ";
    switch (item.kind)
    {
    case Kind::Stall:
        return prefix + "0xE0000004: The endpoint returned a STALL handshake.";
    case Kind::Unplug:
        return prefix + "0xE000100F: The device has been removed.";
    case Kind::Silence:
        return prefix + "0xE000100C: The request has been timed out.";
    default:
        // A short transfer is not a kit status, so the kit's back end throws the same text as the
        // driver.
        return operation + " data failed (Not enough data)";
    }
}

class CommandFaults : public ::testing::TestWithParam<std::tuple<bool, FaultCase>>
{
protected:
    // No SetUp: each test configures the bench itself, and TearDown resets it even after a failed
    // assertion.
    void TearDown() override { vistra::bench::reset(); }
};

TEST_P(CommandFaults, FailWithTheirTextLeaveNothingOpenAndTheNextOpenWorks)
{
    // wow64 true selects the USBIO back end, as backEndName names it.
    const auto& [wow64, item] = GetParam();
    auto config = vistra::testing::usbBench(wow64);
    vistra::bench::UsbFault fault;
    fault.kind = item.kind;
    fault.request = item.request;
    fault.endpoint = item.endpoint;
    fault.from = item.at;
    fault.once = true;
    config.usbFaults.push_back(fault);
    vistra::bench::configure(config);
    // Only the driver back end with a silent control request throws TimeoutException; every other
    // case must throw IOException.
    const bool timeout = !wow64 && item.kind == Kind::Silence && item.request;
    {
        TarnelFunctionality facade(nullptr, 0);
        try
        {
            item.command(facade);
            FAIL() << "the command succeeded";
        }
        catch (const TimeoutException& error)
        {
            EXPECT_TRUE(timeout);
            EXPECT_EQ(std::string(error.what()), driverText(item));
        }
        catch (const IOException& error)
        {
            EXPECT_FALSE(timeout);
            EXPECT_EQ(std::string(error.what()), wow64 ? kitText(item) : driverText(item));
        }
    }
    // Read after the facade's scope closed, so its destructor has released everything.
    const auto state = usb::state(0);
    ASSERT_TRUE(state.has_value());
    EXPECT_EQ(state->openDevices, 0u);
    EXPECT_EQ(state->pendingTransfers, 0u);
    // Plugged back in only when the fault removed the device.
    if (!state->present)
    {
        ASSERT_TRUE(usb::plugIn(0));
    }
    // once was set, so the repeated command meets no fault and must succeed; a throw here fails
    // the test.
    TarnelFunctionality again(nullptr, 0);
    item.command(again);
}

class ShortControlAnswer : public ::testing::TestWithParam<bool>
{
};

// The byte count of a control request is not examined: what a short answer leaves out reads as 0.
TEST_P(ShortControlAnswer, LeavesZeros)
{
    auto config = vistra::testing::usbBench(GetParam());
    vistra::bench::UsbFault fault;
    fault.kind = Kind::Short;
    // The same request code as SilentRequest's ReadCPLD; once is unset, so every such answer
    // carries one byte.
    fault.request = 0xC8;
    fault.bytes = 1;
    config.usbFaults.push_back(fault);
    vistra::bench::configure(config);
    {
        TarnelFunctionality facade(nullptr, 0);
        std::uint16_t value = 0xFFFF;
        facade.ReadCPLD(&value);
        // The last recorded transfer is the short answer itself.
        const auto answer = usb::transfers(0).back();
        ASSERT_EQ(answer.data.size(), 1u);
        // The single byte lands in the high byte and the low byte reads 0, e.g. 0x12 gives 0x1200,
        // overwriting the initial 0xFFFF.
        EXPECT_EQ(value, answer.data[0] << 8);
    }
    vistra::bench::reset();
}

std::string backEndName(bool wow64)
{
    return wow64 ? "USBIO" : "MakersDriver";
}

INSTANTIATE_TEST_SUITE_P(BothBackEnds, CommandFaults,
                         ::testing::Combine(::testing::Values(false, true), ::testing::ValuesIn(faultCases)),
                         [](const ::testing::TestParamInfo<std::tuple<bool, FaultCase>>& fault) {
                             // Names such as USBIO_ShortRead or MakersDriver_StalledData.
                             return backEndName(std::get<0>(fault.param)) + "_" +
                                    std::get<1>(fault.param).name;
                         });

INSTANTIATE_TEST_SUITE_P(BothBackEnds, ShortControlAnswer, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& backEnd)
                         { return backEndName(backEnd.param); });

} // namespace
