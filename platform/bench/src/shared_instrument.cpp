// One attached instrument's shared state and its USB device model: the command set request by request,
// the bulk-in queue, the button's interrupt packets, plug, ownership and the faults of the bench file.

#include "shared_instrument.h"

#include "bench/bench.h"
#include "bench/call_log.h"
#include "bench_state.h"
#include "completion_thread.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <thread>

namespace vistra::bench
{
namespace
{

using usb::SetupPacket;
using usb::Status;

// The measurement-mode value under which request 0xC0 queues the scan strip instead of a dark
// reading.
constexpr std::uint8_t scanMode = 1;
// The bound used by request 0xA0 (value plus data size) and by request 0xCB (address plus length).
constexpr std::size_t firmwareSpace = 0x10000;

// A decimal text as a whole number, when it is one that fits.
std::optional<std::int32_t> decimal(const std::string& text)
{
    // Rejects empty text, any character other than a digit (so signs and spaces fail), and more
    // than 10 digits, which keeps stoull in range. For example "2147483647" passes, while
    // "4294967295" passes this test but is refused at the next check.
    if (text.empty() || text.size() > 10 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const unsigned long long value = std::stoull(text);
    if (value > static_cast<unsigned long long>(std::numeric_limits<std::int32_t>::max()))
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

// Reads width bytes starting at `at`, most significant first; the caller must ensure at + width is
// within bytes. For example {0x00, 0x00, 0x01, 0x00} with width 4 gives 256.
std::uint32_t bigEndian(const std::vector<std::uint8_t>& bytes, std::size_t at, std::size_t width)
{
    std::uint32_t value = 0;
    for (std::size_t index = 0; index < width; ++index)
        value = (value << 8) | bytes[at + index];
    return value;
}

// High byte first, so 0x1234 becomes {0x12, 0x34}.
std::vector<std::uint8_t> word(std::uint16_t value)
{
    return {static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value & 0xFF)};
}

// Record r of a scan: r as a big-endian 16-bit number, then bytes counting up from r.
std::vector<std::uint8_t> scanStrip(const ScanStream& scan)
{
    // Example: recordLength 4 and records 2 give 00 00 02 03 then 00 01 03 04. With recordLength 1
    // only the high byte of each record number is written, and with 0 the strip is empty.
    std::vector<std::uint8_t> strip;
    strip.reserve(static_cast<std::size_t>(scan.recordLength) * scan.records);
    for (unsigned record = 0; record < scan.records; ++record)
        for (unsigned at = 0; at < scan.recordLength; ++at)
            strip.push_back(at == 0   ? static_cast<std::uint8_t>(record >> 8)
                            : at == 1 ? static_cast<std::uint8_t>(record & 0xFF)
                                      : static_cast<std::uint8_t>(record + at));
    return strip;
}

// Uppercase two-digit pairs separated by single spaces; empty input gives an empty string. digits
// holds two hex digits and the terminator.
std::string hex(const std::vector<std::uint8_t>& bytes)
{
    std::string text;
    text.reserve(bytes.size() * 3);
    char digits[4];
    for (const std::uint8_t byte : bytes)
    {
        std::snprintf(digits, sizeof digits, "%02X", byte);
        text += text.empty() ? "" : " ";
        text += digits;
    }
    return text;
}

// The call-log line of a completed transfer.
std::string logLine(std::size_t instrument, const usb::TransferRecord& record)
{
    std::string line = std::to_string(instrument) + " ";
    // The direction of a control transfer comes from its setup packet; for any other endpoint it
    // comes from bit 0x80 of the endpoint address.
    const bool toHost = record.endpoint == 0 ? record.setup.toHost() : (record.endpoint & 0x80) != 0;
    if (record.endpoint == usb::controlEndpoint)
    {
        const SetupPacket& setup = record.setup;
        // The setup packet is printed as its eight bytes in wire order, with each 16-bit field low
        // byte first.
        line +=
            "control " +
            hex({setup.requestType, setup.request, static_cast<std::uint8_t>(setup.value & 0xFF),
                 static_cast<std::uint8_t>(setup.value >> 8), static_cast<std::uint8_t>(setup.index & 0xFF),
                 static_cast<std::uint8_t>(setup.index >> 8), static_cast<std::uint8_t>(setup.length & 0xFF),
                 static_cast<std::uint8_t>(setup.length >> 8)}) +
            (toHost ? " in " : " out ");
    }
    else
    {
        char endpoint[8];
        std::snprintf(endpoint, sizeof endpoint, "0x%02X", record.endpoint);
        // Other endpoints are labelled interrupt or bulk, followed by the address in hex, for
        // example 0x84.
        line += std::string(record.endpoint == usb::interruptInEndpoint ? "interrupt" : "bulk") +
                (toHost ? " in " : " out ") + endpoint + " ";
    }
    // The shape is position, kind, direction, asked length, the outgoing data, then "= status
    // transferred", and for transfers to the host "-> bytes received".
    line += std::to_string(record.asked);
    if (!toHost && !record.data.empty())
        line.append(" ").append(hex(record.data));
    line += std::string(" = ") + usb::statusText(record.status) + " " + std::to_string(record.transferred);
    if (toHost && !record.data.empty())
        line.append(" -> ").append(hex(record.data));
    return line;
}

// Configured bytes are used as they stand. Otherwise the answer is the firmware version word, then
// the CPLD version word, padded with zeros to 8 bytes. A non-decimal version counts as 0, and
// values above 65535 are cut by the cast. For example firmware "3" and CPLD "17" give 00 03 00 11
// 00 00 00 00.
std::vector<std::uint8_t> miscAnswer(const InstrumentConfig& config)
{
    if (config.usb.misc)
        return *config.usb.misc;
    const auto firmware = static_cast<std::uint16_t>(decimal(config.firmwareVersion).value_or(0));
    const auto cpld = static_cast<std::uint16_t>(decimal(config.cpldVersion).value_or(0));
    std::vector<std::uint8_t> answer = word(firmware);
    for (const std::uint8_t byte : word(cpld))
        answer.push_back(byte);
    answer.resize(8, 0);
    return answer;
}

// A configured image wins. Otherwise a default image is built from the EEPROM serial override if
// set, else from the serial number, which is nullopt when it is not decimal.
std::vector<std::uint8_t> initialEeprom(const InstrumentConfig& config)
{
    if (config.usb.eepromImage)
        return *config.usb.eepromImage;
    return usb::defaultEepromImage(config.usb.eepromSerialNumber ? config.usb.eepromSerialNumber
                                                                 : decimal(config.serialNumber));
}

// Guards `attached`, the process-wide bench in force that attachedBench caches and rebuilds.
std::mutex attachedMutex;
std::shared_ptr<const AttachedBench> attached;

} // namespace

// Each instrument keeps only the faults that name its position or name none, each with a fresh
// seen count of 0.
SharedInstrument::SharedInstrument(std::size_t instrumentPosition, const InstrumentConfig& config,
                                   std::vector<UsbFault> usbFaults)
    : position(instrumentPosition), kind(config.kind), serial(config.serialNumber),
      memory(initialEeprom(config)),
      cpldVersion(static_cast<std::uint16_t>(decimal(config.cpldVersion).value_or(0))),
      misc(miscAnswer(config)), scan(config.usb.scan), dark(config.usb.dark, instrumentPosition)
{
    for (auto& fault : usbFaults)
        if (!fault.instrument || *fault.instrument == position)
            faults.push_back({std::move(fault), 0});
}

// ---- The SDK model's side ----

bool SharedInstrument::takeHold()
{
    // Tests isPresent only, not retired, so SDK calls still running on an instrument of a replaced
    // bench keep succeeding.
    std::lock_guard lock(mutex);
    if (!isPresent)
        return false;
    sdkHolds = true;
    return true;
}

void SharedInstrument::letGo()
{
    std::lock_guard lock(mutex);
    sdkHolds = false;
}

bool SharedInstrument::heldBySdk()
{
    std::lock_guard lock(mutex);
    return sdkHolds;
}

bool SharedInstrument::present()
{
    std::lock_guard lock(mutex);
    return isPresent;
}

bool SharedInstrument::pluggedIn()
{
    std::lock_guard lock(mutex);
    // Unlike present(), this also needs the instrument not to be retired.
    return onBus();
}

bool SharedInstrument::takePress()
{
    std::lock_guard lock(mutex);
    // Each successful call consumes one press counted by pressButton.
    if (sdkPresses == 0)
        return false;
    --sdkPresses;
    return true;
}

void SharedInstrument::replaceBy(const std::string& serialNumber)
{
    std::lock_guard lock(mutex);
    // Disconnect ends every pending transfer with noDevice and bumps the attachment, so old opens
    // and delayed answers no longer apply. The instrument is then marked present even if it was
    // unplugged; retired is left as it was.
    disconnect(Status::noDevice);
    serial = serialNumber;
    memory = usb::defaultEepromImage(decimal(serialNumber));
    isPresent = true;
}

void SharedInstrument::retire()
{
    std::lock_guard lock(mutex);
    // Set before disconnecting; from then on unplug and plugIn refuse and the instrument stays off
    // the bus.
    retired = true;
    disconnect(Status::noDevice);
}

// ---- The user's hands and the tests ----

bool SharedInstrument::pressButton()
{
    std::lock_guard lock(mutex);
    // Each press adds one to the SDK's count but only sets a flag for the interrupt endpoint.
    // Several presses before a read therefore yield a single packet.
    if (!onBus())
        return false;
    ++sdkPresses;
    interruptPacket = true;
    // A read already waiting on the interrupt endpoint receives the packet at once.
    serveReads();
    return true;
}

bool SharedInstrument::unplug()
{
    std::lock_guard lock(mutex);
    // Only a retired instrument refuses. Unplugging one that is already unplugged returns true and
    // does nothing.
    if (retired)
        return false;
    if (isPresent)
    {
        isPresent = false;
        disconnect(Status::noDevice);
    }
    return true;
}

bool SharedInstrument::plugIn()
{
    std::lock_guard lock(mutex);
    if (retired)
        return false;
    // The attachment was already bumped at unplug, so a client must open again before its
    // transfers are accepted.
    isPresent = true;
    return true;
}

std::vector<std::uint8_t> SharedInstrument::eeprom()
{
    std::lock_guard lock(mutex);
    return memory;
}

void SharedInstrument::setEeprom(const std::vector<std::uint8_t>& image)
{
    std::lock_guard lock(mutex);
    // The image is replaced whole; the bounds checks of 0xC4 and 0xC3 follow its new size.
    memory = image;
}

std::vector<usb::TransferRecord> SharedInstrument::transfers()
{
    std::lock_guard lock(mutex);
    return history;
}

void SharedInstrument::clearTransfers()
{
    std::lock_guard lock(mutex);
    history.clear();
}

usb::UsbState SharedInstrument::usbState()
{
    std::lock_guard lock(mutex);
    usb::UsbState state;
    state.present = onBus();
    state.heldBySdk = sdkHolds;
    state.openDevices = opens.size();
    // Counts bulk and interrupt reads still waiting plus the silenced transfers.
    state.pendingTransfers = bulkInReads.size() + interruptReads.size() + silenced.size();
    state.queuedAnswers = answers.size();
    state.protocolErrors = protocolErrors;
    state.measureMode = measureMode;
    return state;
}

std::string SharedInstrument::serialNumber()
{
    std::lock_guard lock(mutex);
    return serial;
}

// ---- The USB side ----

SharedInstrument::OpenResult SharedInstrument::open()
{
    std::lock_guard lock(mutex);
    if (!onBus())
        return {usb::OpenStatus::noDevice};
    if (sdkHolds)
        return {usb::OpenStatus::heldBySdk};
    // Checks run in order: bus, then SDK hold, then Unopenable faults. Every attempt that gets
    // this far counts against each Unopenable fault, even after one has already refused. A `once`
    // fault refuses only when seen equals from; otherwise it refuses from the from-th attempt on.
    // For example, from 2 with once refuses the second attempt and allows the third.
    bool refused = false;
    for (auto& counter : faults)
        if (counter.fault.kind == UsbFault::Kind::Unopenable)
        {
            ++counter.seen;
            refused = refused || (counter.fault.once ? counter.seen == counter.fault.from
                                                     : counter.seen >= counter.fault.from);
        }
    if (refused)
        return {usb::OpenStatus::refused};
    opens.push_back(nextOpenId);
    // The returned attachment must be passed back to submit, which refuses it once the instrument
    // has left the bus.
    return {usb::OpenStatus::ok, nextOpenId++, attachment};
}

void SharedInstrument::close(std::uint64_t openId)
{
    std::lock_guard lock(mutex);
    // Unknown or already closed ids are ignored.
    const auto found = std::find(opens.begin(), opens.end(), openId);
    if (found == opens.end())
        return;
    opens.erase(found);
    // Only transfers of this open that are still waiting end, each with cancelled.
    endPending(Status::cancelled,
               [openId](const PendingTransfer& transfer) { return transfer.openId == openId; });
}

PendingTransferPtr SharedInstrument::submit(std::uint64_t openId, std::uint64_t openAttachment,
                                            std::uint8_t endpoint, const SetupPacket& setup,
                                            std::vector<std::uint8_t> data, std::size_t length,
                                            usb::Handler handler)
{
    std::lock_guard lock(mutex);
    // Refused with nullptr when off the bus, when the attachment is stale after an unplug or
    // replace, or when the open id is not open.
    if (!onBus() || openAttachment != attachment ||
        std::find(opens.begin(), opens.end(), openId) == opens.end())
        return nullptr;
    auto transfer = std::make_shared<PendingTransfer>(weak_from_this(), openId, endpoint, setup,
                                                      std::move(data), length, std::move(handler));
    // faultFor advances the counters of every fault this transfer matches.
    if (const auto fault = faultFor(endpoint, setup))
    {
        switch (fault->kind)
        {
        case UsbFault::Kind::Unplug:
            // The faulted transfer ends first; then the device leaves the bus and every other
            // pending transfer ends with noDevice.
            complete(transfer, Status::noDevice, {}, 0);
            isPresent = false;
            disconnect(Status::noDevice);
            return transfer;
        case UsbFault::Kind::Stall:
            complete(transfer, Status::stall, {}, 0);
            return transfer;
        case UsbFault::Kind::Silence:
            // Held until a cancel, close or disconnect ends it.
            silenced.push_back(transfer);
            return transfer;
        case UsbFault::Kind::Short:
            // The default allows half the asked length, for example 64 gives 32. The transfer then
            // carries on as usual, moving at most that many bytes.
            transfer->shortBytes = fault->bytes.value_or(length / 2);
            break;
        case UsbFault::Kind::Unopenable:
            // faultFor skips Unopenable faults, so this case is not reached.
            break;
        }
    }
    switch (endpoint)
    {
    case usb::controlEndpoint:
        runControl(transfer, transfer->shortBytes);
        break;
    case usb::bulkOutEndpoint:
        // Bulk out delivers the smaller of the data offered and the short limit, or of the data
        // and length when no limit is set.
        receiveBulkOut(transfer, std::min(transfer->data.size(), transfer->shortBytes.value_or(length)));
        break;
    case usb::bulkInEndpoint:
    case usb::interruptInEndpoint:
        // A zero-length read ends at once, ok with nothing.
        if (length == 0)
            complete(transfer, Status::ok, {}, 0);
        else
        {
            (endpoint == usb::bulkInEndpoint ? bulkInReads : interruptReads).push_back(transfer);
            serveReads();
        }
        break;
    // Any other endpoint stalls.
    default:
        complete(transfer, Status::stall, {}, 0);
        break;
    }
    return transfer;
}

void SharedInstrument::cancel(const PendingTransfer& transfer)
{
    std::lock_guard lock(mutex);
    // Matches by identity, so a transfer that has already ended is in no list and nothing happens.
    endPending(Status::cancelled,
               [&transfer](const PendingTransfer& pending) { return &pending == &transfer; });
}

void SharedInstrument::cancel(std::uint64_t openId, std::uint8_t endpoint)
{
    std::lock_guard lock(mutex);
    endPending(Status::cancelled, [openId, endpoint](const PendingTransfer& pending)
               { return pending.openId == openId && pending.endpoint() == endpoint; });
}

// The fault that the transfer meets, counting it against every fault it matches.
std::optional<UsbFault> SharedInstrument::faultFor(std::uint8_t endpoint, const SetupPacket& setup)
{
    std::optional<UsbFault> met;
    for (auto& counter : faults)
    {
        const UsbFault& fault = counter.fault;
        if (fault.kind == UsbFault::Kind::Unopenable)
            continue;
        // A fault naming a request matches only control transfers of that request. One naming an
        // endpoint matches only that endpoint. One naming neither matches every endpoint except
        // interrupt-in. Every matching fault's count advances, but the first that fires in list
        // order wins. For example, two `once` faults with from 1 both reach seen 1, yet only the
        // first takes effect, and the second is used up.
        const bool counts = fault.request
                                ? endpoint == usb::controlEndpoint && setup.request == *fault.request
                            : fault.endpoint ? endpoint == *fault.endpoint
                                             : endpoint != usb::interruptInEndpoint;
        if (!counts)
            continue;
        ++counter.seen;
        const bool fires = fault.once ? counter.seen == fault.from : counter.seen >= fault.from;
        if (fires && !met)
            met = fault;
    }
    return met;
}

void SharedInstrument::complete(const PendingTransferPtr& transfer, Status status,
                                std::vector<std::uint8_t> data, std::size_t transferred)
{
    usb::TransferRecord record;
    record.endpoint = transfer->endpoint();
    record.setup = transfer->setup;
    record.asked = transfer->length;
    const bool toHost =
        record.endpoint == usb::controlEndpoint ? transfer->setup.toHost() : (record.endpoint & 0x80) != 0;
    // For transfers to the host the record keeps the bytes delivered; otherwise it keeps the bytes
    // offered.
    record.data = toHost ? data : transfer->data;
    record.status = status;
    record.transferred = transferred;
    // The log line is written while the instrument lock is held.
    if (callLogEnabled())
        writeLogLine("usb", logLine(position, record));
    history.push_back(std::move(record));
    // finish only queues the handler, so the handler never runs under this instrument's lock.
    transfer->finish({status, transferred, std::move(data)});
}

// A control request: the command table of the instrument. Vendor requests to the device only; anything
// else, a wrong direction or a wrong data-stage length stalls.
void SharedInstrument::runControl(const PendingTransferPtr& transfer, std::optional<std::size_t> shortBytes)
{
    const SetupPacket& setup = transfer->setup;
    const std::vector<std::uint8_t>& data = transfer->data;
    // Any control request while a 0xC3 or 0xCB write still waits for bulk data or markers counts
    // as an error and abandons that write.
    if (write)
    {
        ++protocolErrors; // the bulk phase of the last 0xC3 or 0xCB was cut short
        write.reset();
    }
    // A short fault on a control request to the device reports ok without running the command at
    // all.
    if (shortBytes && !setup.toHost())
    {
        complete(transfer, Status::ok, {}, std::min<std::size_t>(*shortBytes, setup.length));
        return;
    }
    // Masking off the direction bit leaves vendor type with device recipient.
    const bool vendorToDevice = (setup.requestType & 0x7F) == 0x40;
    // Accepts only a vendor request to the device whose data stage is exactly size bytes.
    const auto out = [&](std::size_t size)
    { return vendorToDevice && !setup.toHost() && data.size() == size; };
    const bool in = vendorToDevice && setup.toHost();
    // nullopt at the end means stall; an empty vector means accepted with no data.
    std::optional<std::vector<std::uint8_t>> reply;
    switch (setup.request)
    {
    case 0xCA: // reset
        if (out(1))
        {
            // Bumping resets makes any delayed answer still sleeping in answerLater drop itself.
            ++resets;
            answers.clear();
            measureMode = 0;
            reply.emplace();
        }
        break;
    case 0xC1: // measurement parameters
        if (out(8))
        {
            measureParameters = data;
            reply.emplace();
        }
        break;
    case 0xC2:
        if (in)
            reply = measureParameters;
        break;
    case 0xCF: // measurement mode
        if (out(1))
        {
            measureMode = data[0];
            reply.emplace();
        }
        break;
    case 0xD1:
        if (in)
            reply = std::vector<std::uint8_t>{measureMode, 0, 0, 0, 0, 0};
        break;
    case 0xC7: // CPLD settings: taken, with no effect the bench models
        if (out(6))
            reply.emplace();
        break;
    case 0xC8:
        if (in)
            reply = word(cpldVersion);
        break;
    case 0xC9:
        if (in)
            reply = misc;
        break;
    case 0xA0: // firmware to RAM at the address in value
        // The firmware bytes are checked against firmwareSpace and then discarded.
        if (vendorToDevice && !setup.toHost() && setup.value + data.size() <= firmwareSpace)
            reply.emplace();
        break;
    case 0xC0: // measurement: a dark reading, or in scan mode the strip
        if (out(0))
        {
            if (measureMode != scanMode)
                answers.push_back({dark.nextReading(), 0});
            else if (scan.delay == 0)
                answers.push_back({scanStrip(scan), 0});
            else
                answerLater(scanStrip(scan), scan.delay);
            reply.emplace();
        }
        break;
    case 0xC4: // EEPROM read
        if (out(8))
        {
            // The eight data bytes are a 4-byte big-endian address and a 2-byte big-endian length.
            // The check is written as two comparisons so the sum cannot overflow. For example,
            // with 256 bytes of memory, address 250 with length 6 is accepted and length 7 stalls.
            // A zero length is accepted but queues no answer.
            const std::uint32_t address = bigEndian(data, 0, 4);
            const std::uint32_t length = bigEndian(data, 4, 2);
            if (address <= memory.size() && length <= memory.size() - address)
            {
                if (length > 0)
                    answers.push_back({{memory.begin() + address, memory.begin() + address + length}, 0});
                reply.emplace();
            }
        }
        break;
    case 0xC3: // EEPROM write, and firmware to EEPROM: the data and two marker bytes follow on bulk out
    case 0xCB:
        if (out(8))
        {
            const std::uint32_t address = bigEndian(data, 0, 4);
            const std::uint32_t length = bigEndian(data, 4, 2);
            // 0xC3 is bounded by the EEPROM size, 0xCB by firmwareSpace.
            const std::size_t space = setup.request == 0xC3 ? memory.size() : firmwareSpace;
            if (address <= space && length <= space - address)
            {
                // The data and two markers must then arrive on bulk out; receiveBulkOut consumes
                // this.
                write = PendingWrite{setup.request, address, length, {}, 2};
                reply.emplace();
            }
        }
        break;
    default:
        break;
    }
    if (!reply)
        complete(transfer, Status::stall, {}, 0);
    else if (setup.toHost())
    {
        // The answer is trimmed to the smallest of its size, the setup length and any short limit.
        reply->resize(
            std::min<std::size_t>({reply->size(), setup.length, shortBytes.value_or(setup.length)}));
        const std::size_t size = reply->size();
        complete(transfer, Status::ok, std::move(*reply), size);
    }
    else
        complete(transfer, Status::ok, {}, setup.length);
    // Answers just queued reach bulk reads that are already waiting.
    serveReads();
}

// An answer that the instrument gives after a while: it joins the bulk-in queue then, unless the
// instrument was reset, unplugged or replaced meanwhile.
void SharedInstrument::answerLater(std::vector<std::uint8_t> bytes, unsigned milliseconds)
{
    // These snapshots are compared after the sleep to detect a reset, unplug or replace in the
    // meantime.
    const std::uint64_t resetsNow = resets;
    const std::uint64_t attachmentNow = attachment;
    // The detached thread holds only a weak pointer and returns quietly if the instrument is gone
    // by then. The delay passes through scaledMilliseconds.
    std::thread(
        [instrument = weak_from_this(), bytes = std::move(bytes), resetsNow, attachmentNow,
         wait = std::chrono::milliseconds(scaledMilliseconds(milliseconds))]() mutable
        {
            std::this_thread::sleep_for(wait);
            const auto self = instrument.lock();
            if (self == nullptr)
                return;
            std::lock_guard lock(self->mutex);
            if (!self->onBus() || self->attachment != attachmentNow || self->resets != resetsNow)
                return;
            self->answers.push_back({std::move(bytes), 0});
            self->serveReads();
        })
        .detach();
}

// Bulk out: the data of a pending 0xC3 or 0xCB, then its two single 0x00 marker bytes. The first
// `accepted` bytes of the transfer reach the device.
void SharedInstrument::receiveBulkOut(const PendingTransferPtr& transfer, std::size_t accepted)
{
    const std::vector<std::uint8_t>& bytes = transfer->data;
    // A zero-byte bulk out changes nothing but still completes ok.
    if (accepted > 0)
    {
        // Data with no write pending counts as an error and is dropped.
        if (!write)
            ++protocolErrors;
        else if (write->received.size() < write->length)
        {
            // Only what the write still needs is taken. Any excess in the same transfer counts as
            // an error and is not read as a marker.
            const std::size_t taken = std::min(accepted, write->length - write->received.size());
            write->received.insert(write->received.end(), bytes.begin(),
                                   bytes.begin() + static_cast<long>(taken));
            if (taken < accepted)
                ++protocolErrors;
            // Memory changes only once all data for a 0xC3 write has arrived; data of 0xCB is
            // collected and not stored.
            if (write->received.size() == write->length && write->request == 0xC3)
                std::copy(write->received.begin(), write->received.end(), memory.begin() + write->address);
        }
        else if (accepted == 1 && bytes[0] == 0x00)
        {
            if (--write->markersLeft == 0)
                write.reset();
        }
        else
        {
            ++protocolErrors;
            write.reset();
        }
    }
    complete(transfer, Status::ok, {}, accepted);
}

// Hands waiting answers and button packets to the reads pending for them, oldest first. A read takes at
// most what it asked for from the first answer and never reaches into the next one; what it leaves waits
// for the next read. A "short" read ends the answer early: the rest of it is lost.
void SharedInstrument::serveReads()
{
    while (!bulkInReads.empty() && !answers.empty())
    {
        const PendingTransferPtr read = bulkInReads.front();
        bulkInReads.pop_front();
        Answer& answer = answers.front();
        // Example: a read asking 64 bytes from a 100-byte answer gets 64, and the next read gets
        // the remaining 36 and removes the answer.
        std::size_t size = std::min(read->length, answer.bytes.size() - answer.taken);
        if (read->shortBytes)
            size = std::min(size, *read->shortBytes);
        const auto from = answer.bytes.begin() + static_cast<long>(answer.taken);
        std::vector<std::uint8_t> delivered(from, from + static_cast<long>(size));
        answer.taken += size;
        if (read->shortBytes || answer.taken == answer.bytes.size())
            answers.pop_front();
        complete(read, Status::ok, std::move(delivered), size);
    }
    while (!interruptReads.empty() && interruptPacket)
    {
        const PendingTransferPtr read = interruptReads.front();
        interruptReads.pop_front();
        interruptPacket = false;
        // One packet per read, a single 0x01 byte; a short limit of 0 gives an empty packet.
        const std::size_t size = std::min<std::size_t>(1, read->shortBytes.value_or(1));
        complete(read, Status::ok, std::vector<std::uint8_t>(size, 0x01), size);
    }
}

void SharedInstrument::endPending(Status status, const std::function<bool(const PendingTransfer&)>& which)
{
    // Matching transfers are removed from all three lists before any completes, so each list is
    // consistent when completion runs.
    std::vector<PendingTransferPtr> ended;
    const auto take = [&](auto& list)
    {
        for (auto at = list.begin(); at != list.end();)
        {
            if (which(**at))
            {
                ended.push_back(*at);
                at = list.erase(at);
            }
            else
                ++at;
        }
    };
    take(bulkInReads);
    take(interruptReads);
    take(silenced);
    for (const auto& transfer : ended)
        complete(transfer, status, {}, 0);
}

// The device leaves the bus: its opens die, every pending transfer ends, its queues empty.
void SharedInstrument::disconnect(Status status)
{
    // The new attachment invalidates the old opens and any delayed answers. Measure parameters and
    // EEPROM are kept.
    ++attachment;
    opens.clear();
    sdkHolds = false;
    sdkPresses = 0;
    answers.clear();
    write.reset();
    interruptPacket = false;
    measureMode = 0;
    endPending(status, [](const PendingTransfer&) { return true; });
}

// ---- The attached instruments ----

std::shared_ptr<const AttachedBench> attachedBench()
{
    std::lock_guard lock(attachedMutex);
    const unsigned long generation = configurationGeneration();
    // The cached bench is reused while the configuration generation is unchanged.
    if (attached && attached->generation == generation)
        return attached;
    auto fresh = std::make_shared<AttachedBench>();
    fresh->generation = generation;
    fresh->config = current();
    // Every instrument receives the whole fault list; its constructor keeps the faults for its
    // position.
    for (std::size_t position = 0; position < fresh->config.instruments.size(); ++position)
        fresh->instruments.push_back(std::make_shared<SharedInstrument>(
            position, fresh->config.instruments[position], fresh->config.usbFaults));
    // The old instruments are retired only after the new ones exist. Any still held by running SDK
    // calls stay present but off the bus.
    if (attached)
        for (const auto& instrument : attached->instruments)
            instrument->retire();
    attached = fresh;
    return attached;
}

void retireReplacedInstruments()
{
    std::lock_guard lock(attachedMutex);
    // Does nothing while the cached bench matches the generation. Otherwise it clears the cache,
    // so the next attachedBench builds fresh without retiring again.
    if (!attached || attached->generation == configurationGeneration())
        return;
    for (const auto& instrument : attached->instruments)
        instrument->retire();
    attached.reset();
}

SharedInstrumentPtr attachedInstrument(std::size_t position)
{
    const auto bench = attachedBench();
    // A position beyond the bench yields nullptr.
    return position < bench->instruments.size() ? bench->instruments[position] : nullptr;
}

// ---- Transfers ----

PendingTransfer::PendingTransfer(std::weak_ptr<SharedInstrument> owner, std::uint64_t open,
                                 std::uint8_t endpoint, const SetupPacket& setupPacket,
                                 std::vector<std::uint8_t> bytes, std::size_t asked,
                                 usb::Handler completionHandler)
    : usb::Transfer(endpoint), openId(open), setup(setupPacket), data(std::move(bytes)), length(asked),
      instrument(std::move(owner)), handler(std::move(completionHandler))
{
}

void PendingTransfer::cancel()
{
    // When the instrument is gone, there is nothing to cancel.
    if (const auto owner = instrument.lock())
        owner->cancel(*this);
}

bool PendingTransfer::isComplete() const
{
    std::lock_guard lock(mutex);
    return result.has_value();
}

usb::Result PendingTransfer::wait() const
{
    std::unique_lock lock(mutex);
    // Blocks until finish records a result.
    completed.wait(lock, [this] { return result.has_value(); });
    return *result;
}

std::optional<usb::Result> PendingTransfer::waitFor(std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(mutex);
    // Returns nullopt when the timeout passes with no result.
    if (!completed.wait_for(lock, timeout, [this] { return result.has_value(); }))
        return std::nullopt;
    return *result;
}

void PendingTransfer::finish(usb::Result outcome)
{
    usb::Handler run;
    {
        std::lock_guard lock(mutex);
        // Only the first finish counts; later ones are ignored.
        if (result)
            return;
        result = outcome;
        // The handler is moved out under the lock, so it can be queued only once.
        run = std::move(handler);
    }
    completed.notify_all();
    if (run)
        queueCompletion([run = std::move(run), outcome = std::move(outcome)] { run(outcome); });
}

} // namespace vistra::bench
