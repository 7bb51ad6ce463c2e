// The USBIO class library over the bench's instruments: a device object is one open of an instrument's
// USB side, a pipe object one more open bound to an endpoint; transfers are the bench's asynchronous
// transfers, waited for with the kit's time-outs (scaled by the bench's time scale).

#include "usbio/UsbIo.h"

#include <bench/bench.h>
#include <bench/usb.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace usb = vistra::bench::usb;

namespace
{

// The device interface class of the USBIO driver's devices.
GUID UsbIoInterfaceClass()
{
    // Parses the text form of the kit's interface class field by field. sscanf's %x needs unsigned
    // int, so each part is read wide and then narrowed into the GUID. A field sscanf cannot read
    // stays zero.
    unsigned data1 = 0;
    unsigned data2 = 0;
    unsigned data3 = 0;
    unsigned data4[8] = {};
    std::sscanf(usb::usbioInterfaceClass, "{%8x-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x}", &data1, &data2, &data3,
                &data4[0], &data4[1], &data4[2], &data4[3], &data4[4], &data4[5], &data4[6], &data4[7]);
    GUID guid{data1, static_cast<USHORT>(data2), static_cast<USHORT>(data3), {}};
    for (int index = 0; index < 8; ++index)
        guid.Data4[index] = static_cast<UCHAR>(data4[index]);
    return guid;
}

// A device list: the present devices of one interface class when it was made.
struct DeviceList
{
    // The class the list was made for; Open refuses a GUID that differs from it.
    GUID interfaceClass;
    std::vector<usb::DeviceInfo> devices;
};

std::mutex listsLock;
// Holds every list handed out by CreateDeviceList and not yet destroyed. Open and
// DestroyDeviceList look handles up here under listsLock, so a handle never made here, or already
// destroyed, is refused instead of used.
std::set<DeviceList*> lists;

// The configuration of each instrument, as set through this library; it ends with the last open.
std::mutex configurationLock;
// operator[] adds a missing instrument as false, so an instrument never configured here reads as
// unconfigured.
std::map<std::size_t, bool> configured;
// The number of live device or pipe objects open on each instrument, raised in Open and lowered in
// Close.
std::map<std::size_t, int> opens;

bool IsConfigured(std::size_t instrument)
{
    std::lock_guard<std::mutex> hold(configurationLock);
    return configured[instrument];
}

void SetConfigured(std::size_t instrument, bool value)
{
    std::lock_guard<std::mutex> hold(configurationLock);
    configured[instrument] = value;
}

void CountOpen(std::size_t instrument)
{
    std::lock_guard<std::mutex> hold(configurationLock);
    ++opens[instrument];
}

void CountClose(std::size_t instrument)
{
    std::lock_guard<std::mutex> hold(configurationLock);
    // When the last open of an instrument closes, its configuration drops back to unconfigured, so
    // the next Bind needs a new SetConfiguration.
    if (--opens[instrument] == 0)
        configured[instrument] = false;
}

DWORD KitStatus(usb::Status status)
{
    switch (status)
    {
    case usb::Status::ok:
        return USBIO_ERR_SUCCESS;
    case usb::Status::stall:
        return USBIO_ERR_STALL_PID;
    case usb::Status::noDevice:
        return USBIO_ERR_DEVICE_GONE;
    case usb::Status::cancelled:
        return USBIO_ERR_CANCELED;
    }
    // Any other kit result is reported as a device that does not respond.
    return USBIO_ERR_DEVICE_NOT_RESPONDING;
}

// Waits for a transfer up to timeout ms of the kit (INFINITE: no limit); empty while it is pending.
std::optional<usb::Result> WaitFor(const usb::TransferPtr& transfer, DWORD timeout)
{
    if (timeout == INFINITE)
        return transfer->wait();
    return transfer->waitFor(std::chrono::milliseconds(vistra::bench::scaledTimeout(timeout)));
}

// Bit 7 of an endpoint address gives the direction: 0x81 is IN (device to host) and 0x01 is OUT.
bool IsInEndpoint(UCHAR endpoint)
{
    return (endpoint & 0x80) != 0;
}

} // namespace

// ---- Transfer buffers ----------------------------------------------------------------------------------

struct CUsbIoBuf::Pending
{
    // The bench transfer a buffer waits on. A CUsbIoBuf holds one of these from a successful Read
    // or Write until WaitForCompletion sees the transfer end.
    usb::TransferPtr transfer;
};

// The trailing () zero-fills the owned buffer. The event is manual-reset and starts unsignalled,
// so once set it stays set until the next Read or Write resets it.
CUsbIoBuf::CUsbIoBuf(DWORD bufferSize)
    : buffer(new std::uint8_t[bufferSize]()), size(bufferSize), ownsBuffer(true)
{
    Event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
}

// Wraps memory the caller owns; ownsBuffer false keeps the destructor from freeing it, so that
// memory must outlive this object.
CUsbIoBuf::CUsbIoBuf(void* callerBuffer, DWORD bufferSize)
    : buffer(callerBuffer), size(bufferSize), ownsBuffer(false)
{
    Event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
}

CUsbIoBuf::~CUsbIoBuf()
{
    if (pending != nullptr)
    {
        // Dropped while under way: the transfer must not reach the buffer any more.
        pending->transfer->cancel();
        pending->transfer->wait();
        delete pending;
    }
    if (Event != nullptr)
        CloseHandle(Event);
    if (ownsBuffer)
        delete[] static_cast<std::uint8_t*>(buffer);
}

// ---- Device object -------------------------------------------------------------------------------------

struct CUsbIo::Connection
{
    struct Started
    {
        // The starting thread, matched by CancelIo, which cancels only the calling thread's
        // transfers.
        std::thread::id thread;
        // Held weakly so that a finished transfer no buffer holds is freed rather than kept alive
        // by this list.
        std::weak_ptr<usb::Transfer> transfer;
    };

    std::unique_ptr<usb::Device> device;
    std::size_t instrument = 0;
    std::string path;
    // Starts all-zero, so the request time-out is 0 and ControlRequest uses
    // USBIO_DEFAULT_REQUEST_TIMEOUT until SetDeviceParameters changes it.
    USBIO_DEVICE_PARAMETERS parameters{0, 0};
    UCHAR endpoint = 0; // the bound endpoint; 0: none (control requests only)

    // Transfers started on this open, for CancelIo.
    std::mutex startedLock;
    std::vector<Started> started;

    void Remember(const usb::TransferPtr& transfer)
    {
        std::lock_guard<std::mutex> hold(startedLock);
        // Expired entries are dropped whenever a transfer is added, so the list holds only
        // transfers still owned somewhere.
        std::erase_if(started, [](const Started& entry) { return entry.transfer.expired(); });
        started.push_back({std::this_thread::get_id(), transfer});
    }
};

CUsbIo::CUsbIo() = default;

CUsbIo::~CUsbIo()
{
    Close();
}

HDEVINFO CUsbIo::CreateDeviceList(const GUID* interfaceGuid)
{
    if (interfaceGuid == nullptr)
        return nullptr;
    auto* list = new DeviceList{*interfaceGuid, {}};
    // Only the USBIO interface class gets the bench's devices, taken once now. Any other class
    // gets an empty list, so Open on it ends with USBIO_ERR_NO_SUCH_DEVICE_INSTANCE.
    if (*interfaceGuid == UsbIoInterfaceClass())
        list->devices = usb::devices();
    std::lock_guard<std::mutex> hold(listsLock);
    lists.insert(list);
    return list;
}

void CUsbIo::DestroyDeviceList(HDEVINFO deviceList)
{
    auto* list = static_cast<DeviceList*>(deviceList);
    {
        std::lock_guard<std::mutex> hold(listsLock);
        // Erasing first under the lock makes a second destroy of the same handle, or an unknown
        // pointer, do nothing.
        if (lists.erase(list) == 0)
            return;
    }
    delete list;
}

DWORD CUsbIo::Open(int deviceNumber, HDEVINFO deviceList, const GUID* interfaceGuid)
{
    // Any earlier open is closed first, so a failed Open leaves the object closed rather than
    // still on the old device.
    Close();
    usb::DeviceInfo info;
    {
        std::lock_guard<std::mutex> hold(listsLock);
        auto* list = static_cast<DeviceList*>(deviceList);
        // The check and the copy of the entry happen under listsLock, so the list cannot be
        // destroyed between them. The copied info stays usable after the lock drops.
        if (lists.count(list) == 0 || interfaceGuid == nullptr || !(*interfaceGuid == list->interfaceClass))
            return USBIO_ERR_INVALID_PARAMETER;
        // deviceNumber counts from 0: with three devices, 0 to 2 are valid and 3 gives
        // USBIO_ERR_NO_SUCH_DEVICE_INSTANCE.
        if (deviceNumber < 0 || static_cast<std::size_t>(deviceNumber) >= list->devices.size())
            return USBIO_ERR_NO_SUCH_DEVICE_INSTANCE;
        info = list->devices[static_cast<std::size_t>(deviceNumber)];
    }
    usb::Opened opened = usb::open(info.instrument);
    switch (opened.status)
    {
    case usb::OpenStatus::ok:
        break;
    case usb::OpenStatus::noDevice:
        return USBIO_ERR_DEVICE_GONE;
    case usb::OpenStatus::heldBySdk:
        return USBIO_ERR_DEVICE_BUSY;
    case usb::OpenStatus::refused:
        return USBIO_ERR_OPEN_FAILED;
    }
    connection = new Connection;
    connection->device = std::move(opened.device);
    connection->instrument = info.instrument;
    connection->path = info.usbioPath;
    // The open is counted only once it has succeeded, matching the CountClose in Close.
    CountOpen(info.instrument);
    return USBIO_ERR_SUCCESS;
}

void CUsbIo::Close()
{
    if (connection == nullptr)
        return;
    connection->device->close();
    CountClose(connection->instrument);
    delete connection;
    connection = nullptr;
}

bool CUsbIo::IsOpen() const
{
    return connection != nullptr;
}

const char* CUsbIo::GetDevicePathName() const
{
    // The returned pointer lives inside the Connection and is valid only until Close or the next
    // Open.
    return connection == nullptr ? "" : connection->path.c_str();
}

DWORD CUsbIo::UnconfigureDevice()
{
    if (connection == nullptr)
        return USBIO_ERR_DEVICE_NOT_OPEN;
    // Configuration is kept per instrument, so this unconfigures it for every object open on it;
    // pipes already bound keep their endpoint.
    SetConfigured(connection->instrument, false);
    return USBIO_ERR_SUCCESS;
}

DWORD CUsbIo::SetConfiguration(const USBIO_SET_CONFIGURATION* configuration)
{
    if (connection == nullptr)
        return USBIO_ERR_DEVICE_NOT_OPEN;
    // The instrument has one configuration with one interface and no alternate settings.
    if (configuration == nullptr || configuration->ConfigurationIndex != 0 ||
        configuration->NbOfInterfaces != 1 || configuration->InterfaceList[0].InterfaceIndex != 0 ||
        configuration->InterfaceList[0].AlternateSettingIndex != 0)
        return USBIO_ERR_INVALID_PARAMETER;
    SetConfigured(connection->instrument, true);
    return USBIO_ERR_SUCCESS;
}

DWORD CUsbIo::GetDeviceParameters(USBIO_DEVICE_PARAMETERS* parameters)
{
    if (connection == nullptr)
        return USBIO_ERR_DEVICE_NOT_OPEN;
    if (parameters == nullptr)
        return USBIO_ERR_INVALID_PARAMETER;
    *parameters = connection->parameters;
    return USBIO_ERR_SUCCESS;
}

DWORD CUsbIo::SetDeviceParameters(const USBIO_DEVICE_PARAMETERS* parameters)
{
    if (connection == nullptr)
        return USBIO_ERR_DEVICE_NOT_OPEN;
    if (parameters == nullptr)
        return USBIO_ERR_INVALID_PARAMETER;
    connection->parameters = *parameters;
    return USBIO_ERR_SUCCESS;
}

namespace
{

// One control request, ended after the request time-out (0: the kit's own limit).
DWORD ControlRequest(usb::Device& device, const USBIO_DEVICE_PARAMETERS& parameters, bool toHost,
                     void* buffer, DWORD& byteCount, const USBIO_CLASS_OR_VENDOR_REQUEST* request)
{
    // byteCount must fit the 16-bit length of the setup packet, and a non-empty transfer needs a
    // buffer; a zero-length request may pass null.
    if (request == nullptr || byteCount > 0xFFFF || (byteCount > 0 && buffer == nullptr))
        return USBIO_ERR_INVALID_PARAMETER;
    // Example: toward the host with Type 2, Recipient 0 and no reserved bits, requestType is 0x80
    // | 0x40 = 0xC0.
    usb::SetupPacket setup;
    // Direction, type, and the recipient in the low five bits (with any reserved bits of the record).
    setup.requestType =
        static_cast<std::uint8_t>((toHost ? 0x80 : 0x00) | ((request->Type & 0x03) << 5) |
                                  ((request->Recipient | request->RequestTypeReservedBits) & 0x1F));
    setup.request = request->Request;
    setup.value = request->Value;
    setup.index = request->Index;
    setup.length = static_cast<std::uint16_t>(byteCount);
    std::vector<std::uint8_t> data;
    // Data for the device is copied here, so the caller's buffer is not read after this point.
    if (!toHost && byteCount > 0)
        data.assign(static_cast<const std::uint8_t*>(buffer),
                    static_cast<const std::uint8_t*>(buffer) + byteCount);
    const DWORD asked = byteCount;
    // byteCount is cleared before the start, so every early failure below reports zero bytes.
    byteCount = 0;

    const usb::TransferPtr transfer = device.control(setup, std::move(data));
    // A null transfer means the kit could not start it, and it is reported as a removed device.
    if (transfer == nullptr)
        return USBIO_ERR_DEVICE_GONE;
    const DWORD limit =
        parameters.RequestTimeout != 0 ? parameters.RequestTimeout : USBIO_DEFAULT_REQUEST_TIMEOUT;
    std::optional<usb::Result> result = WaitFor(transfer, limit);
    if (!result)
    {
        // A timed-out transfer is cancelled and then waited for, so it has ended before the
        // function returns.
        transfer->cancel();
        transfer->wait();
        return USBIO_ERR_TIMEOUT;
    }
    if (toHost)
    {
        // At most the asked count is copied, so a longer reply cannot overrun the buffer: with 8
        // asked and 10 received, 8 are copied and byteCount is 8.
        const std::size_t delivered = std::min<std::size_t>(result->data.size(), asked);
        std::copy_n(result->data.begin(), delivered, static_cast<std::uint8_t*>(buffer));
        byteCount = static_cast<DWORD>(delivered);
    }
    else
    {
        byteCount = static_cast<DWORD>(std::min<std::size_t>(result->transferred, asked));
    }
    return KitStatus(result->status);
}

} // namespace

DWORD CUsbIo::ClassOrVendorOutRequest(const void* buffer, DWORD& byteCount,
                                      const USBIO_CLASS_OR_VENDOR_REQUEST* request)
{
    if (connection == nullptr)
        return USBIO_ERR_DEVICE_NOT_OPEN;
    return ControlRequest(*connection->device, connection->parameters, false, const_cast<void*>(buffer),
                          byteCount, request);
}

DWORD CUsbIo::ClassOrVendorInRequest(void* buffer, DWORD& byteCount,
                                     const USBIO_CLASS_OR_VENDOR_REQUEST* request)
{
    if (connection == nullptr)
        return USBIO_ERR_DEVICE_NOT_OPEN;
    return ControlRequest(*connection->device, connection->parameters, true, buffer, byteCount, request);
}

// ---- Pipes ---------------------------------------------------------------------------------------------

CUsbIoPipe::CUsbIoPipe() = default;

CUsbIoPipe::~CUsbIoPipe()
{
    Unbind();
}

DWORD CUsbIoPipe::Bind(int deviceNumber, UCHAR endpointAddress, HDEVINFO deviceList,
                       const GUID* interfaceGuid)
{
    // An object opened through Open but not yet bound may bind, and it reuses that open. An object
    // that already has an endpoint must Unbind first.
    if (connection != nullptr && connection->endpoint != 0)
        return USBIO_ERR_ALREADY_BOUND;
    // Only the bench's three endpoints are accepted. They are checked before any open, so a bad
    // address opens nothing.
    if (endpointAddress != usb::bulkOutEndpoint && endpointAddress != usb::bulkInEndpoint &&
        endpointAddress != usb::interruptInEndpoint)
        return USBIO_ERR_NO_SUCH_ENDPOINT;
    const bool openedHere = connection == nullptr;
    if (openedHere)
    {
        const DWORD status = Open(deviceNumber, deviceList, interfaceGuid);
        if (status != USBIO_ERR_SUCCESS)
            return status;
    }
    // Binding needs an earlier SetConfiguration on the instrument by any object. On refusal, only
    // an open made by this call is closed.
    if (!IsConfigured(connection->instrument))
    {
        if (openedHere)
            Close();
        return USBIO_ERR_NOT_CONFIGURED;
    }
    connection->endpoint = endpointAddress;
    return USBIO_ERR_SUCCESS;
}

DWORD CUsbIoPipe::Unbind()
{
    // Unbinding closes the whole open, so the pipe must Bind again, with its device number, before
    // it can be used.
    Close();
    return USBIO_ERR_SUCCESS;
}

BOOL CUsbIoPipe::Read(CUsbIoBuf* buf)
{
    if (buf == nullptr)
        return FALSE;
    // A buffer still waiting on a transfer cannot start another, and a buffer without an event
    // could never be signalled.
    if (buf->pending != nullptr || buf->Event == nullptr)
    {
        // The statuses set here are Windows error codes; TransferSync maps them back to USBIO
        // statuses.
        buf->Status = ERROR_INVALID_PARAMETER;
        return FALSE;
    }
    if (connection == nullptr || connection->endpoint == 0)
    {
        buf->Status = ERROR_INVALID_HANDLE;
        return FALSE;
    }
    // Read needs an IN endpoint and Write needs an OUT one. In both, NumberOfBytesToTransfer may
    // not exceed the buffer's size.
    if (!IsInEndpoint(connection->endpoint) || buf->NumberOfBytesToTransfer > buf->Size())
    {
        buf->Status = ERROR_INVALID_PARAMETER;
        return FALSE;
    }
    // The event is reset before the start, so a signal left from an earlier transfer is not taken
    // as this one's completion.
    ResetEvent(buf->Event);
    HANDLE event = buf->Event;
    // Handles are never reused, so the event may be closed before the handler runs.
    usb::TransferPtr transfer = connection->device->read(connection->endpoint, buf->NumberOfBytesToTransfer,
                                                         [event](const usb::Result&) { SetEvent(event); });
    if (transfer == nullptr)
    {
        buf->Status = ERROR_DEVICE_NOT_CONNECTED;
        return FALSE;
    }
    // The transfer is recorded with the calling thread, so CancelIo on this thread can reach it.
    connection->Remember(transfer);
    buf->pending = new CUsbIoBuf::Pending{transfer};
    buf->OperationFinished = false;
    buf->BytesTransferred = 0;
    buf->Status = USBIO_ERR_SUCCESS;
    return TRUE;
}

BOOL CUsbIoPipe::Write(CUsbIoBuf* buf)
{
    if (buf == nullptr)
        return FALSE;
    if (buf->pending != nullptr || buf->Event == nullptr)
    {
        buf->Status = ERROR_INVALID_PARAMETER;
        return FALSE;
    }
    if (connection == nullptr || connection->endpoint == 0)
    {
        buf->Status = ERROR_INVALID_HANDLE;
        return FALSE;
    }
    if (IsInEndpoint(connection->endpoint) || buf->NumberOfBytesToTransfer > buf->Size())
    {
        buf->Status = ERROR_INVALID_PARAMETER;
        return FALSE;
    }
    ResetEvent(buf->Event);
    HANDLE event = buf->Event;
    // The bytes are copied into the transfer at its start, so later changes to the buffer do not
    // affect what is sent.
    const auto* bytes = static_cast<const std::uint8_t*>(buf->Buffer());
    usb::TransferPtr transfer =
        connection->device->bulkOut(std::vector<std::uint8_t>(bytes, bytes + buf->NumberOfBytesToTransfer),
                                    [event](const usb::Result&) { SetEvent(event); });
    if (transfer == nullptr)
    {
        buf->Status = ERROR_DEVICE_NOT_CONNECTED;
        return FALSE;
    }
    connection->Remember(transfer);
    buf->pending = new CUsbIoBuf::Pending{transfer};
    buf->OperationFinished = false;
    buf->BytesTransferred = 0;
    buf->Status = USBIO_ERR_SUCCESS;
    return TRUE;
}

DWORD CUsbIoPipe::WaitForCompletion(CUsbIoBuf* buf, DWORD timeout)
{
    if (buf == nullptr)
        return USBIO_ERR_INVALID_PARAMETER;
    // A buffer with nothing pending returns its last status, from a finished transfer or a refused
    // start, so waiting twice does no harm.
    if (buf->pending == nullptr)
        return buf->Status;
    std::optional<usb::Result> result = WaitFor(buf->pending->transfer, timeout);
    if (!result)
        return USBIO_ERR_TIMEOUT;
    // For an IN endpoint this counts the bytes received, for an OUT endpoint the bytes sent, both
    // capped at NumberOfBytesToTransfer: a 64-byte read that gets 20 bytes gives 20.
    const DWORD moved = static_cast<DWORD>(std::min<std::size_t>(
        buf->pending->transfer->endpoint() & 0x80 ? result->data.size() : result->transferred,
        buf->NumberOfBytesToTransfer));
    if ((buf->pending->transfer->endpoint() & 0x80) != 0)
        std::copy_n(result->data.begin(), moved, static_cast<std::uint8_t*>(buf->Buffer()));
    // Clearing pending lets the buffer start a new Read or Write.
    delete buf->pending;
    buf->pending = nullptr;
    buf->BytesTransferred = moved;
    buf->Status = KitStatus(result->status);
    buf->OperationFinished = true;
    SetEvent(buf->Event);
    return buf->Status;
}

DWORD CUsbIoPipe::TransferSync(bool read, void* buffer, DWORD& byteCount, DWORD timeout)
{
    // The buffer wraps the caller's memory without owning it and lives on the stack, so no
    // transfer may still be running when the function returns.
    CUsbIoBuf transfer(buffer, byteCount);
    transfer.NumberOfBytesToTransfer = byteCount;
    byteCount = 0;
    if (!(read ? Read(&transfer) : Write(&transfer)))
        return transfer.Status == ERROR_DEVICE_NOT_CONNECTED ? USBIO_ERR_DEVICE_GONE
               : transfer.Status == ERROR_INVALID_HANDLE     ? USBIO_ERR_DEVICE_NOT_OPEN
                                                             : USBIO_ERR_INVALID_PARAMETER;
    const DWORD status = WaitForCompletion(&transfer, timeout);
    // After a time-out the transfer is cancelled and then waited for without limit. The time-out
    // status is still returned, along with the bytes moved before the cancel.
    if (status == USBIO_ERR_TIMEOUT && transfer.pending != nullptr)
    {
        transfer.pending->transfer->cancel();
        WaitForCompletion(&transfer, INFINITE);
    }
    byteCount = transfer.BytesTransferred;
    return status;
}

DWORD CUsbIoPipe::ReadSync(void* buffer, DWORD& byteCount, DWORD timeout)
{
    return TransferSync(true, buffer, byteCount, timeout);
}

DWORD CUsbIoPipe::WriteSync(void* buffer, DWORD& byteCount, DWORD timeout)
{
    return TransferSync(false, buffer, byteCount, timeout);
}

BOOL CUsbIoPipe::CancelIo()
{
    if (connection == nullptr)
        return FALSE;
    // Transfers are collected under startedLock and cancelled after it is released; ended
    // transfers fail lock() and are skipped.
    std::vector<usb::TransferPtr> own;
    {
        std::lock_guard<std::mutex> hold(connection->startedLock);
        for (const Connection::Started& entry : connection->started)
            if (entry.thread == std::this_thread::get_id())
                if (usb::TransferPtr transfer = entry.transfer.lock())
                    own.push_back(transfer);
    }
    for (const usb::TransferPtr& transfer : own)
        transfer->cancel();
    return TRUE;
}

DWORD CUsbIoPipe::AbortPipe()
{
    if (connection == nullptr || connection->endpoint == 0)
        return USBIO_ERR_DEVICE_NOT_OPEN;
    // This cancels every transfer on the endpoint at the kit, whichever thread started it.
    connection->device->cancel(connection->endpoint);
    return USBIO_ERR_SUCCESS;
}
