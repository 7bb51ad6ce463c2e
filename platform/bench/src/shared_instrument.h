#pragma once
// Inside the bench library: the state of one attached instrument that the SDK model and the USB device
// model share (serial number, button, EEPROM, ownership, plug), and the USB side's own state beside it,
// all under one lock.
//
// Lock order: the SDK model's machine lock, then the list of attached instruments, then one instrument's
// lock; a transfer's own lock, the completion thread's queue and the call log come last. The USB side
// never takes the SDK model's lock.

#include "bench/bench_file.h"
#include "bench/usb.h"
#include "dark_signal.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vistra::bench
{

class PendingTransfer;
using PendingTransferPtr = std::shared_ptr<PendingTransfer>;

class SharedInstrument : public std::enable_shared_from_this<SharedInstrument>
{
public:
    SharedInstrument(std::size_t position, const InstrumentConfig& config, std::vector<UsbFault> faults);

    // ---- The SDK model's side ----

    // The SDK reaches the instrument and takes hold of it; false when it is unplugged.
    bool takeHold();
    void letGo();
    bool heldBySdk();
    // Plugged in, as the SDK model sees it: an instrument of a replaced bench stays so for the SDK calls
    // still running on it.
    bool present();
    // One press of the button that the SDK's checkKeyPressed has not reported yet: taken, true.
    bool takePress();
    // Another instrument of the same kind with this serial number takes this one's place: a new
    // attachment with a new EEPROM.
    void replaceBy(const std::string& serialNumber);
    // The bench was replaced: the instrument is gone for good.
    void retire();

    // ---- The user's hands and the tests ----

    bool pressButton();
    bool unplug();
    bool plugIn();
    std::vector<std::uint8_t> eeprom();
    void setEeprom(const std::vector<std::uint8_t>& image);
    std::vector<usb::TransferRecord> transfers();
    void clearTransfers();
    usb::UsbState usbState();
    std::string serialNumber();
    // On the bus, as the USB side sees it: plugged in, of the bench in force.
    bool pluggedIn();

    // ---- The USB side ----

    const std::size_t position;
    const InstrumentKind kind;

    struct OpenResult
    {
        usb::OpenStatus status = usb::OpenStatus::noDevice;
        std::uint64_t openId = 0;
        std::uint64_t attachment = 0;
    };
    OpenResult open();
    void close(std::uint64_t openId);

    // Accepts a transfer of an open (nullptr: refused at once) and carries it out.
    PendingTransferPtr submit(std::uint64_t openId, std::uint64_t attachment, std::uint8_t endpoint,
                              const usb::SetupPacket& setup, std::vector<std::uint8_t> data,
                              std::size_t length, usb::Handler handler);
    void cancel(const PendingTransfer& transfer);
    void cancel(std::uint64_t openId, std::uint8_t endpoint);

private:
    struct PendingWrite
    {
        std::uint8_t request = 0; // 0xC3 (EEPROM) or 0xCB (firmware)
        std::uint32_t address = 0;
        std::size_t length = 0;
        std::vector<std::uint8_t> received;
        int markersLeft = 2;
    };

    struct Answer
    {
        std::vector<std::uint8_t> bytes;
        std::size_t taken = 0; // bytes already read
    };

    struct FaultCounter
    {
        UsbFault fault;
        unsigned seen = 0;
    };

    using Lock = std::unique_lock<std::mutex>;

    std::optional<UsbFault> faultFor(std::uint8_t endpoint, const usb::SetupPacket& setup);
    void complete(const PendingTransferPtr& transfer, usb::Status status, std::vector<std::uint8_t> data,
                  std::size_t transferred);
    void runControl(const PendingTransferPtr& transfer, std::optional<std::size_t> shortBytes);
    void receiveBulkOut(const PendingTransferPtr& transfer, std::size_t accepted);
    void serveReads();
    void answerLater(std::vector<std::uint8_t> bytes, unsigned milliseconds);
    void endPending(usb::Status status, const std::function<bool(const PendingTransfer&)>& which);
    void disconnect(usb::Status status);
    bool onBus() const { return isPresent && !retired; }

    std::mutex mutex;
    std::string serial;
    bool isPresent = true;
    bool retired = false;
    bool sdkHolds = false;
    unsigned sdkPresses = 0;
    std::vector<std::uint8_t> memory; // the EEPROM
    std::uint64_t attachment = 1;
    std::uint64_t nextOpenId = 1;
    std::vector<std::uint64_t> opens;

    // The device's command state.
    std::uint8_t measureMode = 0;
    std::vector<std::uint8_t> measureParameters = std::vector<std::uint8_t>(8, 0);
    std::uint16_t cpldVersion = 0;
    std::vector<std::uint8_t> misc;
    ScanStream scan;
    DarkSignalGenerator dark;
    std::optional<PendingWrite> write;
    std::deque<Answer> answers;   // bulk in; each answer ends a transfer at its end
    std::uint64_t resets = 0;     // requests 0xCA so far: a reset drops the answers still to come
    bool interruptPacket = false; // a button press waiting on endpoint 0x84
    std::deque<PendingTransferPtr> bulkInReads;
    std::deque<PendingTransferPtr> interruptReads;
    std::vector<PendingTransferPtr> silenced; // transfers the device never ends
    std::vector<FaultCounter> faults;
    std::size_t protocolErrors = 0;
    std::vector<usb::TransferRecord> history;
};

using SharedInstrumentPtr = std::shared_ptr<SharedInstrument>;

// The instruments of the bench in force, with the configuration they were built from; rebuilt (the old
// ones retired) when the bench is replaced.
struct AttachedBench
{
    unsigned long generation = 0;
    BenchConfig config;
    std::vector<SharedInstrumentPtr> instruments;
};
std::shared_ptr<const AttachedBench> attachedBench();

// One instrument of the bench in force; nullptr when there is none at that position.
SharedInstrumentPtr attachedInstrument(std::size_t position);

// A submitted transfer: what was asked, and its result once known.
class PendingTransfer final : public usb::Transfer
{
public:
    PendingTransfer(std::weak_ptr<SharedInstrument> instrument, std::uint64_t openId, std::uint8_t endpoint,
                    const usb::SetupPacket& setup, std::vector<std::uint8_t> data, std::size_t length,
                    usb::Handler handler);

    void cancel() override;
    bool isComplete() const override;
    usb::Result wait() const override;
    std::optional<usb::Result> waitFor(std::chrono::milliseconds timeout) const override;

    // Records the result, wakes the waiters and queues the handler on the completion thread. Once.
    void finish(usb::Result result);

    const std::uint64_t openId;
    const usb::SetupPacket setup;
    const std::vector<std::uint8_t> data;  // to the device
    const std::size_t length;              // asked for (to the host) or offered (to the device)
    std::optional<std::size_t> shortBytes; // a "short" fault: bytes the transfer may move

private:
    std::weak_ptr<SharedInstrument> instrument;
    mutable std::mutex mutex;
    mutable std::condition_variable completed;
    std::optional<usb::Result> result;
    usb::Handler handler;
};

} // namespace vistra::bench
