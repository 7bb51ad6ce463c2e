// The instruments' USB side as devices: lists and paths, ownership against the SDK, the button, unplugging,
// faults, cancelling, completion handlers and threads, and the call log.

#include "usb_test_support.h"

#include "bench/sdk.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <set>
#include <thread>

using namespace vistra::bench;
using namespace vistra::bench::usb;
using vistra::testing::Bytes;
using namespace std::chrono_literals;

namespace
{

// Fixture for the device tests: each test attaches its own bench, and the base class resets the
// bench after every test.
class UsbDevices : public vistra::testing::UsbBench
{
protected:
    // Starts from the kind's default configuration and replaces only the serial number, so a test
    // can give instruments known, distinct serials and predict their paths.
    static InstrumentConfig withSerial(InstrumentKind kind, const std::string& serial)
    {
        InstrumentConfig instrument = InstrumentConfig::forKind(kind);
        instrument.serialNumber = serial;
        return instrument;
    }
};

TEST_F(UsbDevices, PresentInstrumentsAreListedInBenchOrderWithTheirOwnPaths)
{
    // An empty bench lists nothing; attaching again replaces the whole bench rather than adding to
    // it.
    attach({});
    EXPECT_TRUE(devices().empty());

    // Each instrument's position in the list passed to attach becomes its instrument number, and
    // its serial number is the third part of each of its interface paths.
    attach({withSerial(InstrumentKind::Pro, "1041233"), withSerial(InstrumentKind::Monitor, "2030418")});
    const auto two = devices();
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].instrument, 0u);
    EXPECT_EQ(two[0].serialNumber, "1041233");
    EXPECT_EQ(two[0].vendorId, 0x0971);
    EXPECT_EQ(two[0].productId, 0x2001);
    EXPECT_EQ(two[0].driverPath,
              "\\\\?\\usb#vid_0971&pid_2001#1041233#{00873fdf-61a8-11d1-aa5e-00c04fb1728b}");
    EXPECT_EQ(two[0].usbioPath,
              "\\\\?\\usb#vid_0971&pid_2001#1041233#{989d6515-e122-4442-a357-751457f102a5}");
    EXPECT_EQ(two[0].usbDevicePath,
              "\\\\?\\usb#vid_0971&pid_2001#1041233#{a5dcbf10-6530-11d2-901f-00c04fb951ed}");
    // The nt4 path carries no serial; it ends with the instrument number, 0 here.
    EXPECT_EQ(two[0].nt4Path, "\\\\.\\{00873FDF-61A8-11D1-AA5E-00C04FB1728B}0");
    EXPECT_EQ(two[1].productId, 0x2002);
    EXPECT_EQ(two[1].driverPath,
              "\\\\?\\usb#vid_0971&pid_2002#2030418#{00873fdf-61a8-11d1-aa5e-00c04fb1728b}");

    // Lookup ignores letter case: the upper-case form of instrument 1's driver path finds it, and
    // a lower-case nt4 path ending in 0 finds instrument 0. Any interface path of an instrument
    // finds it, but a path with a pipe suffix appended finds nothing.
    EXPECT_EQ(
        findDevice("\\\\?\\USB#VID_0971&PID_2002#2030418#{00873FDF-61A8-11D1-AA5E-00C04FB1728B}")->instrument,
        1u);
    EXPECT_EQ(findDevice(two[1].usbioPath)->instrument, 1u);
    EXPECT_EQ(findDevice("\\\\.\\{00873fdf-61a8-11d1-aa5e-00c04fb1728b}0")->instrument, 0u);
    EXPECT_FALSE(findDevice(two[1].driverPath + "\\PIPE01"));

    // Unplugged, an instrument leaves the list and the others move up; plugged in, it is back.
    ASSERT_TRUE(unplug(0));
    ASSERT_EQ(devices().size(), 1u);
    // After instrument 0 leaves, the remaining entry keeps instrument number 1; only list
    // positions shift, not numbers.
    EXPECT_EQ(devices()[0].instrument, 1u);
    EXPECT_FALSE(findDevice(two[0].driverPath));
    ASSERT_TRUE(plugIn(0));
    EXPECT_EQ(devices().size(), 2u);
    // Only instruments 0 and 1 exist, so unplugging number 2 reports failure.
    EXPECT_FALSE(unplug(2));
}

TEST_F(UsbDevices, InstrumentsSharingASerialNumberGetPositionalPaths)
{
    // Every instrument here has pro()'s default serial, so serials cannot tell paths apart; each
    // gets a positional id instead, which for instrument 0 ends in 1.
    attach(std::vector<InstrumentConfig>(130, pro()));
    const auto many = devices();
    ASSERT_EQ(many.size(), 130u);
    EXPECT_EQ(many[0].driverPath,
              "\\\\?\\usb#vid_0971&pid_2001#6&1a2b3c4d&0&1#{00873fdf-61a8-11d1-aa5e-00c04fb1728b}");
    // Collecting the driver paths in a set proves that all 130 are distinct.
    std::set<std::string> paths;
    for (const auto& device : many)
        paths.insert(device.driverPath);
    EXPECT_EQ(paths.size(), 130u);
    EXPECT_EQ(many[129].instrument, 129u);

    const std::string registry = deviceNotificationRegistryText();
    // rfind starting at position 0 can only match at the beginning, so this checks that the text
    // starts with the header and instrument 0's entry; entries are named by the nt4 GUID plus the
    // instrument number, up to 129 for the last of 130.
    EXPECT_EQ(registry.rfind("REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\WinDK\\"
                             "DeviceNotification]\n\"{00873FDF-61A8-11D1-AA5E-00C04FB1728B}0\"=\"\"\n",
                             0),
              0u);
    EXPECT_NE(registry.find("\"{00873FDF-61A8-11D1-AA5E-00C04FB1728B}129\"=\"\"\n"), std::string::npos);
}

TEST_F(UsbDevices, UsbDeviceInterfacesAddTheTablesBridge)
{
    // The expectations put the second instrument at index 1 with product 0x2001, followed by a
    // table bridge entry with product 0x2004 and then the third instrument; only the bridge has
    // tableBridge set.
    attach({withSerial(InstrumentKind::Pro, "1041233"), InstrumentConfig::forKind(InstrumentKind::Trax),
            InstrumentConfig::forKind(InstrumentKind::Display)});
    const auto interfaces = usbDeviceInterfaces();
    ASSERT_EQ(interfaces.size(), 4u);
    const std::vector<std::pair<std::uint16_t, bool>> expected{
        {0x2001, false}, {0x2001, false}, {0x2004, true}, {0x2003, false}};
    for (std::size_t index = 0; index < expected.size(); ++index)
    {
        EXPECT_EQ(interfaces[index].productId, expected[index].first) << index;
        EXPECT_EQ(interfaces[index].tableBridge, expected[index].second) << index;
    }
    // The bridge's path takes a positional id, here ending in 2, not a serial.
    EXPECT_EQ(interfaces[2].path,
              "\\\\?\\usb#vid_0971&pid_2004#6&1a2b3c4d&0&2#{a5dcbf10-6530-11d2-901f-00c04fb951ed}");
    EXPECT_EQ(interfaces[1].path,
              "\\\\?\\usb#vid_0971&pid_2001#1041877#{a5dcbf10-6530-11d2-901f-00c04fb951ed}");
}

TEST_F(UsbDevices, TheSdkHoldsTheInstrumentUntilItLetsGo)
{
    attach({pro()});
    // Opened before any SDK call, this open is not refused and stays valid after the SDK claims
    // the instrument.
    const auto early = openDevice(); // before the SDK's first call nobody holds it
    // The first SDK call claims the instrument; from then on, new USB opens report heldBySdk
    // instead of ok.
    EXPECT_EQ(sdk::checkDeviceConnected(), sdk::status::ok);
    EXPECT_TRUE(state(0)->heldBySdk);
    EXPECT_EQ(open(0).status, OpenStatus::heldBySdk);

    // A full reset through the SDK releases the claim, so a direct open succeeds, and openDevices
    // counts it together with the early open.
    EXPECT_EQ(sdk::setOption("Reset", "All"), sdk::status::ok);
    EXPECT_FALSE(sdk::instrumentState(0)->heldBySdk);
    const auto direct = openDevice();
    ASSERT_TRUE(direct);
    EXPECT_EQ(state(0)->openDevices, 2u);

    // A plain option read reclaims it as well, not only the connection check.
    EXPECT_EQ(sdk::getOption("SerialNumber"), "1041233"); // the SDK takes it back
    EXPECT_EQ(open(0).status, OpenStatus::heldBySdk);
    // Opens made while it was free stay usable.
    EXPECT_EQ(vendorOut(*direct, 0xCA, {0x1F}).status, Status::ok);
    EXPECT_EQ(vendorOut(*early, 0xCA, {0x1F}).status, Status::ok);
    // With only instrument 0 attached, number 1 has no device.
    EXPECT_EQ(open(1).status, OpenStatus::noDevice);
}

TEST_F(UsbDevices, UnopenableFaultsRefuseOpensAsCounted)
{
    // Instrument 0 refuses only its first open. Instrument 1 refuses from its second open on,
    // since from counts opens starting at 1. Instrument 2 has no fault.
    UsbFault once;
    once.kind = UsbFault::Kind::Unopenable;
    once.instrument = 0;
    once.once = true;
    UsbFault always = once;
    always.instrument = 1;
    always.once = false;
    always.from = 2;
    attach({pro(), pro(), pro()}, {once, always});

    // Traced: instrument 0's open 1 is refused and open 2 succeeds; instrument 1's open 1 succeeds
    // because it comes before from = 2, then opens 2 and 3 are refused.
    EXPECT_EQ(open(0).status, OpenStatus::refused);
    EXPECT_EQ(open(0).status, OpenStatus::ok);
    EXPECT_EQ(open(1).status, OpenStatus::ok);
    EXPECT_EQ(open(1).status, OpenStatus::refused);
    EXPECT_EQ(open(1).status, OpenStatus::refused);
    EXPECT_EQ(open(2).status, OpenStatus::ok);
}

TEST_F(UsbDevices, ButtonPressesAreInterruptPacketsAndSdkPresses)
{
    // Clearing buttonPressAfter leaves the button unpressed until pressButton, so the interrupt
    // read can be shown to wait.
    InstrumentConfig neverPressed = pro();
    neverPressed.buttonPressAfter.reset();
    attach({neverPressed});
    const auto device = openDevice();
    const TransferPtr waiting = device->read(interruptInEndpoint, 8);
    // The 20 ms wait times out, which proves the read stays pending without a press.
    EXPECT_FALSE(waiting->waitFor(20ms));
    ASSERT_TRUE(pressButton(0));
    // A press completes the pending interrupt read with the single byte 0x01.
    EXPECT_EQ(finished(waiting).data, Bytes{0x01});
    // The SDK reports that same press once and then reports not pressed, so one press serves the
    // interrupt endpoint and one SDK check.
    EXPECT_EQ(sdk::checkKeyPressed(), sdk::status::ok) << "the same press";
    EXPECT_EQ(sdk::checkKeyPressed(), sdk::status::notPressed);

    // The endpoint holds one packet: a second press before it is read is not queued.
    pressButton(0);
    // Two presses with no read between them leave one packet: the next read gets it, and the read
    // after that stays pending until cancelled.
    pressButton(0);
    EXPECT_EQ(finished(device->read(interruptInEndpoint, 1)).data, Bytes{0x01});
    const TransferPtr next = device->read(interruptInEndpoint, 1);
    EXPECT_FALSE(next->waitFor(20ms));
    // Cancelling completes the transfer with status cancelled instead of leaving it pending.
    next->cancel();
    EXPECT_EQ(finished(next).status, Status::cancelled);
}

TEST_F(UsbDevices, APressTheSdkSeesReachesTheInterruptEndpoint)
{
    InstrumentConfig pressedAtOnce = pro();
    // A zero delay means the press is there from the start: the SDK's check reports it, and the
    // pending interrupt read receives it too.
    pressedAtOnce.buttonPressAfter = 0;
    attach({pressedAtOnce});
    const auto device = openDevice();
    const TransferPtr waiting = device->read(interruptInEndpoint, 1);
    EXPECT_EQ(sdk::checkKeyPressed(), sdk::status::ok);
    EXPECT_EQ(finished(waiting).data, Bytes{0x01});
}

TEST_F(UsbDevices, UnplugEndsEverythingWithNoDevice)
{
    attach({pro()});
    const auto device = openDevice();
    // Handlers may run on another thread, so the count is atomic; only noDevice results are
    // counted.
    std::atomic<int> handled{0};
    const auto count = [&handled](const Result& result)
    {
        if (result.status == Status::noDevice)
            ++handled;
    };
    // Both a bulk read and an interrupt read are pending when the instrument goes away.
    const TransferPtr bulk = device->read(bulkInEndpoint, 256, count);
    const TransferPtr button = device->read(interruptInEndpoint, 1, count);
    ASSERT_TRUE(unplug(0));
    EXPECT_EQ(finished(bulk).status, Status::noDevice);
    EXPECT_EQ(finished(button).status, Status::noDevice);
    // Once unplugged, the old open refuses new transfers at once by returning nullptr.
    EXPECT_EQ(device->read(bulkInEndpoint, 1), nullptr) << "refused at once";
    EXPECT_EQ(device->control({0x40, 0xCA, 0, 0, 1}, {0x1F}), nullptr);
    EXPECT_EQ(open(0).status, OpenStatus::noDevice);
    EXPECT_EQ(sdk::checkDeviceConnected(), sdk::status::noDevice);
    EXPECT_FALSE(pressButton(0));
    // Unplugging leaves no opens and no pending transfers recorded for the instrument.
    EXPECT_EQ(state(0)->openDevices, 0u);
    EXPECT_EQ(state(0)->pendingTransfers, 0u);

    // Plugging back in makes a new attachment: fresh opens work, and opens from before the unplug
    // do not.
    ASSERT_TRUE(plugIn(0));
    const auto again = openDevice();
    EXPECT_EQ(vendorOut(*again, 0xCA, {0x1F}).status, Status::ok);
    EXPECT_EQ(device->read(bulkInEndpoint, 1), nullptr) << "an open of the old attachment stays dead";
    // Handlers run apart from finished(), so the test polls up to 200 times at 5 ms, about one
    // second, until both have counted.
    for (int wait = 0; wait < 200 && handled < 2; ++wait)
        std::this_thread::sleep_for(5ms);
    EXPECT_EQ(handled, 2);
}

TEST_F(UsbDevices, AnSdkInstrumentThatStopsAnsweringIsGoneFromUsbToo)
{
    InstrumentConfig failing = pro();
    // stopsAnsweringAfter = 1 lets one SDK call succeed; the second finds the instrument gone, and
    // the USB list drops it as well.
    failing.stopsAnsweringAfter = 1;
    attach({failing});
    EXPECT_EQ(sdk::checkDeviceConnected(), sdk::status::ok);
    EXPECT_EQ(sdk::checkDeviceConnected(), sdk::status::noDevice);
    EXPECT_TRUE(devices().empty());
}

TEST_F(UsbDevices, AnotherInstrumentPutInPlaceIsANewDeviceWithItsOwnEeprom)
{
    InstrumentConfig swapped = withSerial(InstrumentKind::Pro, "1041233");
    // A handling step with after = 0 and serial 555: by the time getOption below answers, the
    // instrument has been swapped for one with that serial.
    HandlingStep step;
    step.after = 0;
    step.serialNumber = "555";
    swapped.handling = {step};
    attach({swapped});
    const auto before = openDevice();
    EXPECT_EQ(sdk::getOption("SerialNumber"), "555");
    EXPECT_EQ(devices().at(0).serialNumber, "555");
    EXPECT_NE(devices().at(0).driverPath.find("#555#"), std::string::npos);
    // The new instrument brings its own EEPROM, equal to the default image for serial 555, instead
    // of keeping the old contents.
    EXPECT_EQ(eeprom(0), defaultEepromImage(555));
    EXPECT_EQ(before->read(bulkInEndpoint, 1), nullptr) << "the old instrument is gone";
}

TEST_F(UsbDevices, ReplacingTheBenchEndsTheOldInstruments)
{
    attach({pro()});
    const auto device = openDevice();
    // Attaching a new bench ends this pending read with noDevice, and the old open refuses new
    // transfers; opening the new bench works.
    const TransferPtr pending = device->read(bulkInEndpoint, 4);
    attach({pro()});
    EXPECT_EQ(finished(pending).status, Status::noDevice);
    EXPECT_EQ(device->read(bulkInEndpoint, 4), nullptr);
    EXPECT_TRUE(openDevice());
}

struct FaultCase
{
    const char* what;
    UsbFault fault;
};

// Builds a fault with instrument left unset, which in the Unplug case below strikes both
// instruments. request and endpoint narrow which transfers count, from is the first counted
// transfer starting at 1, once limits the fault to that transfer, and bytes sets how much a Short
// fault lets through.
UsbFault fault(UsbFault::Kind kind, std::optional<std::uint8_t> request, std::optional<std::uint8_t> endpoint,
               unsigned from = 1, bool once = false, std::optional<std::size_t> bytes = std::nullopt)
{
    UsbFault made;
    made.kind = kind;
    made.request = request;
    made.endpoint = endpoint;
    made.from = from;
    made.once = once;
    made.bytes = bytes;
    return made;
}

TEST_F(UsbDevices, FaultsStrikeTheTransfersTheyCount)
{
    using Kind = UsbFault::Kind;
    {
        // A stall on request 0xC4 fails that request only, and it queues no EEPROM answer for bulk
        // in.
        attach({pro()}, {fault(Kind::Stall, 0xC4, std::nullopt)});
        const auto device = openDevice();
        EXPECT_EQ(vendorOut(*device, 0xC4, addressAndLength(0, 4)).status, Status::stall);
        EXPECT_EQ(vendorOut(*device, 0xCA, {0x1F}).status, Status::ok);
        EXPECT_EQ(state(0)->queuedAnswers, 0u);
    }
    {
        // from = 2 with once: the first 0xCA passes, the second stalls, and the third passes
        // again.
        attach({pro()}, {fault(Kind::Stall, 0xCA, std::nullopt, 2, true)});
        const auto device = openDevice();
        EXPECT_EQ(vendorOut(*device, 0xCA, {0x1F}).status, Status::ok);
        EXPECT_EQ(vendorOut(*device, 0xCA, {0x1F}).status, Status::stall);
        EXPECT_EQ(vendorOut(*device, 0xCA, {0x1F}).status, Status::ok) << "\"at\" strikes once";
    }
    {
        // Silence on bulk in: even after a measurement request the read never completes, and
        // cancelling the endpoint ends it with cancelled.
        attach({pro()}, {fault(Kind::Silence, std::nullopt, bulkInEndpoint)});
        const auto device = openDevice();
        vendorOut(*device, 0xC0);
        const TransferPtr read = device->read(bulkInEndpoint, 256);
        EXPECT_FALSE(read->waitFor(50ms)) << "a silent device never answers";
        device->cancel(bulkInEndpoint);
        EXPECT_EQ(finished(read).status, Status::cancelled);
    }
    {
        // Silence aimed at request 0xC9 leaves the control transfer itself hanging until it is
        // cancelled.
        attach({pro()}, {fault(Kind::Silence, 0xC9, std::nullopt)});
        const auto device = openDevice();
        const TransferPtr request = device->control({0xC0, 0xC9, 0, 0, 8}, {});
        EXPECT_FALSE(request->waitFor(50ms));
        request->cancel();
        EXPECT_EQ(finished(request).status, Status::cancelled);
    }
    {
        // A Short fault with bytes = 100 ends the 4096-byte EEPROM answer after 100 bytes with
        // status ok, and the remaining 3996 bytes are dropped rather than left queued.
        attach({pro()}, {fault(Kind::Short, std::nullopt, bulkInEndpoint, 1, false, 100)});
        const auto device = openDevice();
        vendorOut(*device, 0xC4, addressAndLength(0, 4096));
        const Result read = bulkIn(*device, 4096);
        EXPECT_EQ(read.status, Status::ok);
        EXPECT_EQ(read.transferred, 100u);
        EXPECT_EQ(state(0)->queuedAnswers, 0u) << "the device ended its answer early";
    }
    {
        // Without bytes, a Short bulk out fault passes half of each transfer: 256 bytes give 128,
        // and a one-byte marker gives 0.
        attach({pro()}, {fault(Kind::Short, std::nullopt, bulkOutEndpoint)});
        const auto device = openDevice();
        vendorOut(*device, 0xC3, addressAndLength(0, 256));
        EXPECT_EQ(bulkOut(*device, Bytes(256, 0)).transferred, 128u) << "half of it by default";
        EXPECT_EQ(bulkOut(*device, {0x00}).transferred, 0u);
    }
    {
        // Short on 0xC9 with bytes = 3 cuts the 8-byte MISC answer to 3 bytes.
        attach({pro()}, {fault(Kind::Short, 0xC9, std::nullopt, 1, false, 3)});
        const auto device = openDevice();
        EXPECT_EQ(vendorIn(*device, 0xC9, 8).data.size(), 3u);
    }
    {
        // Unplugged at the third transfer of any kind but interrupt reads.
        attach({pro(), pro()}, {fault(Kind::Unplug, std::nullopt, std::nullopt, 3, true)});
        // Counted transfers of instrument 0: control 0xCA is 1, control 0xC4 is 2, and the bulk
        // read is 3, which meets the unplug. The uncounted interrupt read still ends with
        // noDevice.
        const auto device = openDevice();
        const TransferPtr button = device->read(interruptInEndpoint, 1);
        EXPECT_EQ(vendorOut(*device, 0xCA, {0x1F}).status, Status::ok);
        vendorOut(*device, 0xC4, addressAndLength(0, 4));
        EXPECT_EQ(bulkIn(*device, 4).status, Status::noDevice);
        EXPECT_EQ(finished(button).status, Status::noDevice);
        EXPECT_EQ(open(0).status, OpenStatus::noDevice);
        EXPECT_EQ(devices().size(), 1u);
        // Instrument 1 has made no transfers yet, so its count starts fresh: two 0xCA requests
        // pass and the third meets the unplug.
        const auto other = openDevice(1);
        EXPECT_EQ(vendorOut(*other, 0xCA, {0x1F}).status, Status::ok);
        vendorOut(*other, 0xCA, {0x1F});
        EXPECT_EQ(vendorOut(*other, 0xCA, {0x1F}).status, Status::noDevice)
            << "each instrument counts its own";
    }
    {
        UsbFault second = fault(Kind::Stall, std::nullopt, std::nullopt);
        // Setting instrument confines the fault to instrument 1, so the same request on instrument
        // 0 succeeds.
        second.instrument = 1;
        attach({pro(), pro()}, {second});
        EXPECT_EQ(vendorOut(*openDevice(0), 0xCA, {0x1F}).status, Status::ok);
        EXPECT_EQ(vendorOut(*openDevice(1), 0xCA, {0x1F}).status, Status::stall);
    }
}

TEST_F(UsbDevices, ClosingCancelsTheOpensOwnTransfersOnly)
{
    attach({pro()});
    auto first = openDevice();
    const auto second = openDevice();
    const TransferPtr firstRead = first->read(bulkInEndpoint, 4);
    const TransferPtr firstButton = first->read(interruptInEndpoint, 1);
    const TransferPtr secondRead = second->read(bulkInEndpoint, 4);
    // Cancelling one endpoint ends only that endpoint's transfer; the bulk read of the same open
    // is still pending.
    first->cancel(interruptInEndpoint);
    EXPECT_EQ(finished(firstButton).status, Status::cancelled);
    EXPECT_FALSE(firstRead->isComplete());
    // Calling close twice is allowed. Closing cancels only this open's remaining transfers, and
    // later calls on it return nullptr.
    first->close();
    first->close();
    EXPECT_EQ(finished(firstRead).status, Status::cancelled);
    EXPECT_EQ(first->read(bulkInEndpoint, 4), nullptr);
    EXPECT_FALSE(secondRead->isComplete());
    // Destroying the closed open removes it from openDevices; the other open and its pending read
    // remain counted.
    first.reset();
    EXPECT_EQ(state(0)->openDevices, 1u);
    EXPECT_EQ(state(0)->pendingTransfers, 1u);
    // The EEPROM read request on the surviving open feeds the bulk read it issued earlier.
    vendorOut(*second, 0xC4, addressAndLength(0, 4));
    EXPECT_EQ(finished(secondRead).data.size(), 4u);
    // Misuse throws instead of returning nullptr: a read from the bulk out endpoint, and a setup
    // packet that announces one data byte while none is given.
    EXPECT_THROW(second->read(bulkOutEndpoint, 1), std::invalid_argument);
    EXPECT_THROW(second->control({0x40, 0xCA, 0, 0, 1}, {}), std::invalid_argument);
}

TEST_F(UsbDevices, HandlersRunOnceOnTheCompletionThreadWhileTheCallerHoldsItsLock)
{
    attach({pro()});
    const auto device = openDevice();
    // The handler locks the mutex the test holds while cancelling. A handler run inside cancel on
    // this thread would lock a mutex its own thread already holds, so a finished handler shows it
    // runs elsewhere, after the lock is released.
    std::mutex callerLock;
    std::promise<std::thread::id> ran;
    std::atomic<int> calls{0};
    const TransferPtr read = device->read(bulkInEndpoint, 4,
                                          [&](const Result& result)
                                          {
                                              {
                                                  std::lock_guard lock(callerLock);
                                                  EXPECT_EQ(result.status, Status::cancelled);
                                              }
                                              // A promise's value can be set only once, so only
                                              // the first call reports; calls counts any repeat
                                              // for the check at the end.
                                              if (++calls == 1)
                                                  ran.set_value(std::this_thread::get_id());
                                          });
    {
        std::lock_guard lock(callerLock);
        // isComplete is true right after cancel, although the handler cannot have run while the
        // lock is held. The second cancel and close act on a transfer that is already complete.
        read->cancel();
        EXPECT_TRUE(read->isComplete());
        read->cancel();
        device->close();
    }
    auto handlerThread = ran.get_future();
    ASSERT_EQ(handlerThread.wait_for(2s), std::future_status::ready);
    // The handler ran on a thread other than the test's.
    EXPECT_NE(handlerThread.get(), std::this_thread::get_id());
    // A transfer that completes at once also reports through its handler, not inside the call.
    const auto other = openDevice();
    std::promise<Result> done;
    {
        std::lock_guard lock(callerLock);
        // The 0xC9 answer is ready at once, yet the handler blocks on callerLock until this scope
        // ends, so it cannot run inside control, which has already returned.
        other->control({0xC0, 0xC9, 0, 0, 8}, {},
                       [&](const Result& result)
                       {
                           {
                               std::lock_guard inner(callerLock); // waits for the caller to let go
                           }
                           done.set_value(result);
                       });
    }
    auto result = done.get_future();
    ASSERT_EQ(result.wait_for(2s), std::future_status::ready);
    EXPECT_EQ(result.get().data.size(), 8u);
    // calls is still 1, so neither the second cancel nor close ran the first handler again.
    EXPECT_EQ(calls, 1);
}

TEST_F(UsbDevices, ManyThreadsKeepEveryTransferToOneCompletion)
{
    attach({pro(), pro()});
    // accepted counts transfers that were not refused, and handled counts handler calls; they must
    // end equal, one completion per accepted transfer.
    std::atomic<int> accepted{0};
    std::atomic<int> handled{0};
    std::atomic<bool> stop{false};
    const auto count = [&handled](const Result&) { ++handled; };
    const auto track = [&accepted](const TransferPtr& transfer)
    {
        if (transfer)
            ++accepted;
        return transfer;
    };
    std::vector<std::thread> workers;
    // Six workers split over the two instruments by parity, 40 rounds each, while instrument 1 is
    // unplugged and plugged in, so opens and transfers may be refused at any point.
    for (int worker = 0; worker < 6; ++worker)
        workers.emplace_back(
            [&, worker]
            {
                const std::size_t instrument = static_cast<std::size_t>(worker % 2);
                for (int round = 0; round < 40; ++round)
                {
                    auto opened = open(instrument);
                    if (opened.status != OpenStatus::ok)
                        continue;
                    Device& device = *opened.device;
                    // A full EEPROM read (0xC4 for 16 bytes at 0, then the bulk read) and a full
                    // write (0xC3 for 2 bytes at 64, the two data bytes, then two zero markers).
                    track(device.control({0x40, 0xC4, 0, 0, 8}, addressAndLength(0, 16), count));
                    const TransferPtr read = track(device.read(bulkInEndpoint, 16, count));
                    track(device.control({0x40, 0xC3, 0, 0, 8}, addressAndLength(64, 2), count));
                    track(device.bulkOut({1, 2}, count));
                    track(device.bulkOut({0}, count));
                    track(device.bulkOut({0}, count));
                    const TransferPtr button = track(device.read(interruptInEndpoint, 1, count));
                    if (read)
                        read->waitFor(5ms);
                    // Half the rounds cancel the button read themselves; the others leave it to
                    // the close that happens when opened goes out of scope.
                    if (button && round % 2 == 0)
                        button->cancel();
                } // closing cancels what is left
            });
    // Presses both buttons over and over until stop is set.
    std::thread hands(
        [&]
        {
            while (!stop)
            {
                pressButton(0);
                pressButton(1);
                std::this_thread::yield();
            }
        });
    // Twenty unplug and plug cycles of instrument 1, each step 1 ms apart.
    std::thread plug(
        [&]
        {
            for (int round = 0; round < 20; ++round)
            {
                unplug(1);
                std::this_thread::sleep_for(1ms);
                plugIn(1);
                std::this_thread::sleep_for(1ms);
            }
        });
    for (auto& worker : workers)
        worker.join();
    plug.join();
    // stop is set only after the plug thread ends, so presses continue through all the unplugging.
    stop = true;
    hands.join();
    // Handlers may still be running, so the test polls up to 400 times at 5 ms, about two seconds.
    for (int wait = 0; wait < 400 && handled < accepted; ++wait)
        std::this_thread::sleep_for(5ms);
    EXPECT_EQ(handled, accepted);
    // Once every worker has closed its opens, neither instrument has any opens or pending
    // transfers left.
    for (std::size_t instrument = 0; instrument < 2; ++instrument)
    {
        EXPECT_EQ(state(instrument)->openDevices, 0u);
        EXPECT_EQ(state(instrument)->pendingTransfers, 0u);
    }
}

TEST_F(UsbDevices, TheCallLogHasOneLinePerTransfer)
{
    // The process id in the name keeps test processes running at the same time from sharing a log;
    // any old file is removed first.
    const std::string logFile =
        (std::filesystem::temp_directory_path() / ("usb-log-" + std::to_string(::getpid()) + ".txt"))
            .string();
    std::filesystem::remove(logFile);
    ::setenv("VISTRA_BENCH_LOG", logFile.c_str(), 1);
    // The variable is set before attach and cleared only after the device scope ends, around every
    // transfer below.
    attach({pro()});
    {
        const auto device = openDevice();
        vendorOut(*device, 0xCA, {0x1F});
        vendorIn(*device, 0xC9, 8);
        vendorOut(*device, 0xC4, addressAndLength(4096, 4));
        bulkIn(*device, 4);
        bulkOut(*device, {0x00});
        const TransferPtr button = device->read(interruptInEndpoint, 1);
        button->cancel();
        finished(button);
        // value 0x1234 shows in the log's setup bytes as 34 12, low byte first, and index and
        // length are shown the same way.
        vendorOut(*device, 0xA0, {0xAB}, 0x1234);
    }
    ::unsetenv("VISTRA_BENCH_LOG");
    std::ifstream file(logFile);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);)
        lines.push_back(line);
    std::filesystem::remove(logFile);
    // Each line gives the instrument, the transfer kind, the eight setup bytes or the endpoint,
    // the length with any out data, then the status and bytes transferred, and for in transfers
    // the bytes received after ->. The cancelled interrupt read logs 0 transferred.
    const std::vector<std::string> expected{
        "usb 0 control 40 CA 00 00 00 00 01 00 out 1 1F = ok 1",
        "usb 0 control C0 C9 00 00 00 00 08 00 in 8 = ok 8 -> 02 05 00 03 00 00 00 00",
        "usb 0 control 40 C4 00 00 00 00 08 00 out 8 00 00 10 00 00 04 00 00 = ok 8",
        "usb 0 bulk in 0x82 4 = ok 4 -> 00 01 01 4E",
        "usb 0 bulk out 0x03 1 00 = ok 1",
        "usb 0 interrupt in 0x84 1 = cancelled 0",
        "usb 0 control 40 A0 34 12 00 00 01 00 out 1 AB = ok 1",
    };
    EXPECT_EQ(lines, expected);
}

} // namespace
