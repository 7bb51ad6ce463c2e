#pragma once
// The instruments' USB side: what the two driver stand-ins (the maker's driver behind CreateFileA and
// DeviceIoControl, and the USBIO class library) reach on the wire, over the process-wide bench.
//
// Every instrument of the bench's "instruments" is one USB device speaking the instrument's command set:
// vendor control requests on endpoint 0, bulk out on 0x03, bulk in on 0x82, interrupt in on 0x84. It
// answers from the same instrument state as the SDK model (serial number, button, EEPROM, ownership).
//
// Two numbers name an instrument:
// - the instrument number: its position in the bench's "instruments" (DeviceInfo::instrument); it stays
//   while the bench stays, also when the instrument is unplugged;
// - the device index: its position in devices(), the present instruments in bench order, as the
//   drivers enumerate them.
//
// Transfers are asynchronous. Each submission returns a Transfer that completes exactly once with a
// Result; its handler, if given, then runs once.
//
// Threads and locks (the rule every caller relies on):
// - Every function here may be called from any thread.
// - Handlers never run on the caller's thread inside a call of this API, and never while the bench holds
//   a lock of its own: they run on the bench's completion thread, one at a time, in the order the
//   transfers completed. So a caller may hold its own locks while calling any function here, and a
//   handler may take those locks.
// - A handler may call any function here, but must not wait for another transfer (the completion thread
//   would wait for itself). Keep handlers short: copy the result, signal an event.
// - Transfer::wait() and isComplete() see the result as soon as it is known; the handler may still be
//   queued at that moment.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vistra::bench::usb
{

// Device interface classes, as GUID texts: the maker's driver, the USBIO driver, any USB device.
inline constexpr const char* driverInterfaceClass = "{00873FDF-61A8-11D1-AA5E-00C04FB1728B}";
inline constexpr const char* usbioInterfaceClass = "{989D6515-E122-4442-A357-751457F102A5}";
inline constexpr const char* usbDeviceInterfaceClass = "{A5DCBF10-6530-11D2-901F-00C04FB951ED}";

// Endpoints of the instrument.
inline constexpr std::uint8_t controlEndpoint = 0x00;
inline constexpr std::uint8_t bulkOutEndpoint = 0x03;
inline constexpr std::uint8_t bulkInEndpoint = 0x82;
inline constexpr std::uint8_t interruptInEndpoint = 0x84;

// The instrument maker's USB vendor id; product ids: 0x2001 Pro (also a "trax" entry's
// spectrophotometer), 0x2002 Monitor, 0x2003 Display, 0x2004 the scanning table's USB bridge.
inline constexpr std::uint16_t makerVendorId = 0x0971;

inline constexpr std::size_t eepromSize = 8192;

// One present instrument as the drivers list it.
struct DeviceInfo
{
    std::size_t instrument = 0; // position in the bench's "instruments"
    std::string serialNumber;
    std::uint16_t vendorId = makerVendorId;
    std::uint16_t productId = 0;
    // Device interface paths, in lower case as Windows spells them, such as
    // \\?\usb#vid_0971&pid_2001#1041233#{00873fdf-61a8-11d1-aa5e-00c04fb1728b}. The instance part is the
    // serial number when it is unique among the bench's instruments of that product, else
    // 6&1a2b3c4d&0&<instrument + 1>.
    std::string driverPath;    // under driverInterfaceClass
    std::string usbioPath;     // under usbioInterfaceClass
    std::string usbDevicePath; // under usbDeviceInterfaceClass
    // The path the maker's driver announces on Windows NT 4: \\.\ followed by the registry value name
    // {00873FDF-61A8-11D1-AA5E-00C04FB1728B}<instrument> (see deviceNotificationRegistryText()).
    std::string nt4Path;
};

// The present instruments, in device index order.
std::vector<DeviceInfo> devices();

// A present instrument named by one of its paths (driverPath, usbioPath, usbDevicePath or nt4Path),
// compared without regard to case; empty when none has it.
std::optional<DeviceInfo> findDevice(std::string_view path);

// One entry of the USB device interface class (usbDeviceInterfaceClass): every present instrument, and
// after a "trax" entry its table's USB bridge, in bench order.
struct UsbDeviceInterface
{
    std::size_t instrument = 0;
    std::uint16_t vendorId = makerVendorId;
    std::uint16_t productId = 0;
    std::string path;
    bool tableBridge = false; // a "trax" entry's table, not the instrument itself
};
std::vector<UsbDeviceInterface> usbDeviceInterfaces();

// The registry file text (REGEDIT4) holding the key
// HKEY_LOCAL_MACHINE\System\CurrentControlSet\Control\WinDK\DeviceNotification with one value per present
// instrument, as the maker's driver announces its devices on Windows NT 4: the value's name is the part of
// nt4Path after \\.\ and its data "". Tests write it into the bench's registry file.
std::string deviceNotificationRegistryText();

// A USB setup packet (USB 2.0 layout). requestType bit 7 set: the data stage goes to the host.
struct SetupPacket
{
    std::uint8_t requestType = 0x40; // 0x40 vendor, device, host to device; 0xC0 device to host
    std::uint8_t request = 0;
    std::uint16_t value = 0;
    std::uint16_t index = 0;
    std::uint16_t length = 0; // bytes of the data stage

    bool toHost() const { return (requestType & 0x80) != 0; }
};

enum class Status
{
    ok,       // done; a short transfer is ok with fewer bytes
    stall,    // the device refused the request or transfer
    noDevice, // the instrument was unplugged (or the bench replaced) before the transfer ended
    cancelled // cancelled by the host (Transfer::cancel, Device::cancel, Device::close)
};

// "ok", "stall", "noDevice", "cancelled".
const char* statusText(Status status);

struct Result
{
    Status status = Status::ok;
    std::size_t transferred = 0;    // bytes moved
    std::vector<std::uint8_t> data; // transfers to the host: the bytes delivered (never more than asked)
};

using Handler = std::function<void(const Result&)>;

// One submitted transfer.
class Transfer
{
public:
    virtual ~Transfer() = default;

    std::uint8_t endpoint() const { return endpointAddress; }

    // Ends a pending transfer with Status::cancelled; no effect once it has completed.
    virtual void cancel() = 0;

    virtual bool isComplete() const = 0;
    // Waits until the transfer has completed.
    virtual Result wait() const = 0;
    // Waits at most the given time; empty while the transfer is still pending.
    virtual std::optional<Result> waitFor(std::chrono::milliseconds timeout) const = 0;

protected:
    explicit Transfer(std::uint8_t endpoint) : endpointAddress(endpoint) {}

private:
    std::uint8_t endpointAddress;
};

using TransferPtr = std::shared_ptr<Transfer>;

// One open of an instrument's USB side. Several opens of one instrument may exist at once (the driver's
// control handle and pipe handles); they share the instrument's queues. Destroying it closes it.
class Device
{
public:
    virtual ~Device() = default;

    virtual std::size_t instrument() const = 0;

    // Ends this open: its pending transfers complete with Status::cancelled; later submissions are
    // refused. Calling it again does nothing.
    virtual void close() = 0;

    // The submissions below return nullptr, without a completion, when the transfer is refused at once:
    // the instrument is unplugged or this open is closed (the driver's call fails at once; the reason is
    // always "no device"). Otherwise the transfer is accepted and completes later, exactly once.

    // A control request. To the device: data is the data stage and its size must equal setup.length;
    // to the host: data is not used and the result's data holds at most setup.length bytes.
    virtual TransferPtr control(const SetupPacket& setup, std::vector<std::uint8_t> data,
                                Handler handler = {}) = 0;
    // A bulk transfer to the bulk-out endpoint 0x03.
    virtual TransferPtr bulkOut(std::vector<std::uint8_t> data, Handler handler = {}) = 0;
    // A read of at most length bytes from bulkInEndpoint (0x82) or interruptInEndpoint (0x84); any other
    // endpoint: std::invalid_argument. A read completes when data are waiting; reads on one endpoint are
    // served in the order submitted.
    virtual TransferPtr read(std::uint8_t endpoint, std::size_t length, Handler handler = {}) = 0;

    // Cancels this open's pending transfers on the endpoint (controlEndpoint for control requests).
    virtual void cancel(std::uint8_t endpoint) = 0;
};

enum class OpenStatus
{
    ok,
    noDevice,  // no such instrument, or unplugged
    heldBySdk, // the SDK holds it: its setOption("Reset", "All") lets go, its next call takes it back
    refused    // an "unopenable" fault of the bench file
};

struct Opened
{
    OpenStatus status = OpenStatus::noDevice;
    std::unique_ptr<Device> device; // set when status is ok
};

// Opens the USB side of the instrument with that number (DeviceInfo::instrument). Opens made while the
// SDK did not hold the instrument stay usable when the SDK takes it back.
Opened open(std::size_t instrument);

// ---- For tests ----

// The user presses the instrument's button: a 1-byte interrupt packet (0x01) waits on endpoint 0x84
// (the endpoint holds one packet; a press while one waits is not queued twice), and the SDK's
// checkKeyPressed reports one press. False when there is no such instrument or it is unplugged.
bool pressButton(std::size_t instrument);

// Pulls the instrument's plug: it leaves devices(), every pending transfer of it completes with
// Status::noDevice, opens are refused, the SDK no longer reaches it. plugIn puts it back (as a new
// attachment; its EEPROM keeps its content). False when there is no such instrument.
bool unplug(std::size_t instrument);
bool plugIn(std::size_t instrument);

// The instrument's EEPROM (eepromSize bytes); empty when there is no such instrument. setEeprom takes
// exactly eepromSize bytes (else std::invalid_argument); false when there is no such instrument.
std::vector<std::uint8_t> eeprom(std::size_t instrument);
bool setEeprom(std::size_t instrument, const std::vector<std::uint8_t>& image);

// The EEPROM image of a new instrument: 8192 bytes as the memory model's image dump writes them for the
// default allocation table, usage log and calibration values, with the serial number (when given) in
// the place of property 1211.
std::vector<std::uint8_t> defaultEepromImage(std::optional<std::int32_t> serialNumber);

// One completed transfer, as recorded for tests.
struct TransferRecord
{
    std::uint8_t endpoint = 0;
    SetupPacket setup;              // control requests only
    std::size_t asked = 0;          // bytes asked for or offered
    std::vector<std::uint8_t> data; // to the device: the bytes offered; to the host: those delivered
    Status status = Status::ok;
    std::size_t transferred = 0;
};

// The instrument's completed transfers since the bench came up (or since clearTransfers), in order of
// completion; empty when there is no such instrument.
std::vector<TransferRecord> transfers(std::size_t instrument);
void clearTransfers(std::size_t instrument);

// What a test may look at of an instrument's USB side.
struct UsbState
{
    bool present = true;
    bool heldBySdk = false;
    std::size_t openDevices = 0;      // opens not yet closed
    std::size_t pendingTransfers = 0; // accepted, not yet completed
    std::size_t queuedAnswers = 0;    // answers waiting on the bulk-in endpoint
    std::size_t protocolErrors = 0;   // bulk-out bytes the device did not expect, commands cut short
    std::uint8_t measureMode = 0;     // set by request 0xCF
};
std::optional<UsbState> state(std::size_t instrument);

} // namespace vistra::bench::usb
