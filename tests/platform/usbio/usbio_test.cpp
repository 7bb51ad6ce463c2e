// The USBIO class library over the bench: device lists, opens, configuration, control requests, pipe
// transfers, cancel and abort, and the statuses and texts of each failure.

#include <usbio/UsbIo.h>

#include <bench/bench.h>
#include <bench/sdk.h>
#include <bench/usb.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace usb = vistra::bench::usb;
using vistra::bench::UsbFault;

namespace
{

// Device interface class that every successful open and bind in these tests passes, and the class
// the fixture's device list is made for.
const GUID usbioClass = {0x989D6515, 0xE122, 0x4442, {0xA3, 0x57, 0x75, 0x14, 0x57, 0xF1, 0x02, 0xA5}};
// A second class: a list made for it yields no USBIO instance, and pairing its list with
// usbioClass is refused, so a list and the class passed to Open must match.
const GUID driverClass = {0x00873FDF, 0x61A8, 0x11D1, {0xAA, 0x5E, 0x00, 0xC0, 0x4F, 0xB1, 0x72, 0x8B}};

// Formats status into a zeroed buffer of size bytes and copies the result out. The buffer size
// bounds the text, terminator included.
std::string ErrorText(DWORD status, DWORD size = 1024)
{
    std::vector<char> text(size);
    return CUsbIo::ErrorText(text.data(), size, status);
}

// Builds a vendor request addressed to the device with the given request code and wValue; the
// index and the other fields stay zero from value-initialisation. The struct has no direction: it
// comes from calling the In or the Out request method.
USBIO_CLASS_OR_VENDOR_REQUEST VendorRequest(UCHAR code, USHORT value = 0)
{
    USBIO_CLASS_OR_VENDOR_REQUEST request{};
    request.Type = RequestTypeVendor;
    request.Recipient = RecipientDevice;
    request.Request = code;
    request.Value = value;
    return request;
}

// Builds a one-interface configuration that selects interfaceIndex; the Pro instrument accepts
// index 0 and refuses 1 as an invalid parameter.
USBIO_SET_CONFIGURATION Configuration(USHORT interfaceIndex = 0)
{
    USBIO_SET_CONFIGURATION configuration{};
    configuration.NbOfInterfaces = 1;
    configuration.InterfaceList[0].InterfaceIndex = interfaceIndex;
    return configuration;
}

// A bench of Pro instruments with short time-outs, and a device list of the USBIO class over it.
class UsbIoTest : public ::testing::Test
{
protected:
    // Replaces the bench and the device list. TearDown destroys only the list held at the end, so
    // a test that calls this again must destroy the old list first.
    void Configure(std::size_t instruments = 1, std::vector<UsbFault> faults = {})
    {
        vistra::bench::BenchConfig config;
        config.windows.timeScale = 0.02;
        config.instruments.assign(
            instruments, vistra::bench::InstrumentConfig::forKind(vistra::bench::InstrumentKind::Pro));
        config.usbFaults = std::move(faults);
        vistra::bench::configure(config);
        // The list is made after configure so it holds the instruments just configured; a null
        // list fails the test at once.
        list = CUsbIo::CreateDeviceList(&usbioClass);
        ASSERT_NE(list, nullptr);
    }
    void SetUp() override { Configure(); }
    void TearDown() override
    {
        CUsbIo::DestroyDeviceList(list);
        vistra::bench::reset();
    }

    // Opens and configures device 0 and binds pipe to endpoint.
    void Bind(CUsbIo& device, CUsbIoPipe& pipe, UCHAR endpoint)
    {
        ASSERT_EQ(device.Open(0, list, &usbioClass), USBIO_ERR_SUCCESS);
        const USBIO_SET_CONFIGURATION configuration = Configuration();
        // Configuration must come before Bind: an unconfigured device refuses binding with
        // USBIO_ERR_NOT_CONFIGURED.
        ASSERT_EQ(device.SetConfiguration(&configuration), USBIO_ERR_SUCCESS);
        ASSERT_EQ(pipe.Bind(0, endpoint, list, &usbioClass), USBIO_ERR_SUCCESS);
    }

    // Transfers still outstanding on instrument 0; tests check it is back to 0 after time-outs,
    // cancels and unplugs.
    static std::size_t Pending() { return usb::state(0)->pendingTransfers; }
    // Open handles on instrument 0: a configured device with one bound pipe counts 2, one for the
    // CUsbIo and one for the CUsbIoPipe.
    static std::size_t Opens() { return usb::state(0)->openDevices; }

    HDEVINFO list = nullptr;
};

TEST(UsbIoErrorText, NamesTheStatusAndTheKitsMessage)
{
    EXPECT_EQ(ErrorText(USBIO_ERR_TIMEOUT), "Error code 0xE000100C: The request has been timed out.");
    EXPECT_EQ(ErrorText(USBIO_ERR_STALL_PID),
              "Error code 0xE0000004: The endpoint returned a STALL handshake.");
    EXPECT_EQ(ErrorText(USBIO_ERR_DEVICE_GONE), "Error code 0xE000100F: The device has been removed.");
    // A Windows error code gets only the generic system-error text after its hex value, unlike the
    // kit's own statuses above.
    EXPECT_EQ(ErrorText(ERROR_DEVICE_NOT_CONNECTED), "Error code 0x0000048F: Windows system error code.");
    // A 12-byte buffer keeps 11 characters and the terminator, so the text is cut right after
    // "Error code ".
    EXPECT_EQ(ErrorText(USBIO_ERR_TIMEOUT, 12), "Error code ");
}

TEST_F(UsbIoTest, ListsTheInstrumentsOfItsClassByNumber)
{
    // The fixture's first list is destroyed here, before Configure replaces it, since TearDown
    // would destroy only the new one.
    CUsbIo::DestroyDeviceList(list);
    Configure(2);
    CUsbIo device;
    for (int number = 0; number < 2; ++number)
    {
        // The same object reopens on number 1 without a Close in between; its path then names
        // bench device 1, so numbers index the list in bench order.
        ASSERT_EQ(device.Open(number, list, &usbioClass), USBIO_ERR_SUCCESS);
        EXPECT_EQ(device.GetDevicePathName(), usb::devices()[static_cast<std::size_t>(number)].usbioPath);
    }
    // Number 2 is one past a two-device list; the failed open leaves the object closed with an
    // empty path, although it was open on device 1 before.
    EXPECT_EQ(device.Open(2, list, &usbioClass), USBIO_ERR_NO_SUCH_DEVICE_INSTANCE);
    EXPECT_FALSE(device.IsOpen());
    EXPECT_STREQ(device.GetDevicePathName(), "");

    HDEVINFO otherClass = CUsbIo::CreateDeviceList(&driverClass);
    EXPECT_EQ(device.Open(0, otherClass, &driverClass), USBIO_ERR_NO_SUCH_DEVICE_INSTANCE);
    // The driver-class list holds no USBIO instance, and using it with usbioClass is a parameter
    // error; after it is destroyed even the matching class is refused.
    EXPECT_EQ(device.Open(0, otherClass, &usbioClass), USBIO_ERR_INVALID_PARAMETER);
    CUsbIo::DestroyDeviceList(otherClass);
    EXPECT_EQ(device.Open(0, otherClass, &driverClass), USBIO_ERR_INVALID_PARAMETER);
    // A null class builds no list.
    EXPECT_EQ(CUsbIo::CreateDeviceList(nullptr), nullptr);
}

TEST_F(UsbIoTest, OpenFailsWhileTheSdkHoldsTheInstrumentAndWhenItIsGoneOrRefuses)
{
    CUsbIo device;
    vistra::bench::sdk::checkDeviceConnected();
    // While the SDK has checked the instrument connected, the open is refused as busy; after the
    // SDK's Reset option is set to All it succeeds.
    EXPECT_EQ(device.Open(0, list, &usbioClass), USBIO_ERR_DEVICE_BUSY);
    vistra::bench::sdk::setOption("Reset", "All");
    EXPECT_EQ(device.Open(0, list, &usbioClass), USBIO_ERR_SUCCESS);
    device.Close();

    usb::unplug(0);
    // The unplugged instrument still has its number in the old list, so the open fails with
    // DEVICE_GONE rather than NO_SUCH_DEVICE_INSTANCE.
    EXPECT_EQ(device.Open(0, list, &usbioClass), USBIO_ERR_DEVICE_GONE);

    CUsbIo::DestroyDeviceList(list);
    UsbFault unopenable;
    unopenable.kind = UsbFault::Kind::Unopenable;
    // With once set the fault strikes only the first open; the second open of the same list
    // succeeds.
    unopenable.once = true;
    Configure(1, {unopenable});
    EXPECT_EQ(device.Open(0, list, &usbioClass), USBIO_ERR_OPEN_FAILED);
    EXPECT_EQ(device.Open(0, list, &usbioClass), USBIO_ERR_SUCCESS);
}

TEST_F(UsbIoTest, PipesBindToTheEndpointsOfTheConfiguredDevice)
{
    CUsbIo device;
    CUsbIoPipe pipe;
    ASSERT_EQ(device.Open(0, list, &usbioClass), USBIO_ERR_SUCCESS);
    // Before SetConfiguration even the existing endpoint 0x82 is refused, and the failed bind
    // leaves the pipe closed.
    EXPECT_EQ(pipe.Bind(0, 0x82, list, &usbioClass), USBIO_ERR_NOT_CONFIGURED);
    EXPECT_FALSE(pipe.IsOpen());

    const USBIO_SET_CONFIGURATION wrongInterface = Configuration(1);
    EXPECT_EQ(device.SetConfiguration(&wrongInterface), USBIO_ERR_INVALID_PARAMETER);
    const USBIO_SET_CONFIGURATION configuration = Configuration();
    ASSERT_EQ(device.SetConfiguration(&configuration), USBIO_ERR_SUCCESS);
    // 0x85 is not among the configured interface's endpoints; 0x82 is.
    EXPECT_EQ(pipe.Bind(0, 0x85, list, &usbioClass), USBIO_ERR_NO_SUCH_ENDPOINT);
    EXPECT_EQ(pipe.Bind(0, 0x82, list, &usbioClass), USBIO_ERR_SUCCESS);
    // A bound pipe refuses a second endpoint until it is unbound.
    EXPECT_EQ(pipe.Bind(0, 0x84, list, &usbioClass), USBIO_ERR_ALREADY_BOUND);
    EXPECT_EQ(Opens(), 2u);

    pipe.Unbind();
    // Unconfiguring takes the endpoints away again, so binding fails as it did before
    // configuration.
    EXPECT_EQ(device.UnconfigureDevice(), USBIO_ERR_SUCCESS);
    EXPECT_EQ(pipe.Bind(0, 0x82, list, &usbioClass), USBIO_ERR_NOT_CONFIGURED);
    device.Close();
    // After Unbind and Close neither object holds a handle.
    EXPECT_EQ(Opens(), 0u);

    USBIO_DEVICE_PARAMETERS parameters{};
    DWORD count = 0;
    const USBIO_CLASS_OR_VENDOR_REQUEST request = VendorRequest(0xCA);
    // On the closed device and the unbound pipe each call tried here fails with DEVICE_NOT_OPEN.
    EXPECT_EQ(device.GetDeviceParameters(&parameters), USBIO_ERR_DEVICE_NOT_OPEN);
    EXPECT_EQ(device.ClassOrVendorOutRequest(nullptr, count, &request), USBIO_ERR_DEVICE_NOT_OPEN);
    EXPECT_EQ(pipe.ReadSync(&parameters, count = 1, 10), USBIO_ERR_DEVICE_NOT_OPEN);
    EXPECT_EQ(pipe.AbortPipe(), USBIO_ERR_DEVICE_NOT_OPEN);
}

TEST_F(UsbIoTest, ControlRequestsCarryTheirSetupPacketAndDataStage)
{
    CUsbIo device;
    ASSERT_EQ(device.Open(0, list, &usbioClass), USBIO_ERR_SUCCESS);
    // Clears the transfer record so indexes 0 to 2 below are exactly the three requests made here.
    usb::clearTransfers(0);

    const std::uint8_t reset = 0x1F;
    DWORD count = 1;
    USBIO_CLASS_OR_VENDOR_REQUEST request = VendorRequest(0xCA);
    // count is in and out: it sets the data stage length and returns the number of bytes moved.
    EXPECT_EQ(device.ClassOrVendorOutRequest(&reset, count, &request), USBIO_ERR_SUCCESS);
    EXPECT_EQ(count, 1u);
    std::uint8_t misc[8] = {};
    count = 8;
    request = VendorRequest(0xC9);
    EXPECT_EQ(device.ClassOrVendorInRequest(misc, count, &request), USBIO_ERR_SUCCESS);
    EXPECT_EQ(count, 8u);
    const std::uint8_t firmware[3] = {1, 2, 3};
    count = 3;
    request = VendorRequest(0xA0, 0x1234);
    EXPECT_EQ(device.ClassOrVendorOutRequest(firmware, count, &request), USBIO_ERR_SUCCESS);

    const std::vector<usb::TransferRecord> wire = usb::transfers(0);
    ASSERT_EQ(wire.size(), 3u);
    // requestType follows the USB setup-packet layout: vendor type 2 in bits 5-6 with device
    // recipient 0 gives 0x40 for an Out request, and the In direction bit 0x80 makes 0xC0.
    EXPECT_EQ(wire[0].setup.requestType, 0x40);
    EXPECT_EQ(wire[0].setup.request, 0xCA);
    // wLength is the count passed in, here 1.
    EXPECT_EQ(wire[0].setup.length, 1);
    EXPECT_EQ(wire[0].data, std::vector<std::uint8_t>{0x1F});
    EXPECT_EQ(wire[1].setup.requestType, 0xC0);
    EXPECT_EQ(wire[1].setup.request, 0xC9);
    // The In request's wire data is exactly what landed in misc, all 8 bytes.
    EXPECT_EQ(wire[1].data, std::vector<std::uint8_t>(misc, misc + 8));
    // The value given to VendorRequest reaches wValue unchanged.
    EXPECT_EQ(wire[2].setup.value, 0x1234);
    EXPECT_EQ(wire[2].data, (std::vector<std::uint8_t>{1, 2, 3}));
}

TEST_F(UsbIoTest, ControlRequestFailuresHaveTheirStatusAndLeaveNothingPending)
{
    UsbFault stall;
    stall.kind = UsbFault::Kind::Stall;
    stall.request = 0xC1;
    UsbFault silence;
    silence.kind = UsbFault::Kind::Silence;
    silence.request = 0xC9;
    CUsbIo::DestroyDeviceList(list);
    // Stall answers request 0xC1 with a STALL handshake and Silence leaves 0xC9 unanswered; both
    // faults match by request code.
    Configure(1, {stall, silence});

    CUsbIo device;
    ASSERT_EQ(device.Open(0, list, &usbioClass), USBIO_ERR_SUCCESS);
    // A request time-out of 0 leaves the bound to the kit's own limit.
    const USBIO_DEVICE_PARAMETERS noTimeout{0, 0};
    ASSERT_EQ(device.SetDeviceParameters(&noTimeout), USBIO_ERR_SUCCESS);
    std::uint8_t data[8] = {};
    DWORD count = 8;
    USBIO_CLASS_OR_VENDOR_REQUEST request = VendorRequest(0xC1);
    EXPECT_EQ(device.ClassOrVendorOutRequest(data, count, &request), USBIO_ERR_STALL_PID);
    count = 8;
    request = VendorRequest(0xC9);
    EXPECT_EQ(device.ClassOrVendorInRequest(data, count, &request), USBIO_ERR_TIMEOUT);
    // A timed-out In request reports 0 bytes moved and leaves no transfer pending.
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(Pending(), 0u);

    // 0x10000 is one past the largest 16-bit wLength, 0xFFFF, so the request is a parameter error.
    count = 0x10000;
    EXPECT_EQ(device.ClassOrVendorOutRequest(data, count, &request), USBIO_ERR_INVALID_PARAMETER);
    // After the unplug, requests on the still open device fail with DEVICE_GONE.
    usb::unplug(0);
    count = 8;
    EXPECT_EQ(device.ClassOrVendorInRequest(data, count, &request), USBIO_ERR_DEVICE_GONE);
}

TEST_F(UsbIoTest, SynchronousBulkTransfersMoveTheBytesAndReportShortOnes)
{
    CUsbIo device;
    CUsbIoPipe in;
    CUsbIoPipe out;
    Bind(device, in, 0x82);
    // The second pipe binds on the device already configured by Bind, without another
    // SetConfiguration.
    ASSERT_EQ(out.Bind(0, 0x03, list, &usbioClass), USBIO_ERR_SUCCESS);

    // Request 0xC4 queues 16 EEPROM bytes from address 0 on the bulk-in endpoint.
    std::uint8_t header[8] = {0, 0, 0, 0, 0, 16, 0, 0};
    DWORD count = 8;
    const USBIO_CLASS_OR_VENDOR_REQUEST request = VendorRequest(0xC4);
    ASSERT_EQ(device.ClassOrVendorOutRequest(header, count, &request), USBIO_ERR_SUCCESS);
    std::uint8_t bytes[32] = {};
    count = 10;
    EXPECT_EQ(in.ReadSync(bytes, count, 1000), USBIO_ERR_SUCCESS);
    EXPECT_EQ(count, 10u);
    count = 32;
    // The 16 queued bytes come in two reads: 10 asked and 10 given, then 32 asked and only the
    // remaining 6 given, which is still success with a short count.
    EXPECT_EQ(in.ReadSync(bytes + 10, count, 1000), USBIO_ERR_SUCCESS);
    EXPECT_EQ(count, 6u);
    const std::vector<std::uint8_t> eeprom = usb::eeprom(0);
    // Together the two reads hold the first 16 EEPROM bytes in order.
    EXPECT_EQ(std::vector<std::uint8_t>(bytes, bytes + 16),
              std::vector<std::uint8_t>(eeprom.begin(), eeprom.begin() + 16));

    // Nothing more waits: the read times out, is cancelled and leaves nothing pending.
    count = 4;
    EXPECT_EQ(in.ReadSync(bytes, count, 100), USBIO_ERR_TIMEOUT);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(Pending(), 0u);

    std::uint8_t marker = 0;
    count = 1;
    EXPECT_EQ(out.WriteSync(&marker, count, 1000), USBIO_ERR_SUCCESS);
    EXPECT_EQ(count, 1u);
    // The write is recorded on the wire against out's endpoint 0x03.
    EXPECT_EQ(usb::transfers(0).back().endpoint, 0x03);

    // A pipe moves data in its own direction only.
    count = 1;
    EXPECT_EQ(out.ReadSync(&marker, count, 100), USBIO_ERR_INVALID_PARAMETER);
    EXPECT_EQ(in.WriteSync(&marker, count = 1, 100), USBIO_ERR_INVALID_PARAMETER);
}

TEST_F(UsbIoTest, BulkFaultsGiveTheirStatuses)
{
    UsbFault stall;
    stall.kind = UsbFault::Kind::Stall;
    // This stall matches by endpoint, so writes on 0x03 stall.
    stall.endpoint = 0x03;
    UsbFault shortRead;
    shortRead.kind = UsbFault::Kind::Short;
    shortRead.endpoint = 0x82;
    // Short cuts reads on 0x82 to 3 bytes.
    shortRead.bytes = 3;
    CUsbIo::DestroyDeviceList(list);
    Configure(1, {stall, shortRead});
    CUsbIo device;
    CUsbIoPipe in;
    CUsbIoPipe out;
    Bind(device, in, 0x82);
    ASSERT_EQ(out.Bind(0, 0x03, list, &usbioClass), USBIO_ERR_SUCCESS);

    std::uint8_t bytes[16] = {};
    DWORD count = 16;
    EXPECT_EQ(out.WriteSync(bytes, count, 1000), USBIO_ERR_STALL_PID);
    std::uint8_t header[8] = {0, 0, 0, 0, 0, 16, 0, 0};
    count = 8;
    const USBIO_CLASS_OR_VENDOR_REQUEST request = VendorRequest(0xC4);
    ASSERT_EQ(device.ClassOrVendorOutRequest(header, count, &request), USBIO_ERR_SUCCESS);
    count = 16;
    EXPECT_EQ(in.ReadSync(bytes, count, 1000), USBIO_ERR_SUCCESS);
    // The short read is a success with 3 of the 16 queued bytes, not an error.
    EXPECT_EQ(count, 3u);
}

TEST_F(UsbIoTest, AbortEndsAnotherThreadsReadAndCancelOnlyTheCallersOwn)
{
    CUsbIo device;
    CUsbIoPipe interrupt;
    Bind(device, interrupt, 0x84);
    std::uint8_t data = 0;
    // CUsbIoBuf wraps the one-byte data with an event of its own, which WaitForCompletion waits
    // on.
    CUsbIoBuf transfer(&data, 1);
    ASSERT_NE(transfer.Event, nullptr);
    transfer.NumberOfBytesToTransfer = 1;
    // Read starts the transfer and returns at once; the interrupt endpoint has nothing before a
    // button press, so the 20 ms wait times out with the read still pending.
    ASSERT_TRUE(interrupt.Read(&transfer));
    EXPECT_EQ(interrupt.WaitForCompletion(&transfer, 20), USBIO_ERR_TIMEOUT);

    // CancelIo from another thread leaves this thread's read running, as the next time-out shows.
    std::thread([&] { EXPECT_TRUE(interrupt.CancelIo()); }).join();
    EXPECT_EQ(interrupt.WaitForCompletion(&transfer, 20), USBIO_ERR_TIMEOUT);
    // AbortPipe ends the pipe's transfers whichever thread started them; the read completes as
    // CANCELED with no bytes.
    std::thread([&] { EXPECT_EQ(interrupt.AbortPipe(), USBIO_ERR_SUCCESS); }).join();
    EXPECT_EQ(interrupt.WaitForCompletion(&transfer), USBIO_ERR_CANCELED);
    EXPECT_EQ(transfer.BytesTransferred, 0u);

    // The same buffer reads the next press; the caller's own cancel ends its read.
    ASSERT_TRUE(interrupt.Read(&transfer));
    usb::pressButton(0);
    // A button press gives the pending read one byte.
    EXPECT_EQ(interrupt.WaitForCompletion(&transfer), USBIO_ERR_SUCCESS);
    EXPECT_EQ(transfer.BytesTransferred, 1u);
    // The buffer's event stays signalled after WaitForCompletion returns, so a zero-time wait
    // still finds it set.
    EXPECT_EQ(WaitForSingleObject(transfer.Event, 0), WAIT_OBJECT_0);
    ASSERT_TRUE(interrupt.Read(&transfer));
    // A cancel on the thread that started the read does end it.
    EXPECT_TRUE(interrupt.CancelIo());
    EXPECT_EQ(interrupt.WaitForCompletion(&transfer), USBIO_ERR_CANCELED);
    EXPECT_EQ(Pending(), 0u);
}

TEST_F(UsbIoTest, UnplugEndsAPendingReadAndRefusesTheNextAtOnce)
{
    CUsbIo device;
    CUsbIoPipe interrupt;
    Bind(device, interrupt, 0x84);
    std::uint8_t data = 0;
    CUsbIoBuf transfer(&data, 1);
    transfer.NumberOfBytesToTransfer = 1;
    ASSERT_TRUE(interrupt.Read(&transfer));
    usb::unplug(0);
    EXPECT_EQ(interrupt.WaitForCompletion(&transfer), USBIO_ERR_DEVICE_GONE);

    // A read started after the unplug fails at once, and the buffer's Status holds the Windows
    // code rather than the kit's DEVICE_GONE.
    EXPECT_FALSE(interrupt.Read(&transfer));
    EXPECT_EQ(transfer.Status, static_cast<DWORD>(ERROR_DEVICE_NOT_CONNECTED));
    // For a read that never started, WaitForCompletion returns that stored Status without waiting.
    EXPECT_EQ(interrupt.WaitForCompletion(&transfer, 0), static_cast<DWORD>(ERROR_DEVICE_NOT_CONNECTED));
    DWORD count = 1;
    // ReadSync reports the same state with the kit status DEVICE_GONE.
    EXPECT_EQ(interrupt.ReadSync(&data, count, 100), USBIO_ERR_DEVICE_GONE);
}

} // namespace
