/*
 * Drives one instrument through the USBIO kit: the constructor finds the instrument's path in the
 * browser's list, opens and configures the matching kit device, binds its bulk and interrupt pipes
 * and only then starts the interrupt listener on the bound pipe. Commands are vendor requests on
 * the device object, some followed by a bulk phase on a pipe; each takes the instrument mutex, and
 * a multi-step command holds it across all its steps so that no other user's command falls between
 * them. A scan is read whole into scanBuffer by StartScan and handed out in pieces by GetScanData,
 * which advance scanPosition up to scanLength.
 */
#include "DeviceDriver/k7/LowLevel/Win64/TarnelFunctionality_Win64.h"

#include "DeviceDriver/Generic/Utilities/Timing.h"
#include "DeviceDriver/k7/LowLevel/ScanStartBeep.h"
#include "DeviceDriver/k7/LowLevel/Win32/TarnelUSBDevice.h"
#include "DeviceDriver/k7/Usb/USBBrowser.h"
#include "DeviceDriver/k7/Usb/Win64/USBBrowserImpl_Win64.h"
#include "Utilities/Exceptions/TraceGuard.h"
#include "Utilities/Multithreading/ScopedLock.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

namespace Vandrel::DeviceDriver::k7::LowLevel
{

using Vandrel::Utilities::Exceptions::LengthException;
using Vandrel::Utilities::Multithreading::Mutex;
using Vandrel::Utilities::Multithreading::ScopedLock;
using Vandrel::Utilities::Tools::SmartPointer;

namespace
{

// The device numbers InitUSBIO tries at most; it stops earlier at the first number the kit cannot
// open.
constexpr int MaximumDevices = 127;
constexpr UCHAR BulkOutEndpoint = 0x03;
constexpr UCHAR BulkInEndpoint = 0x82;
constexpr UCHAR InterruptEndpoint = 0x84;
// Added to every bulk time-out; a read given 2000 ms waits up to 7000 ms.
constexpr std::int64_t TransferMarginMilliseconds = 5000;
// A 100-byte write gets 100 * 10 + 5000 = 6000 ms.
constexpr std::int64_t WriteMillisecondsPerByte = 10;
// The buffer of a scan whose size the caller does not give, and the largest scan asked for.
constexpr DWORD DefaultScanSize = 1280000;
constexpr std::int64_t DefaultScanWaitSeconds = 60;
constexpr std::int64_t MinimumScanWaitSeconds = 1;
// Turns a scan size into its wait: 1000 bytes give 15 s after rounding.
constexpr double ScanSecondsPerByte = 0.015;
// The beep follows the scan request by this delay, while the bulk read is already pending.
constexpr std::int32_t ScanBeepDelayMilliseconds = 370;
constexpr DWORD ScanBeepFrequency = 2140;
constexpr DWORD ScanBeepMilliseconds = 75;

// A kit time-out in ms: at least 0, below INFINITE.
DWORD KitTimeout(std::int64_t milliseconds)
{
    // Clamping keeps a negative sum at 0 and caps a huge one at INFINITE - 1, so a computed
    // time-out never turns into an unlimited wait.
    return static_cast<DWORD>(std::clamp<std::int64_t>(milliseconds, 0, INFINITE - 1));
}

// Turns any status other than USBIO_ERR_SUCCESS into an IOException carrying the label and the
// kit's text for the status.
void ThrowIfUsbIoError(DWORD status, const std::string& label)
{
    if (status == USBIO_ERR_SUCCESS)
        return;
    char text[1024];
    // The kit writes its text for the status into the fixed buffer, bounded by its size.
    CUsbIo::ErrorText(text, sizeof text, status);
    throw IOException("Error in UsbIo function: \"" + label + "\" Error: " + text,
                      Vandrel::Utilities::Exceptions::FormatTraceEntry(
                          "", "`anonymous-namespace'::ThrowIfUsbIoError", __FILE__, __LINE__));
}

// Destroys the kit's device list however the scope is left.
class DeviceListHolder
{
public:
    explicit DeviceListHolder(HDEVINFO deviceList) : list(deviceList) {}
    // The list is only needed while InitUSBIO opens and binds; it is destroyed on return and on
    // any throw.
    ~DeviceListHolder() { CUsbIo::DestroyDeviceList(list); }
    DeviceListHolder(const DeviceListHolder&) = delete;
    DeviceListHolder& operator=(const DeviceListHolder&) = delete;

private:
    HDEVINFO list;
};

} // namespace

TarnelFunctionality_Win64::TarnelFunctionality_Win64(Generic::EventListener* listener, int deviceIndex)
{
    VANDREL_TRACED_BEGIN
    device = SmartPointer<CUsbIo>(new CUsbIo);
    // The pipe objects exist before InitUSBIO binds them; the listener only gets interruptPipe
    // once it is bound.
    outPipe = SmartPointer<CUsbIoPipe>(new CUsbIoPipe);
    inPipe = SmartPointer<CUsbIoPipe>(new CUsbIoPipe);
    interruptPipe = SmartPointer<CUsbIoPipe>(new CUsbIoPipe);
    InitUSBIO(deviceIndex);
    interruptListener = SmartPointer<InterruptListener_Win64>(new InterruptListener_Win64);
    // The pipe must be set before Start, which fails on a pipe not set.
    interruptListener->SetPipe(interruptPipe);
    interruptListener->SetListener(listener);
    // Once Start returns, a press made from then on is reported to listener.
    interruptListener->Start();
    VANDREL_TRACED_END
}

TarnelFunctionality_Win64::~TarnelFunctionality_Win64()
{
    VANDREL_TRACED_BEGIN
    // A constructed back end always has its listener; it stops before the pipes and the device go.
    interruptListener->Stop();
    // Releasing the listener here, before the members go, means no listener thread reads
    // interruptPipe when the pipes and the device are released; a thread that did not end keeps
    // its pipe alive in the listener's own list.
    interruptListener = SmartPointer<InterruptListener_Win64>();
    VANDREL_TRACED_DESTRUCTOR_END
}

void TarnelFunctionality_Win64::InitUSBIO(int deviceIndex)
{
    VANDREL_TRACED_BEGIN
    const std::list<std::string> paths = USB::USBBrowser::Instance()->GetDevices();
    // A negative index turns into a large unsigned value and is refused like one past the end.
    if (static_cast<unsigned>(deviceIndex) >= paths.size())
        VANDREL_THROW(IOException, "No such device connected");
    const std::string wanted = *std::next(paths.begin(), deviceIndex);
    // The mutex is named after the stripped path, so every user of the same instrument shares it.
    instrumentMutex = SmartPointer<Mutex>(new Mutex(TarnelUSBDevice::StripStrangeChars(wanted)));

    HDEVINFO deviceList = CUsbIo::CreateDeviceList(&USB::KitInterfaceGuid);
    if (deviceList == nullptr)
        VANDREL_THROW(IOException, "Unable to create device list.");
    const DeviceListHolder listHolder(deviceList);

    // Numbers are tried in order until Open fails; the first device whose path equals wanted is
    // configured and bound.
    for (int number = 0; number < MaximumDevices; ++number)
    {
        if (device->Open(number, deviceList, &USB::KitInterfaceGuid) != USBIO_ERR_SUCCESS)
            break;
        if (wanted != device->GetDevicePathName())
        {
            // A device with another path is closed so the next number can be opened on the same
            // object.
            device->Close();
            continue;
        }
        // Configuring the device would cut short another user's command.
        const ScopedLock held(*instrumentMutex);
        // The configuration is reset and set again under the mutex, and every step throws on a
        // failed status.
        ThrowIfUsbIoError(device->UnconfigureDevice(), "UnconfigureDevice");

        USBIO_SET_CONFIGURATION configuration{};
        configuration.ConfigurationIndex = 0;
        configuration.NbOfInterfaces = 1;
        configuration.InterfaceList[0].InterfaceIndex = 0;
        configuration.InterfaceList[0].AlternateSettingIndex = 0;
        configuration.InterfaceList[0].MaximumTransferSize = 0;
        ThrowIfUsbIoError(device->SetConfiguration(&configuration), "SetConfiguration");

        USBIO_DEVICE_PARAMETERS parameters{};
        ThrowIfUsbIoError(device->GetDeviceParameters(&parameters), "GetDeviceParameters");
        parameters.RequestTimeout = 0;
        ThrowIfUsbIoError(device->SetDeviceParameters(&parameters), "SetDeviceParameters");

        // All three pipes are bound to the same device number and list as the device object
        // itself.
        ThrowIfUsbIoError(outPipe->Bind(number, BulkOutEndpoint, deviceList, &USB::KitInterfaceGuid), "Bind");
        ThrowIfUsbIoError(inPipe->Bind(number, BulkInEndpoint, deviceList, &USB::KitInterfaceGuid), "Bind");
        ThrowIfUsbIoError(interruptPipe->Bind(number, InterruptEndpoint, deviceList, &USB::KitInterfaceGuid),
                          "Bind");
        // The device stays open; listHolder destroys the list on the way out.
        return;
    }
    // Reached when no openable device had the wanted path.
    VANDREL_THROW(IOException, "requested device not found");
    VANDREL_TRACED_END
}

void TarnelFunctionality_Win64::VendorOutRequest(std::uint8_t request, const std::vector<std::uint8_t>& data,
                                                 std::uint16_t value)
{
    VANDREL_TRACED_BEGIN
    const ScopedLock held(*instrumentMutex);
    USBIO_CLASS_OR_VENDOR_REQUEST setup{};
    setup.Flags = 0;
    setup.Type = RequestTypeVendor;
    setup.Recipient = RecipientDevice;
    setup.RequestTypeReservedBits = 0;
    setup.Request = request;
    setup.Value = value;
    setup.Index = 0;
    DWORD byteCount = static_cast<DWORD>(data.size());
    ThrowIfUsbIoError(
        device->ClassOrVendorOutRequest(data.empty() ? nullptr : data.data(), byteCount, &setup),
        "ClassOrVendorOutRequest");
    VANDREL_TRACED_END
}

// Asks for data.size() bytes; the caller sizes data and reads the reply from it.
void TarnelFunctionality_Win64::VendorInRequest(std::uint8_t request, std::vector<std::uint8_t>& data)
{
    VANDREL_TRACED_BEGIN
    const ScopedLock held(*instrumentMutex);
    USBIO_CLASS_OR_VENDOR_REQUEST setup{};
    setup.Flags = 0;
    setup.Type = RequestTypeVendor;
    setup.Recipient = RecipientDevice;
    setup.RequestTypeReservedBits = 0;
    setup.Request = request;
    setup.Value = 0;
    setup.Index = 0;
    DWORD byteCount = static_cast<DWORD>(data.size());
    ThrowIfUsbIoError(device->ClassOrVendorInRequest(data.data(), byteCount, &setup),
                      "ClassOrVendorInRequest");
    VANDREL_TRACED_END
}

void TarnelFunctionality_Win64::ReadData(std::uint8_t* buffer, int length, std::int64_t timeoutMs)
{
    VANDREL_TRACED_BEGIN
    const ScopedLock held(*instrumentMutex);
    DWORD byteCount = static_cast<DWORD>(length);
    // byteCount goes in as the length asked for and is compared with it afterwards as the number
    // of bytes read.
    ThrowIfUsbIoError(inPipe->ReadSync(buffer, byteCount, KitTimeout(timeoutMs + TransferMarginMilliseconds)),
                      "ReadSync");
    // A short read throws even when the kit reports success.
    if (byteCount < static_cast<DWORD>(length))
        VANDREL_THROW(IOException, "read data failed (Not enough data)");
    VANDREL_TRACED_END
}

void TarnelFunctionality_Win64::WriteData(const std::uint8_t* buffer, int length)
{
    VANDREL_TRACED_BEGIN
    const ScopedLock held(*instrumentMutex);
    DWORD byteCount = static_cast<DWORD>(length);
    const std::int64_t timeoutMs =
        std::int64_t{length} * WriteMillisecondsPerByte + TransferMarginMilliseconds;
    // WriteSync takes a non-const buffer; the bytes are only sent.
    ThrowIfUsbIoError(outPipe->WriteSync(const_cast<std::uint8_t*>(buffer), byteCount, KitTimeout(timeoutMs)),
                      "WriteSync");
    if (byteCount < static_cast<DWORD>(length))
        VANDREL_THROW(IOException, "write data failed (Not enough data)");
    VANDREL_TRACED_END
}

void TarnelFunctionality_Win64::WriteWithMarkers(std::uint8_t request, const std::uint8_t* address,
                                                 const std::uint8_t* length, const std::uint8_t* source,
                                                 int count)
{
    VANDREL_TRACED_BEGIN
    if (!CheckDataLength(count))
        return;
    // Held across the header and the three writes; the calls inside take the same mutex again on
    // this thread.
    const ScopedLock command(*instrumentMutex);
    // The header is four address bytes, two length bytes and two zeros.
    VendorOutRequest(request, {address[0], address[1], address[2], address[3], length[0], length[1], 0, 0});
    WriteData(source, count);
    const std::uint8_t marker = 0x00;
    WriteData(&marker, 1);
    WriteData(&marker, 1);
    VANDREL_TRACED_END
}

void TarnelFunctionality_Win64::RemoveListener(Generic::EventListener* /*listener*/)
{
    VANDREL_TRACED_BEGIN
    interruptListener->RemoveListener();
    VANDREL_TRACED_END
}

void TarnelFunctionality_Win64::StartScan(int /*recordLength*/, int /*timeoutSeconds*/, int totalBytes)
{
    VANDREL_TRACED_BEGIN
    if (totalBytes < 0)
        VANDREL_THROW(LengthException, "negative scan length");
    // The buffer takes the whole scan at once: a total above the largest scan is refused before
    // anything is allocated or sent.
    if (static_cast<DWORD>(totalBytes) > DefaultScanSize)
        VANDREL_THROW(LengthException, "scan of " + std::to_string(totalBytes) + " bytes above " +
                                           std::to_string(DefaultScanSize));
    // A total of 0 means an unknown size: the full 1,280,000-byte buffer with a 60 s wait.
    DWORD size = DefaultScanSize;
    std::int64_t waitSeconds = DefaultScanWaitSeconds;
    if (totalBytes != 0)
    {
        size = static_cast<DWORD>(totalBytes);
        // Rounded to whole seconds, at least 1: 10 bytes give 0.15 + 0.5 = 0.65, truncated to 0,
        // raised to 1; the largest scan gives 19200 s.
        waitSeconds =
            std::max(MinimumScanWaitSeconds,
                     static_cast<std::int64_t>(static_cast<double>(size) * ScanSecondsPerByte + 0.5));
    }
    const ScopedLock command(*instrumentMutex);
    scanBuffer.assign(size, 0);
    scanPosition = 0;
    scanLength = 0;

    // The bulk read is started before the scan request, so the instrument's reply already has a
    // pending read to land in.
    CUsbIoBuf transfer(scanBuffer.data(), size);
    transfer.NumberOfBytesToTransfer = size;
    if (!inPipe->Read(&transfer))
    {
        // The read did not start, so the buffer can go at once before the status throws.
        scanBuffer = std::vector<std::uint8_t>();
        ThrowIfUsbIoError(transfer.Status, "Read");
    }
    try
    {
        VendorOutRequest(0xC0, {});
        if (ScanStartBeep)
        {
            Generic::Utilities::Timing::Instance()->DeviceDriverSleep(ScanBeepDelayMilliseconds);
            Beep(ScanBeepFrequency, ScanBeepMilliseconds);
        }
        // Only the wait's status throws; a read that ends with fewer bytes shrinks the scan to
        // what arrived.
        ThrowIfUsbIoError(inPipe->WaitForCompletion(&transfer, KitTimeout(waitSeconds * 1000)),
                          "WaitForCompletion");
        scanLength = static_cast<std::int32_t>(transfer.BytesTransferred);
        scanBuffer.resize(transfer.BytesTransferred);
    }
    catch (...)
    {
        // The read was started on this thread, so the cancel reaches it; its buffer goes only once it ended.
        inPipe->CancelIo();
        // Waiting without limit keeps the buffer alive until the kit has stopped writing to it.
        inPipe->WaitForCompletion(&transfer, INFINITE);
        scanBuffer = std::vector<std::uint8_t>();
        scanLength = 0;
        throw;
    }
    VANDREL_TRACED_END
}

void TarnelFunctionality_Win64::GetScanData(std::uint8_t* destination, int* length)
{
    VANDREL_TRACED_BEGIN
    if (scanPosition == scanLength)
    {
        *length = 0;
        // The call after the last piece frees the scan and reports 0.
        scanBuffer = std::vector<std::uint8_t>();
        return;
    }
    // Negative requests copy nothing; with scanLength 1000, scanPosition 900 and *length 256, 100
    // bytes are copied and position reaches 1000.
    const int copied = std::clamp(*length, 0, scanLength - scanPosition);
    if (copied > 0)
        std::memcpy(destination, scanBuffer.data() + scanPosition, static_cast<std::size_t>(copied));
    scanPosition += copied;
    *length = copied;
    VANDREL_TRACED_END
}

void TarnelFunctionality_Win64::MeasureRequest(std::uint8_t* destination, int length, int timeoutSeconds)
{
    VANDREL_TRACED_BEGIN
    if (length < 0)
        VANDREL_THROW(LengthException, "negative length");
    // Holding the mutex across request and read keeps another command from taking this reply.
    const ScopedLock command(*instrumentMutex);
    VendorOutRequest(0xC0, {});
    // Seconds are widened before multiplying, so a large value does not overflow int; the read
    // then gets 5000 ms more.
    ReadData(destination, length, std::int64_t{timeoutSeconds} * 1000);
    VANDREL_TRACED_END
}

void TarnelFunctionality_Win64::SetMeasureParameters(const std::uint8_t* first, const std::uint8_t* second,
                                                     const std::uint8_t* third, std::uint8_t fourth)
{
    VANDREL_TRACED_BEGIN
    VendorOutRequest(0xC1, {first[0], first[1], second[0], second[1], third[0], third[1], fourth, 0});
    VANDREL_TRACED_END
}

void TarnelFunctionality_Win64::GetMeasureParameters(std::uint8_t* first, std::uint8_t* second,
                                                     std::uint8_t* third, std::uint8_t* fourth,
                                                     std::uint8_t* fifth)
{
    VANDREL_TRACED_BEGIN
    std::vector<std::uint8_t> data(8, 0);
    VendorInRequest(0xC2, data);
    // The eight reply bytes go out as three pairs followed by two single bytes.
    first[0] = data[0];
    first[1] = data[1];
    second[0] = data[2];
    second[1] = data[3];
    third[0] = data[4];
    third[1] = data[5];
    *fourth = data[6];
    *fifth = data[7];
    VANDREL_TRACED_END
}

void TarnelFunctionality_Win64::SetMeasureMode(int mode)
{
    VANDREL_TRACED_BEGIN
    VendorOutRequest(0xCF, {static_cast<std::uint8_t>(mode & 0xFF)});
    VANDREL_TRACED_END
}

void TarnelFunctionality_Win64::GetMeasureMode(std::uint8_t* first, std::uint8_t* second, std::uint8_t* third,
                                               std::uint8_t* fourth, std::uint8_t* fifth, std::uint8_t* sixth)
{
    VANDREL_TRACED_BEGIN
    std::vector<std::uint8_t> data(6, 0);
    VendorInRequest(0xD1, data);
    *first = data[0];
    *second = data[1];
    *third = data[2];
    *fourth = data[3];
    *fifth = data[4];
    *sixth = data[5];
    VANDREL_TRACED_END
}

void TarnelFunctionality_Win64::WriteEEPROM(const std::uint8_t* address, const std::uint8_t* length,
                                            const std::uint8_t* source, int count)
{
    VANDREL_TRACED_BEGIN
    WriteWithMarkers(0xC3, address, length, source, count);
    VANDREL_TRACED_END
}

void TarnelFunctionality_Win64::ReadEEPROM(const std::uint8_t* address, const std::uint8_t* length,
                                           std::uint8_t* destination, int count)
{
    VANDREL_TRACED_BEGIN
    if (!CheckDataLength(count))
        return;
    const ScopedLock command(*instrumentMutex);
    VendorOutRequest(0xC4, {address[0], address[1], address[2], address[3], length[0], length[1], 0, 0});
    // The time-out passed is count ms, so 512 bytes get 512 + 5000 ms.
    ReadData(destination, count, count);
    VANDREL_TRACED_END
}

void TarnelFunctionality_Win64::WriteCPLD(const std::uint8_t* first, const std::uint8_t* second,
                                          const std::uint8_t* third)
{
    VANDREL_TRACED_BEGIN
    VendorOutRequest(0xC7, {first[0], first[1], second[0], second[1], third[0], third[1]});
    VANDREL_TRACED_END
}

void TarnelFunctionality_Win64::ReadCPLD(std::uint8_t* value)
{
    VANDREL_TRACED_BEGIN
    std::vector<std::uint8_t> data(2, 0);
    VendorInRequest(0xC8, data);
    // The two reply bytes are copied in order.
    value[0] = data[0];
    value[1] = data[1];
    VANDREL_TRACED_END
}

void TarnelFunctionality_Win64::DownloadRAMFirmware(std::uint16_t loadAddress, const std::uint8_t* source,
                                                    int count)
{
    VANDREL_TRACED_BEGIN
    if (!CheckDataLength(count))
        return;
    // The bytes travel as the request's own data stage, and loadAddress goes in the setup's value
    // field.
    VendorOutRequest(0xA0, std::vector<std::uint8_t>(source, source + count), loadAddress);
    VANDREL_TRACED_END
}

void TarnelFunctionality_Win64::DownloadEEPROMFirmware(const std::uint8_t* address,
                                                       const std::uint8_t* length, const std::uint8_t* source,
                                                       int count)
{
    VANDREL_TRACED_BEGIN
    WriteWithMarkers(0xCB, address, length, source, count);
    VANDREL_TRACED_END
}

void TarnelFunctionality_Win64::GetMISC(std::uint8_t* first, std::uint8_t* second, std::uint8_t* third,
                                        std::uint8_t* fourth, std::uint8_t* fifth)
{
    VANDREL_TRACED_BEGIN
    std::vector<std::uint8_t> data(8, 0);
    VendorInRequest(0xC9, data);
    // The three pairs come first in the reply; first and third take its last two bytes.
    second[0] = data[0];
    second[1] = data[1];
    fourth[0] = data[2];
    fourth[1] = data[3];
    fifth[0] = data[4];
    fifth[1] = data[5];
    *first = data[6];
    *third = data[7];
    VANDREL_TRACED_END
}

void TarnelFunctionality_Win64::Reset(const std::uint8_t* value)
{
    VANDREL_TRACED_BEGIN
    VendorOutRequest(0xCA, {value[1]});
    VANDREL_TRACED_END
}

} // namespace Vandrel::DeviceDriver::k7::LowLevel
