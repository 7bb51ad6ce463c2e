// The listener thread of the maker's driver back end, through an opened instrument: its messages, its
// end on unplugging, its stop and its start failures.

#include "../../usb_bench.h"

#include "DeviceDriver/Generic/EventListener.h"
#include "DeviceDriver/k7/LowLevel/TarnelFunctionality.h"
#include "DeviceDriver/k7/LowLevel/Win32/InterruptListener.h"
#include "DeviceDriver/k7/LowLevel/Win32/TarnelUSBDevice.h"

#include <vistra/win32_testing.h>

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>

using namespace Vandrel::DeviceDriver::k7::LowLevel;
using Vandrel::DeviceDriver::Generic::EventListener;
using vistra::testing::RecordingListener;
namespace usb = vistra::bench::usb;

namespace
{

// Records every message in log and, when built with throws true, throws after recording, so the
// tests can check that the listener keeps going past a failing receiver.
class Receiver : public EventListener
{
public:
    explicit Receiver(bool throws = false) : throwing(throws) {}
    void MessageFromDevice(int message, int parameter) override
    {
        log.record(message, parameter);
        if (throwing)
            throw std::runtime_error("receiver failed");
    }
    RecordingListener log;

private:
    bool throwing;
};

// Driver path of the bench's first instrument.
std::string firstPath()
{
    return usb::devices().at(0).driverPath;
}

using Clock = std::chrono::steady_clock;

// The listener's stop waits up to 1000 ms per try (unscaled here): a stop that ends within the first
// try returns well before that.
constexpr auto withinFirstTry = std::chrono::milliseconds(900);

// Configures a one-instrument bench before each test and resets it after, so each test's counts of
// open devices and pending transfers cover only that test.
class Listener : public ::testing::Test
{
protected:
    void SetUp() override { vistra::bench::configure(vistra::testing::usbBench(false, 1, 1.0)); }
    void TearDown() override { vistra::bench::reset(); }
};

TEST_F(Listener, ButtonPressArrivesOnTheListenerThread)
{
    Receiver receiver;
    // Building the facade opens instrument 0 and starts its listener thread, which delivers the
    // press to receiver.
    TarnelFunctionality facade(&receiver, 0);
    ASSERT_TRUE(usb::pressButton(0));
    const auto messages = receiver.log.waitFor(1);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].code, EventListener::ButtonPressedMessage);
    EXPECT_EQ(messages[0].parameter, 0);
    EXPECT_NE(messages[0].thread, std::this_thread::get_id());
}

TEST_F(Listener, AThrowingReceiverKeepsItListening)
{
    Receiver receiver(true);
    // The first press makes the receiver throw; the second still arrives, so the thread kept
    // reading after the throw.
    TarnelFunctionality facade(&receiver, 0);
    ASSERT_TRUE(usb::pressButton(0));
    ASSERT_EQ(receiver.log.waitFor(1).size(), 1u);
    ASSERT_TRUE(usb::pressButton(0));
    const auto messages = receiver.log.waitFor(2);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1].code, EventListener::ButtonPressedMessage);
}

TEST_F(Listener, UnpluggingReportsOnceAndEndsTheThread)
{
    Receiver receiver;
    // Held by pointer so that its destruction can be timed on its own.
    auto facade = std::make_unique<TarnelFunctionality>(&receiver, 0);
    ASSERT_TRUE(usb::unplug(0));
    ASSERT_EQ(receiver.log.waitFor(1).size(), 1u);
    EXPECT_EQ(receiver.log.received()[0].code, EventListener::DeviceGoneMessage);
    std::uint16_t cpld = 0;
    // After the device-gone message, calls on the facade fail with IOException.
    EXPECT_THROW(facade->ReadCPLD(&cpld), IOException) << "the lost device's connections are closed";
    const auto start = Clock::now();
    // Destroying the facade stops the listener; because the thread already ended on unplugging,
    // this returns within the first try.
    facade.reset();
    EXPECT_LT(Clock::now() - start, withinFirstTry) << "the thread had already ended";
    const auto messages = receiver.log.received();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].parameter, 0);
}

// Only the stop is timed: closing an instrument also sends its closing requests under the device mutex.
TEST_F(Listener, StopEndsAPendingReadWithinTheFirstTry)
{
    // Repeated 20 times so that a stop racing the read's start is likely to be hit.
    for (int round = 0; round < 20; ++round)
    {
        // Opens its own listener directly on the first instrument's path, without a facade.
        InterruptListener listener(firstPath());
        listener.Start();
        const auto start = Clock::now();
        listener.Stop();
        EXPECT_LT(Clock::now() - start, withinFirstTry) << "round " << round;
        EXPECT_FALSE(listener.WasButtonPressed()) << "round " << round;
    }
    // After all rounds every connection is closed and no transfer is left pending.
    EXPECT_EQ(usb::state(0)->openDevices, 0u);
    EXPECT_EQ(usb::state(0)->pendingTransfers, 0u);
}

TEST_F(Listener, AReadEndedByClosingReportsNothing)
{
    for (int round = 0; round < 20; ++round)
    {
        // Opening a facade and closing it at once: the read ended by the close must not be
        // reported as the device going away.
        Receiver receiver;
        {
            TarnelFunctionality facade(&receiver, 0);
        }
        EXPECT_TRUE(receiver.log.received().empty()) << "round " << round;
    }
    EXPECT_EQ(usb::state(0)->openDevices, 0u);
    EXPECT_EQ(usb::state(0)->pendingTransfers, 0u);
}

// Waits until the instrument has delivered an interrupt packet to a read.
bool pressDelivered()
{
    // Polls up to 500 times at 10 ms, about 5 s, for an interrupt-endpoint transfer that moved
    // data; returns false if none appears.
    for (int poll = 0; poll < 500; ++poll)
    {
        for (const auto& record : usb::transfers(0))
            if (record.endpoint == usb::interruptInEndpoint && record.transferred > 0)
                return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST_F(Listener, RemovedReceiverHearsNothingMore)
{
    Receiver receiver;
    TarnelFunctionality facade(&receiver, 0);
    facade.removeListener(nullptr);
    ASSERT_TRUE(usb::pressButton(0));
    // Waits for the delivery itself, so the empty log is checked only after the listener had the
    // press.
    ASSERT_TRUE(pressDelivered());
    EXPECT_TRUE(receiver.log.received().empty());
}

TEST_F(Listener, ClosingAfterAPressSendsNoClosingRequests)
{
    // Clears the recorded driver control calls so only those made while this device opens and
    // closes are counted.
    vistra::win32::testing::clearDriverControls();
    Receiver receiver;
    {
        TarnelUSBDevice device(&receiver, firstPath());
        ASSERT_TRUE(usb::pressButton(0));
        ASSERT_EQ(receiver.log.waitFor(1).size(), 1u);
    }
    // Once a press has been seen, closing sends no driver control requests at all.
    EXPECT_TRUE(vistra::win32::testing::driverControls().empty());
}

TEST_F(Listener, ClosingWithoutAPressSendsTheTwoClosingRequests)
{
    vistra::win32::testing::clearDriverControls();
    {
        TarnelUSBDevice device(nullptr, firstPath());
    }
    const auto controls = vistra::win32::testing::driverControls();
    // Without a press, closing sends exactly two requests, with these control codes and blocks, in
    // this order.
    ASSERT_EQ(controls.size(), 2u);
    EXPECT_EQ(controls[0].ioControlCode, 0x220009u);
    EXPECT_EQ(controls[0].block, (std::vector<unsigned char>{0, 0, 0, 0, 0x00, 0, 0x84, 0, 0, 0}));
    EXPECT_EQ(controls[1].ioControlCode, 0x220011u);
    EXPECT_EQ(controls[1].block, (std::vector<unsigned char>{0, 2, 0, 0, 0xD0, 0, 3, 0, 0, 0}));
}

TEST_F(Listener, StartFailsWhenTheInterruptPipeCannotBeOpened)
{
    auto config = vistra::testing::usbBench(false, 1, 0.05);
    vistra::bench::UsbFault unopenable;
    unopenable.kind = vistra::bench::UsbFault::Kind::Unopenable;
    unopenable.from = 4; // control, bulk in and bulk out open; the listener's interrupt pipe does not
    config.usbFaults.push_back(unopenable);
    // The fault leaves the interrupt pipe unopenable, so the listener never starts; opening the
    // facade fails with the listener's time-out text, and the pipes opened before it are closed
    // again.
    vistra::bench::configure(config);
    try
    {
        TarnelFunctionality facade(nullptr, 0);
        FAIL() << "opened";
    }
    catch (const IOException& error)
    {
        EXPECT_STREQ(error.what(), "interrupt listener thread had timeout");
    }
    EXPECT_EQ(usb::state(0)->openDevices, 0u);
    EXPECT_EQ(usb::state(0)->pendingTransfers, 0u);
}

// The listener's events and the device's own completion events are made before any thread starts: a
// failed creation fails the opening at once with its own text and leaves nothing open.
TEST_F(Listener, EventsThatCannotBeCreatedFailAtOnce)
{
    const auto start = Clock::now();
    // Fails only the next event creation: first the listener's own event, then, in the facade, the
    // device's completion event; each failure has its own text.
    vistra::win32::testing::failNextEventCreation();
    EXPECT_THROW(
        {
            try
            {
                InterruptListener listener(firstPath());
            }
            catch (const IOException& error)
            {
                EXPECT_STREQ(error.what(), "could not create interrupt listener event");
                throw;
            }
        },
        IOException);
    vistra::win32::testing::failNextEventCreation();
    try
    {
        TarnelFunctionality facade(nullptr, 0);
        FAIL() << "opened";
    }
    catch (const IOException& error)
    {
        EXPECT_STREQ(error.what(), "could not create pipe-event-handle");
    }
    // Both failures came well under 500 ms, so neither waited on a thread start.
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(500));
    EXPECT_EQ(usb::state(0)->openDevices, 0u);
    // A facade opened afterwards succeeds, so the failure hook affected one creation only and
    // nothing was left half open.
    TarnelFunctionality facade(nullptr, 0); // the next creations succeed
}

TEST_F(Listener, StopOfAListenerNeverStartedReturnsAtOnce)
{
    // Stop on a listener that was never started returns at once and may be called twice.
    InterruptListener listener(firstPath());
    listener.Stop();
    listener.Stop();
    EXPECT_FALSE(listener.WasButtonPressed());
}

} // namespace
