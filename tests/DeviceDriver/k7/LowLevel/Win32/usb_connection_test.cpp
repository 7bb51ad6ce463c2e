// One handle of the maker's driver: its names, its failure texts, and that a call refused at once fails
// at once and leaves nothing pending.

#include "../../usb_bench.h"

#include "DeviceDriver/k7/LowLevel/Win32/USBConnection.h"
#include "Utilities/Exceptions/Exceptions.h"

#include <gtest/gtest.h>

using namespace Vandrel::DeviceDriver::k7::LowLevel;
using vistra::testing::wire;
namespace usb = vistra::bench::usb;

namespace
{

// Configures a bench before each test; path gives the first instrument's driver path and pending
// its count of pending transfers.
class Connection : public ::testing::Test
{
protected:
    void SetUp() override { vistra::bench::configure(vistra::testing::usbBench(false)); }
    void TearDown() override { vistra::bench::reset(); }

    static std::string path() { return usb::devices().at(0).driverPath; }
    static std::size_t pending() { return usb::state(0)->pendingTransfers; }
};

// Runs action and returns its IOException text, or "no failure" if nothing was thrown.
template <class Action> std::string failureOf(Action action)
{
    try
    {
        action();
    }
    catch (const IOException& error)
    {
        return error.what();
    }
    return "no failure";
}

TEST_F(Connection, PipeNumbersNameTheControlHandleAndThePipes)
{
    // A vendor request 0xCA with one data byte on the control handle, then one byte on bulk out;
    // each temporary closes at the end of its statement, so no device stays open.
    VendorRequestBlock reset;
    reset.request = 0xCA;
    std::uint8_t value = 0x1F;
    USBConnection(path(), ControlPipe, nullptr)
        .PerformDeviceIOControl(reset, VendorRequestIoctl, &value, 1, true);
    const std::uint8_t marker = 0;
    USBConnection(path(), BulkOutPipe, nullptr).Write(&marker, 1, 0);
    EXPECT_EQ(wire(), (std::vector<std::string>{"ctl 40 CA v0000 i0000 l1: 1F", "out 03: 00"}));
    EXPECT_EQ(usb::state(0)->openDevices, 0u);
}

TEST_F(Connection, MissingDeviceFailsToOpen)
{
    // A path naming no device gives Win32 error 2 in the opening failure's text.
    EXPECT_EQ(failureOf([] { USBConnection("\\\\?\\usb#vid_0971&pid_2001#none", BulkInPipe, nullptr); }),
              "could not open pipe: (Win32 Error (2) : The system cannot find the file specified.\r\n)");
}

TEST_F(Connection, RefusedCallsFailAtOnceAndLeaveNothingPending)
{
    USBConnection bulkIn(path(), BulkInPipe, nullptr);
    const std::uint8_t byte = 0;
    // On the bulk-in handle a write is refused with error 1, and so is a checked control call;
    // passing false as the last argument makes the same refused call raise nothing.
    EXPECT_EQ(failureOf([&] { bulkIn.Write(&byte, 1, 0xFFFFFFF0); }),
              "write data failed (Win32 Error (1) : Incorrect function.\r\n)");
    VendorRequestBlock block;
    EXPECT_EQ(failureOf([&] { bulkIn.PerformDeviceIOControl(block, VendorRequestIoctl, nullptr, 0, true); }),
              "Device IO control failed:  (Win32 Error (1) : Incorrect function.\r\n)");
    EXPECT_NO_THROW(bulkIn.PerformDeviceIOControl(block, VendorRequestIoctl, nullptr, 0, false));
    // After unplugging, a read fails with error 1167; none of the refused calls leaves a transfer
    // pending.
    ASSERT_TRUE(usb::unplug(0));
    std::uint8_t buffer[4];
    EXPECT_EQ(failureOf([&] { bulkIn.Read(buffer, 4, 0xFFFFFFF0); }),
              "read data failed (Win32 Error (1167) : The device is not connected.\r\n)");
    EXPECT_EQ(pending(), 0u);
}

// The instrument never answers request 0xD0: an unchecked request raises nothing and its transfer
// is cancelled, not left pending.
TEST_F(Connection, UncheckedRequestThatIsNotAnsweredIsCancelled)
{
    auto config = vistra::testing::usbBench(false);
    vistra::bench::UsbFault silence;
    silence.kind = vistra::bench::UsbFault::Kind::Silence;
    silence.request = 0xD0;
    config.usbFaults.push_back(silence);
    vistra::bench::configure(config);
    USBConnection control(path(), ControlPipe, nullptr);
    VendorRequestBlock block;
    block.request = 0xD0;
    EXPECT_NO_THROW(control.PerformDeviceIOControl(block, VendorRequestIoctl, nullptr, 0, false));
    EXPECT_EQ(pending(), 0u);
}

TEST_F(Connection, InterruptReadEndsWithoutDataWhenItsEventIsSignalledElsewhere)
{
    // An auto-reset event owned by the test serves as the connection's stop event.
    const HANDLE stop = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    {
        USBConnection interrupt(path(), InterruptInPipe, stop);
        std::vector<std::uint8_t> bytes(8);
        ASSERT_TRUE(interrupt.StartRead(bytes));
        // Signalling the event ends the pending read with 0 bytes; after a press the next read
        // gives 1 byte, and after unplugging StartRead refuses at once.
        SetEvent(stop);
        EXPECT_EQ(interrupt.FinishRead(), 0);
        EXPECT_EQ(pending(), 0u);

        ASSERT_TRUE(usb::pressButton(0));
        ASSERT_TRUE(interrupt.StartRead(bytes));
        EXPECT_EQ(interrupt.FinishRead(), 1);

        ASSERT_TRUE(usb::unplug(0));
        EXPECT_FALSE(interrupt.StartRead(bytes)) << "refused at once: the device is gone";
    }
    EXPECT_TRUE(CloseHandle(stop)) << "the caller's event stays the caller's";
}

} // namespace
