// The listener thread of the USBIO back end: button presses and unplugging reported on its own thread,
// a stop that ends the pending read at once, receivers that throw, and start failures reported at once.

#include "win64_bench.h"

#include "DeviceDriver/Generic/EventListener.h"
#include "DeviceDriver/k7/LowLevel/Win64/InterruptListener_Win64.h"
#include "DeviceDriver/k7/LowLevel/Win64/TarnelFunctionality_Win64.h"
#include "DeviceDriver/k7/Usb/Win64/USBBrowserImpl_Win64.h"
#include "Utilities/Exceptions/TraceableException.h"

#include <vistra/win32_testing.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <stdexcept>

using Vandrel::DeviceDriver::Generic::EventListener;
using Vandrel::DeviceDriver::k7::LowLevel::InterruptListener_Win64;
using Vandrel::DeviceDriver::k7::LowLevel::TarnelFunctionality_Win64;
using Vandrel::DeviceDriver::k7::USB::KitInterfaceGuid;
using Vandrel::Utilities::Tools::SmartPointer;
namespace usb = vistra::bench::usb;

namespace
{

class Receiver : public EventListener, public vistra::testing::RecordingListener
{
public:
    void MessageFromDevice(int message, int parameter) override
    {
        record(message, parameter);
        if (throwing)
            throw std::runtime_error("receiver failed");
    }

    bool throwing = false;
};

// Whether the listener's flush read is over and its next read waits on the interrupt pipe.
bool Listening()
{
    const auto records = usb::transfers(0);
    const bool flushed = std::any_of(records.begin(), records.end(),
                                     [](const usb::TransferRecord& record)
                                     { return record.endpoint == usb::interruptInEndpoint; });
    return flushed && usb::state(0)->pendingTransfers == 1;
}

class UsbIoListener : public vistra::testing::Win64Bench
{
protected:
    // Real time: the listener's waits (start, flush read, stop tries) as in the program.
    void SetUp() override { Configure({}, 1, 1.0); }

    // Opens the instrument and waits until its listener reads (a press during the flush read is lost).
    std::unique_ptr<TarnelFunctionality_Win64> Open()
    {
        auto backEnd = std::make_unique<TarnelFunctionality_Win64>(&receiver, 0);
        for (int round = 0; round < 2000 && !Listening(); ++round)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_TRUE(Listening());
        return backEnd;
    }

    // Opens and configures the instrument through the kit and binds its interrupt pipe, as the back end
    // does for its listener.
    SmartPointer<CUsbIoPipe> BindInterruptPipe()
    {
        HDEVINFO list = CUsbIo::CreateDeviceList(&KitInterfaceGuid);
        EXPECT_NE(list, nullptr);
        EXPECT_EQ(device.Open(0, list, &KitInterfaceGuid), USBIO_ERR_SUCCESS);
        USBIO_SET_CONFIGURATION configuration{};
        configuration.NbOfInterfaces = 1;
        EXPECT_EQ(device.SetConfiguration(&configuration), USBIO_ERR_SUCCESS);
        SmartPointer<CUsbIoPipe> pipe(new CUsbIoPipe);
        EXPECT_EQ(pipe->Bind(0, usb::interruptInEndpoint, list, &KitInterfaceGuid), USBIO_ERR_SUCCESS);
        CUsbIo::DestroyDeviceList(list);
        return pipe;
    }

    Receiver receiver;
    CUsbIo device;
};

TEST_F(UsbIoListener, APressIsReportedOnTheListenerThread)
{
    const auto backEnd = Open();
    ASSERT_TRUE(usb::pressButton(0));
    const auto messages = receiver.waitFor(1);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].code, EventListener::ButtonPressedMessage);
    EXPECT_EQ(messages[0].parameter, 0);
    EXPECT_NE(messages[0].thread, std::this_thread::get_id());
}

TEST_F(UsbIoListener, UnpluggingIsReportedOnceAndEndsTheThread)
{
    {
        const auto backEnd = Open();
        ASSERT_TRUE(usb::unplug(0));
        ASSERT_FALSE(receiver.waitFor(1).empty());
        // The thread reads no more, so nothing else can come.
        EXPECT_EQ(usb::state(0)->pendingTransfers, 0u);
        const auto messages = receiver.waitFor(1);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].code, EventListener::DeviceGoneMessage);
        EXPECT_EQ(messages[0].parameter, 0);
    }
    ExpectNothingOpen();
}

// Only the stop is timed: closing the back end also unconfigures the instrument under the device mutex.
TEST_F(UsbIoListener, StopEndsThePendingReadWithinItsFirstTry)
{
    InterruptListener_Win64 listener;
    listener.SetListener(&receiver);
    listener.SetPipe(BindInterruptPipe());
    listener.Start();
    for (int round = 0; round < 2000 && !Listening(); ++round)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(Listening());
    const auto start = std::chrono::steady_clock::now();
    listener.Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
    EXPECT_EQ(usb::state(0)->pendingTransfers, 0u);
    // Ended by the stop, the read is no loss of the device.
    EXPECT_TRUE(receiver.waitFor(0).empty());
}

TEST_F(UsbIoListener, AReadEndedByClosingReportsNothing)
{
    auto backEnd = Open();
    ASSERT_EQ(usb::state(0)->pendingTransfers, 1u);
    backEnd.reset();
    ExpectNothingOpen();
    EXPECT_TRUE(receiver.waitFor(0).empty());
}

TEST_F(UsbIoListener, AThrowingReceiverKeepsItRunning)
{
    receiver.throwing = true;
    const auto backEnd = Open();
    ASSERT_TRUE(usb::pressButton(0));
    ASSERT_EQ(receiver.waitFor(1).size(), 1u);
    ASSERT_TRUE(usb::pressButton(0));
    const auto messages = receiver.waitFor(2);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1].code, EventListener::ButtonPressedMessage);
}

TEST_F(UsbIoListener, APressFromBeforeTheStartIsNotReported)
{
    ASSERT_TRUE(usb::pressButton(0));
    const auto backEnd = Open();
    const auto records = usb::transfers(0);
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records[0].transferred, 1u); // the flush read took the old press
    EXPECT_TRUE(receiver.waitFor(0).empty());
    ASSERT_TRUE(usb::pressButton(0));
    ASSERT_EQ(receiver.waitFor(1).size(), 1u);
}

// The listener says it started before its flush read: a press made once Start has returned and before
// the flush (the thread held at its yield after the start signal) is flushed with the rest, not reported.
TEST_F(UsbIoListener, APressAfterTheStartBeforeTheFlushIsNotReported)
{
    InterruptListener_Win64 listener;
    listener.SetListener(&receiver);
    listener.SetPipe(BindInterruptPipe());
    vistra::win32::testing::holdNextYield();
    listener.Start();
    ASSERT_TRUE(usb::pressButton(0));
    vistra::win32::testing::releaseHeldYields();
    for (int round = 0; round < 2000 && !Listening(); ++round)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(Listening());
    const auto records = usb::transfers(0);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].transferred, 1u) << "the flush read took the press";
    EXPECT_TRUE(receiver.received().empty());
    listener.Stop();
    EXPECT_FALSE(listener.WasButtonPressed());
}

TEST_F(UsbIoListener, ARemovedReceiverHearsNothingMore)
{
    const auto backEnd = Open();
    backEnd->RemoveListener(&receiver);
    ASSERT_TRUE(usb::pressButton(0));
    ASSERT_TRUE(usb::unplug(0));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(receiver.waitFor(0).empty());
}

// A listener without a pipe fails its start at once with what went wrong, not after the start's 2000 ms
// wait as a time-out, and leaves no thread behind.
TEST_F(UsbIoListener, AStartWithoutAPipeFailsAtOnce)
{
    InterruptListener_Win64 listener;
    listener.SetListener(&receiver);
    const auto start = std::chrono::steady_clock::now();
    try
    {
        listener.Start();
        FAIL() << "started";
    }
    catch (const Vandrel::Utilities::Exceptions::TraceableException& failure)
    {
        EXPECT_STREQ(failure.what(), "accessed null pointer (CUsbIoPipe)");
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
    listener.Stop();
    EXPECT_EQ(usb::state(0)->pendingTransfers, 0u) << "nothing reads the pipe";
    EXPECT_TRUE(receiver.received().empty());
}

// A thread that outlives every try of Stop (here: held back before its routine) may still read its pipe:
// the pipe stays open after its listener and every other holder are gone, and the thread reads it once
// released.
TEST_F(UsbIoListener, AThreadLeftRunningKeepsItsPipeOpen)
{
    SmartPointer<CUsbIoPipe> pipe = BindInterruptPipe();

    auto listener = std::make_unique<InterruptListener_Win64>();
    listener->SetPipe(pipe);
    vistra::win32::testing::holdBackNextThread(600'000);
    EXPECT_THROW(listener->Start(), IOException);
    listener->Stop(); // ten tries and the last wait: about 11 s
    const std::size_t open = usb::state(0)->openDevices;
    pipe = SmartPointer<CUsbIoPipe>();
    listener.reset();
    EXPECT_EQ(usb::state(0)->openDevices, open) << "the pipe was closed under its thread";

    vistra::win32::testing::releaseHeldBackThreads();
    bool flushed = false;
    for (int poll = 0; poll < 5000 && !flushed; ++poll)
    {
        flushed = !usb::transfers(0).empty();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(flushed) << "the thread read its pipe";
}

} // namespace
