// The instruments' USB side as the driver stand-ins see it: the device lists, opens and transfers over the
// shared instrument state, and the controls for tests.

#include "bench/usb.h"

#include "shared_instrument.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <utility>

namespace vistra::bench::usb
{
namespace
{

// Product ID given to the table bridge that usbDeviceInterfaces adds for each Trax instrument;
// devices() never reports it.
constexpr std::uint16_t tableBridgeProduct = 0x2004;

// Monitor maps to 0x2002 and Display to 0x2003; Pro and Trax break out of the switch to the shared
// 0x2001, and so would any value outside the enum.
std::uint16_t productOf(InstrumentKind kind)
{
    switch (kind)
    {
    case InstrumentKind::Monitor:
        return 0x2002;
    case InstrumentKind::Display:
        return 0x2003;
    case InstrumentKind::Pro:
    case InstrumentKind::Trax:
        break;
    }
    return 0x2001;
}

// Each byte is cast to unsigned char before tolower, which keeps bytes above 0x7F out of tolower's
// undefined negative range. Every path devices() builds and findDevice compares goes through this,
// so path matching ignores case.
std::string lowerCase(std::string_view text)
{
    std::string result(text);
    for (char& c : result)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return result;
}

std::string interfacePath(std::uint16_t product, const std::string& instance, const char* interfaceClass)
{
    char device[32];
    std::snprintf(device, sizeof device, "usb#vid_%04x&pid_%04x#", makerVendorId, product);
    return "\\\\?\\" + std::string(device) + instance + "#" + lowerCase(interfaceClass);
}

// Instance used when a serial cannot name the device: a fixed prefix plus the 1-based position, so
// instrument 0 gets "...&0&1" and instrument 2 gets "...&0&3".
std::string positionalInstance(std::size_t instrument)
{
    return "6&1a2b3c4d&0&" + std::to_string(instrument + 1);
}

// Only a non-empty serial of letters and digits alone qualifies, so a serial holding '#', '&' or a
// blank is never written into a '#'-separated path.
bool usableAsInstance(const std::string& serial)
{
    return !serial.empty() &&
           std::all_of(serial.begin(), serial.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

// Handle returned by open(): it holds one open of a shared instrument (openId) and the attachment
// it was made on, and forwards every transfer, cancel and close to the shared state under those
// IDs.
class OpenDevice final : public Device
{
public:
    OpenDevice(SharedInstrumentPtr opened, std::uint64_t open, std::uint64_t attachedAs)
        : shared(std::move(opened)), openId(open), attachment(attachedAs)
    {
    }
    // Closing in the destructor releases the open even when a caller drops the handle without
    // calling close().
    ~OpenDevice() override { close(); }

    std::size_t instrument() const override { return shared->position; }

    void close() override { shared->close(openId); }

    // For an IN request (toHost) any caller data is dropped and setup.length bytes are requested
    // back. For an OUT request the data must be exactly setup.length bytes: a length of 8 with 6
    // data bytes throws invalid_argument before anything is submitted.
    TransferPtr control(const SetupPacket& setup, std::vector<std::uint8_t> data, Handler handler) override
    {
        if (setup.toHost())
            data.clear();
        else if (data.size() != setup.length)
            throw std::invalid_argument(
                "the data stage of a control request to the device holds setup.length bytes");
        return shared->submit(openId, attachment, controlEndpoint, setup, std::move(data), setup.length,
                              std::move(handler));
    }

    TransferPtr bulkOut(std::vector<std::uint8_t> data, Handler handler) override
    {
        // Size is taken before data is moved into submit; reading data.size() in the same argument
        // list could see the moved-from vector.
        const std::size_t size = data.size();
        return shared->submit(openId, attachment, bulkOutEndpoint, {}, std::move(data), size,
                              std::move(handler));
    }

    TransferPtr read(std::uint8_t endpoint, std::size_t length, Handler handler) override
    {
        // Only the bulk IN and interrupt IN endpoints can be read; the request carries no data and
        // asks for length bytes.
        if (endpoint != bulkInEndpoint && endpoint != interruptInEndpoint)
            throw std::invalid_argument("reads come from endpoint 0x82 or 0x84");
        return shared->submit(openId, attachment, endpoint, {}, {}, length, std::move(handler));
    }

    // Passes this open's ID along with the endpoint.
    void cancel(std::uint8_t endpoint) override { shared->cancel(openId, endpoint); }

private:
    SharedInstrumentPtr shared;
    // Passed with every submit, cancel and close so the shared state can tell this open from
    // others.
    std::uint64_t openId;
    std::uint64_t attachment;
};

} // namespace

// Lists plugged-in instruments in bench order. The first loop counts each (product, serial) pair
// over all instruments, unplugged ones included, so a serial shared by two instruments of the same
// product sends both to positional instances. For example, two Pro units with serial "AB12" become
// ...&0&1 and ...&0&2, while a lone one becomes "ab12".
std::vector<DeviceInfo> devices()
{
    const auto bench = attachedBench();
    std::vector<std::pair<std::uint16_t, std::string>> identities;
    std::map<std::pair<std::uint16_t, std::string>, int> count;
    for (const auto& instrument : bench->instruments)
    {
        identities.emplace_back(productOf(instrument->kind), instrument->serialNumber());
        ++count[identities.back()];
    }
    std::vector<DeviceInfo> list;
    for (std::size_t position = 0; position < bench->instruments.size(); ++position)
    {
        // Unplugged instruments are skipped but keep their position index, so instrument numbers,
        // positional instances and NT4 paths do not shift when another instrument is unplugged.
        if (!bench->instruments[position]->pluggedIn())
            continue;
        const auto& [product, serial] = identities[position];
        const std::string instance = usableAsInstance(serial) && count[identities[position]] == 1
                                         ? lowerCase(serial)
                                         : positionalInstance(position);
        DeviceInfo device;
        device.instrument = position;
        device.serialNumber = serial;
        device.productId = product;
        device.driverPath = interfacePath(product, instance, driverInterfaceClass);
        device.usbioPath = interfacePath(product, instance, usbioInterfaceClass);
        device.usbDevicePath = interfacePath(product, instance, usbDeviceInterfaceClass);
        // NT4-style name from the class and the 0-based position, e.g. \\.\<class>0 for the first
        // instrument.
        device.nt4Path = "\\\\.\\" + std::string(driverInterfaceClass) + std::to_string(position);
        list.push_back(std::move(device));
    }
    return list;
}

// Rebuilds the list on each call, so an unplugged instrument is never found. Interface paths are
// already lowercase as built; the NT4 path is lowercased here. Either way the comparison ignores
// case.
std::optional<DeviceInfo> findDevice(std::string_view path)
{
    const std::string wanted = lowerCase(path);
    for (auto& device : devices())
        if (wanted == device.driverPath || wanted == device.usbioPath || wanted == device.usbDevicePath ||
            wanted == lowerCase(device.nt4Path))
            return device;
    return std::nullopt;
}

// Walks every bench position in step with devices(), whose entries come in ascending position, so
// one iterator suffices. A plugged-in instrument adds its own interface. Every Trax also adds a
// table bridge entry flagged true with a positional instance, even when the Trax itself is
// unplugged.
std::vector<UsbDeviceInterface> usbDeviceInterfaces()
{
    const auto bench = attachedBench();
    const auto present = devices();
    std::vector<UsbDeviceInterface> interfaces;
    auto next = present.begin();
    for (std::size_t position = 0; position < bench->instruments.size(); ++position)
    {
        if (next != present.end() && next->instrument == position)
        {
            interfaces.push_back({position, next->vendorId, next->productId, next->usbDevicePath, false});
            ++next;
        }
        if (bench->instruments[position]->kind == InstrumentKind::Trax)
            interfaces.push_back(
                {position, makerVendorId, tableBridgeProduct,
                 interfacePath(tableBridgeProduct, positionalInstance(position), usbDeviceInterfaceClass),
                 true});
    }
    return interfaces;
}

std::string deviceNotificationRegistryText()
{
    std::string text =
        "REGEDIT4\n\n"
        "[HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\WinDK\\DeviceNotification]\n";
    for (const auto& device : devices())
        text += "\"" + device.nt4Path.substr(4) + "\"=\"\"\n";
    return text;
}

// A value outside the enum yields an empty string.
const char* statusText(Status status)
{
    switch (status)
    {
    case Status::ok:
        return "ok";
    case Status::stall:
        return "stall";
    case Status::noDevice:
        return "noDevice";
    case Status::cancelled:
        return "cancelled";
    }
    return "";
}

// With no instrument at that position a default Opened comes back. Otherwise the open status is
// copied, and a device handle is built only for OpenStatus::ok, so a refused open leaves device
// empty.
Opened open(std::size_t instrument)
{
    const auto shared = attachedInstrument(instrument);
    if (!shared)
        return {};
    const auto opened = shared->open();
    Opened result;
    result.status = opened.status;
    if (opened.status == OpenStatus::ok)
        result.device = std::make_unique<OpenDevice>(shared, opened.openId, opened.attachment);
    return result;
}

// Each test control looks up the attached instrument and returns false, or an empty result, when
// there is none.
bool pressButton(std::size_t instrument)
{
    const auto shared = attachedInstrument(instrument);
    return shared && shared->pressButton();
}

bool unplug(std::size_t instrument)
{
    const auto shared = attachedInstrument(instrument);
    return shared && shared->unplug();
}

bool plugIn(std::size_t instrument)
{
    const auto shared = attachedInstrument(instrument);
    return shared && shared->plugIn();
}

std::vector<std::uint8_t> eeprom(std::size_t instrument)
{
    const auto shared = attachedInstrument(instrument);
    return shared ? shared->eeprom() : std::vector<std::uint8_t>{};
}

bool setEeprom(std::size_t instrument, const std::vector<std::uint8_t>& image)
{
    // The size is checked before the lookup, so a wrong-size image throws even for a position with
    // no instrument.
    if (image.size() != eepromSize)
        throw std::invalid_argument("an EEPROM image holds exactly 8192 bytes, not " +
                                    std::to_string(image.size()));
    const auto shared = attachedInstrument(instrument);
    if (!shared)
        return false;
    shared->setEeprom(image);
    return true;
}

std::vector<TransferRecord> transfers(std::size_t instrument)
{
    const auto shared = attachedInstrument(instrument);
    return shared ? shared->transfers() : std::vector<TransferRecord>{};
}

void clearTransfers(std::size_t instrument)
{
    if (const auto shared = attachedInstrument(instrument))
        shared->clearTransfers();
}

// nullopt tells "no instrument here" apart from any state the instrument reports.
std::optional<UsbState> state(std::size_t instrument)
{
    const auto shared = attachedInstrument(instrument);
    return shared ? std::optional<UsbState>(shared->usbState()) : std::nullopt;
}

} // namespace vistra::bench::usb
