// The listeners' shared thread life cycle. A scripted variant, whose reads the test holds and ends, puts a
// stop at each point of the thread's life; both real listeners show their traces, a refused second start
// and events that cannot be made.

#include "Win64/win64_bench.h"

#include "DeviceDriver/k7/LowLevel/ListenerThread.h"
#include "DeviceDriver/k7/LowLevel/Win32/InterruptListener.h"
#include "DeviceDriver/k7/LowLevel/Win64/InterruptListener_Win64.h"
#include "DeviceDriver/k7/Usb/Win64/USBBrowserImpl_Win64.h"
#include "Utilities/Exceptions/TraceableException.h"

#include <vistra/win32_testing.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

using namespace Vandrel::DeviceDriver::k7::LowLevel;
using Vandrel::DeviceDriver::Generic::EventListener;
using Vandrel::DeviceDriver::k7::USB::KitInterfaceGuid;
using Vandrel::Utilities::Exceptions::TraceableException;
using Vandrel::Utilities::Tools::SmartPointer;
namespace usb = vistra::bench::usb;

namespace
{

using namespace std::chrono_literals;
using vistra::testing::awaitBlocked;

class Receiver : public EventListener, public vistra::testing::RecordingListener
{
public:
    void MessageFromDevice(int message, int parameter) override { record(message, parameter); }
};

// A variant whose read is a flag: the test holds its thread before it signals its start or at the start of
// its first read, and ends a read with data. A stop ends a pending read unless the read is set to outlive
// stops.
class ScriptedListener : public ListenerThread
{
public:
    ScriptedListener() : ListenerThread("Vandrel::DeviceDriver::k7::LowLevel::ScriptedListener") {}

    bool holdStart = false;     // until the first stop's end of a pending read
    bool holdFirstRead = false; // until ReleaseFirstRead
    bool readsOutliveStops = false;

    void ReleaseFirstRead()
    {
        Change([&] { holdFirstRead = false; });
    }
    void Deliver()
    {
        Change([&] { dataArrived = true; });
    }
    bool AwaitFirstReadHeld()
    {
        return Await([&] { return firstReadHeld; });
    }
    bool AwaitPendingRead()
    {
        return Await([&] { return pending; });
    }

    int Ends()
    {
        std::lock_guard held(mutex);
        return ends;
    }
    int ReadsStartedAfterAnEnd()
    {
        std::lock_guard held(mutex);
        return readsAfterAnEnd;
    }
    // How many blocking calls the stopping thread had made when it ended a read for the tenth time.
    unsigned long StopperCallsAtTenthEnd()
    {
        std::lock_guard held(mutex);
        return stopperCallsAtTenthEnd;
    }

private:
    void Listen() override
    {
        {
            std::unique_lock held(mutex);
            changed.wait(held, [&] { return !holdStart; });
        }
        SignalStarted();
        ReadUntilStopped();
    }
    void DispatchEvent(bool arrived) override { Dispatch(arrived); }

    bool StartRead() override
    {
        std::unique_lock held(mutex);
        firstReadHeld = holdFirstRead;
        changed.notify_all();
        changed.wait(held, [&] { return !holdFirstRead; });
        if (ends > 0)
            ++readsAfterAnEnd;
        pending = true;
        changed.notify_all();
        return true;
    }

    bool FinishRead() override
    {
        std::unique_lock held(mutex);
        changed.wait(held, [&] { return !pending || dataArrived; });
        pending = false;
        return std::exchange(dataArrived, false);
    }

    void EndPendingRead() override
    {
        std::lock_guard held(mutex);
        if (++ends == 10)
            stopperCallsAtTenthEnd = vistra::win32::testing::blockingCalls(GetCurrentThreadId()).blocked;
        holdStart = false;
        if (!readsOutliveStops)
            pending = false;
        changed.notify_all();
    }

    template <class Action> void Change(Action action)
    {
        std::lock_guard held(mutex);
        action();
        changed.notify_all();
    }
    template <class Condition> bool Await(Condition condition)
    {
        std::unique_lock held(mutex);
        return changed.wait_for(held, 10s, condition);
    }

    std::mutex mutex;
    std::condition_variable changed;
    bool firstReadHeld = false;
    bool pending = false;
    bool dataArrived = false;
    int ends = 0;
    int readsAfterAnEnd = 0;
    unsigned long stopperCallsAtTenthEnd = 0;
};

// Stop on a thread of its own, whose id the test can watch.
struct Stopper
{
    explicit Stopper(ListenerThread& listener)
        : result(std::async(std::launch::async,
                            [&]
                            {
                                id = GetCurrentThreadId();
                                return listener.Stop();
                            }))
    {
        while (id == 0)
            std::this_thread::yield();
    }
    std::atomic<DWORD> id{0};
    std::future<bool> result;
};

// A stop that comes while the thread starts its read waits for the read to be under way and ends it: the
// thread ends within the first try.
TEST(ListenerThread, AStopWhileAReadStartsEndsItInTheFirstTry)
{
    const auto listener = std::make_shared<ScriptedListener>();
    listener->holdFirstRead = true;
    ASSERT_NO_THROW(listener->Start());
    ASSERT_TRUE(listener->AwaitFirstReadHeld());
    Stopper stopper(*listener);
    ASSERT_TRUE(awaitBlocked(stopper.id));
    listener->ReleaseFirstRead();
    EXPECT_TRUE(stopper.result.get());
    EXPECT_EQ(listener->ReadsStartedAfterAnEnd(), 0);
    EXPECT_EQ(listener->Ends(), 1) << "tries";
}

// A stop after a start that timed out meets a thread that has not read yet: it starts no read.
TEST(ListenerThread, AThreadStoppedBeforeItsFirstReadStartsNone)
{
    const auto listener = std::make_shared<ScriptedListener>();
    listener->holdStart = true;
    try
    {
        listener->Start();
        ADD_FAILURE() << "started";
    }
    catch (const IOException& failure)
    {
        EXPECT_STREQ(failure.what(), "interrupt listener thread had timeout");
    }
    EXPECT_TRUE(listener->Stop());
    EXPECT_EQ(listener->ReadsStartedAfterAnEnd(), 0);
    EXPECT_EQ(listener->Ends(), 1) << "tries";
}

// A thread whose read outlives the ten tries (about 11 s): one whose read ends in the last wait delivers
// its press and is joined; one that reads on after Stop has returned reaches nobody.
TEST(ListenerThread, AThreadOutlivingTheTriesIsJoinedInTheLastWaitOrReachesNobody)
{
    for (const bool endsInLastWait : {true, false})
    {
        SCOPED_TRACE(endsInLastWait ? "read ends in the last wait" : "read ends after Stop");
        Receiver receiver;
        const auto listener = std::make_shared<ScriptedListener>();
        listener->readsOutliveStops = true;
        listener->SetReceiver(&receiver);
        ASSERT_NO_THROW(listener->Start());
        ASSERT_TRUE(listener->AwaitPendingRead());
        Stopper stopper(*listener);
        if (endsInLastWait)
        {
            // The tenth try's wait, then the last wait.
            ASSERT_TRUE(awaitBlocked(stopper.id, 1));
            for (int poll = 0; poll < 20'000 && listener->Ends() < 10; ++poll)
                std::this_thread::sleep_for(1ms);
            ASSERT_EQ(listener->Ends(), 10);
            ASSERT_TRUE(awaitBlocked(stopper.id, listener->StopperCallsAtTenthEnd() + 2));
            listener->Deliver();
            EXPECT_TRUE(stopper.result.get());
            ASSERT_EQ(receiver.received().size(), 1u);
            EXPECT_EQ(receiver.received()[0].code, EventListener::ButtonPressedMessage);
        }
        else
        {
            EXPECT_FALSE(stopper.result.get());
            EXPECT_EQ(listener->Ends(), 10);
            listener->Deliver();
            for (int poll = 0; poll < 5000 && !listener->WasButtonPressed(); ++poll)
                std::this_thread::sleep_for(1ms);
            ASSERT_TRUE(listener->WasButtonPressed()) << "the press was dispatched";
            EXPECT_TRUE(receiver.received().empty());
        }
    }
}

// Both real listeners, over one instrument of their back end; with failingEvent, that creation of an event
// (counted from the listener's first) fails.
class AnyListener
{
public:
    virtual ~AnyListener() = default;
    virtual void Start() = 0;
    virtual bool WasButtonPressed() = 0;
};

void failEventCreation(std::optional<unsigned> failingEvent)
{
    if (failingEvent)
        vistra::win32::testing::failNextEventCreation(*failingEvent);
}

class DriverListener : public AnyListener
{
public:
    explicit DriverListener(std::optional<unsigned> failingEvent)
        : listener((failEventCreation(failingEvent), usb::devices().at(0).driverPath))
    {
    }
    void Start() override { listener.Start(); }
    bool WasButtonPressed() override { return listener.WasButtonPressed(); }

private:
    InterruptListener listener;
};

class UsbIoListener : public AnyListener
{
public:
    explicit UsbIoListener(std::optional<unsigned> failingEvent)
    {
        HDEVINFO list = CUsbIo::CreateDeviceList(&KitInterfaceGuid);
        EXPECT_EQ(device.Open(0, list, &KitInterfaceGuid), USBIO_ERR_SUCCESS);
        USBIO_SET_CONFIGURATION configuration{};
        configuration.NbOfInterfaces = 1;
        EXPECT_EQ(device.SetConfiguration(&configuration), USBIO_ERR_SUCCESS);
        EXPECT_EQ(pipe->Bind(0, usb::interruptInEndpoint, list, &KitInterfaceGuid), USBIO_ERR_SUCCESS);
        CUsbIo::DestroyDeviceList(list);
        failEventCreation(failingEvent);
        listener = std::make_unique<InterruptListener_Win64>();
        listener->SetPipe(pipe);
    }
    void Start() override { listener->Start(); }
    bool WasButtonPressed() override { return listener->WasButtonPressed(); }

private:
    CUsbIo device;
    SmartPointer<CUsbIoPipe> pipe{new CUsbIoPipe};
    std::unique_ptr<InterruptListener_Win64> listener;
};

class Listeners : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override { vistra::bench::configure(vistra::testing::usbBench(GetParam(), 1, 1.0)); }
    void TearDown() override { vistra::bench::reset(); }

    static std::unique_ptr<AnyListener> Make(std::optional<unsigned> failingEvent = std::nullopt)
    {
        if (GetParam())
            return std::make_unique<UsbIoListener>(failingEvent);
        return std::make_unique<DriverListener>(failingEvent);
    }
    static std::string Name() { return GetParam() ? "InterruptListener_Win64" : "InterruptListener"; }
    // Every entry of the trace names that operation of the listener, in the listener's own source.
    static void ExpectTracedAs(const TraceableException& failure, const std::string& operation,
                               std::size_t entries)
    {
        const std::string function =
            "::Vandrel::DeviceDriver::k7::LowLevel::" + Name() + "::" + operation + "(): ";
        const std::string source = "/src/DeviceDriver/k7/LowLevel/" +
                                   std::string(GetParam() ? "Win64/" : "Win32/") + Name() + ".cpp:";
        const auto& trace = failure.GetTrace();
        EXPECT_EQ(trace.size(), entries);
        for (const std::string& entry : trace)
            EXPECT_EQ(entry.rfind(function + source, 0), 0u) << entry;
    }
};

TEST_P(Listeners, AStartTimeOutIsTracedAsTheListenersStart)
{
    const auto listener = Make();
    vistra::win32::testing::holdBackNextThread(600'000);
    try
    {
        listener->Start();
        ADD_FAILURE() << "started";
    }
    catch (const IOException& failure)
    {
        EXPECT_STREQ(failure.what(), "interrupt listener thread had timeout");
        ExpectTracedAs(failure, "Start", 2); // where it was thrown, and Start as it was left
    }
    vistra::win32::testing::releaseHeldBackThreads();
}

// A second start leaves the running thread and what it reads alone: it still reports a press.
TEST_P(Listeners, ASecondStartIsRefused)
{
    const auto listener = Make();
    listener->Start();
    try
    {
        listener->Start();
        FAIL() << "started twice";
    }
    catch (const IOException& failure)
    {
        EXPECT_STREQ(failure.what(), "interrupt listener already started");
        ExpectTracedAs(failure, "Start", 2);
    }
    // The press comes once the thread reads, past the USBIO listener's flush read, which would take it.
    const auto reading = [&]
    {
        const bool flushed = !GetParam() || !usb::transfers(0).empty();
        return flushed && usb::state(0)->pendingTransfers == 1;
    };
    for (int poll = 0; poll < 5000 && !reading(); ++poll)
        std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(reading());
    ASSERT_TRUE(usb::pressButton(0));
    for (int poll = 0; poll < 5000 && !listener->WasButtonPressed(); ++poll)
        std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(listener->WasButtonPressed());
}

// Each of the listener's two events that cannot be created fails its construction, leaving nothing open.
TEST_P(Listeners, AnEventThatCannotBeCreatedFailsTheConstruction)
{
    const std::string texts[] = {"could not create interrupt listener event",
                                 GetParam() ? "could not create interrupt read event"
                                            : "could not create interrupt listener event"};
    for (unsigned event = 0; event < 2; ++event)
    {
        SCOPED_TRACE("event " + std::to_string(event));
        try
        {
            Make(event);
            FAIL() << "constructed";
        }
        catch (const IOException& failure)
        {
            EXPECT_EQ(failure.what(), texts[event]);
            // Thrown by the constructor, and the constructor as it was left.
            ExpectTracedAs(failure, Name(), 2);
        }
        EXPECT_EQ(usb::state(0)->pendingTransfers, 0u);
    }
    EXPECT_NE(Make(), nullptr) << "later creations succeed";
}

INSTANTIATE_TEST_SUITE_P(BothBackEnds, Listeners, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& usbio)
                         { return usbio.param ? "USBIO" : "MakersDriver"; });

} // namespace
