// The maker's USB driver as the Windows stand-in offers it: device paths and pipes, overlapped
// operations that complete by their event, results while under way, cancelling, and what an unplug or a
// closed handle does to pending operations.

#include "win32_test_support.h"

#include <bench/bench.h>
#include <bench/sdk.h>
#include <bench/usb.h>
#include <vistra/win32_testing.h>

#include <thread>

namespace
{

namespace usb = vistra::bench::usb;

// Device control code the driver takes as a vendor request; 0x220005 below is refused and 0x220009
// is only recorded.
constexpr DWORD vendorRequest = 0x22000D;

class DeviceIo : public ::testing::Test
{
protected:
    void SetUp() override
    {
        vistra::bench::BenchConfig config;
        config.windows.timeScale = 0.1;
        vistra::bench::configure(config);
        // driverPath names device 0 for the driver; its pipes are opened by appending a pipe
        // suffix to it.
        path = usb::devices().at(0).driverPath;
        // Auto-reset event, created clear, used by the overlapped operations of each test.
        event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    }
    void TearDown() override
    {
        CloseHandle(event);
        vistra::bench::reset();
    }

    HANDLE open(const std::string& name)
    {
        // FILE_FLAG_OVERLAPPED makes reads and device controls on the handle return
        // ERROR_IO_PENDING and finish through the OVERLAPPED event.
        return CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    }
    static std::size_t pending() { return usb::state(0)->pendingTransfers; }

    std::string path;
    HANDLE event = nullptr;
};

TEST_F(DeviceIo, NamesOpenTheDeviceAndItsThreePipes)
{
    // Suffixes match without regard to case: "\\pipe02" opens just as "\\PIPE01" and "\\PIPE03"
    // do.
    for (const std::string suffix : {"", "\\PIPE01", "\\pipe02", "\\PIPE03"})
    {
        const HANDLE handle = open(path + suffix);
        EXPECT_NE(handle, INVALID_HANDLE_VALUE) << suffix;
        CloseHandle(handle);
    }
    // Only pipes 01 to 03 exist; an unknown number, a partial suffix, an extended device name or a
    // plain file all give ERROR_FILE_NOT_FOUND.
    for (const std::string& name :
         {path + "\\PIPE04", path + "\\PIPE0", path + "x", std::string("C:\\file.txt")})
    {
        SetLastError(win32_test::sentinel);
        EXPECT_EQ(open(name), INVALID_HANDLE_VALUE) << name;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND)) << name;
    }
    // Every handle that opened was closed, so none stays open on the instrument.
    EXPECT_EQ(usb::state(0)->openDevices, 0u);
}

TEST_F(DeviceIo, OpenFailsWhileTheSdkHoldsTheInstrument)
{
    vistra::bench::sdk::checkDeviceConnected();
    SetLastError(win32_test::sentinel);
    EXPECT_EQ(open(path), INVALID_HANDLE_VALUE);
    // While the SDK holds the instrument the driver refuses the open with ERROR_ACCESS_DENIED, the
    // case USBIO reports as busy.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    vistra::bench::sdk::setOption("Reset", "All");
    const HANDLE handle = open(path);
    EXPECT_NE(handle, INVALID_HANDLE_VALUE);
    CloseHandle(handle);
}

TEST_F(DeviceIo, ReadIsUnderWayUntilDataArriveAndThenSignalsItsEvent)
{
    const HANDLE interrupt = open(path + "\\PIPE03");
    OVERLAPPED overlapped{};
    overlapped.hEvent = event;
    std::uint8_t buffer[8] = {};
    SetEvent(event);
    // The interrupt pipe has no data yet, so the read returns FALSE with ERROR_IO_PENDING.
    EXPECT_FALSE(ReadFile(interrupt, buffer, sizeof buffer, nullptr, &overlapped));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
    EXPECT_EQ(WaitForSingleObject(event, 0), static_cast<DWORD>(WAIT_TIMEOUT))
        << "the start resets the event";
    DWORD transferred = 99;
    // Asked without waiting, GetOverlappedResult reports ERROR_IO_INCOMPLETE while the read is
    // under way.
    EXPECT_FALSE(GetOverlappedResult(interrupt, &overlapped, &transferred, FALSE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_INCOMPLETE));

    ASSERT_TRUE(usb::pressButton(0));
    EXPECT_EQ(WaitForSingleObject(event, 5000), static_cast<DWORD>(WAIT_OBJECT_0));
    EXPECT_TRUE(GetOverlappedResult(interrupt, &overlapped, &transferred, FALSE));
    // A press delivers a single byte, 0x01.
    EXPECT_EQ(transferred, 1u);
    EXPECT_EQ(buffer[0], 0x01);
    CloseHandle(interrupt);
}

TEST_F(DeviceIo, VendorRequestCarriesTheBlockAsSetupPacket)
{
    const HANDLE control = open(path);
    OVERLAPPED overlapped{};
    overlapped.hEvent = event;
    // direction 1, type 2, recipient 0, request 0xC8, value 0x0102, index 0x0304 (little-endian)
    std::uint8_t block[10] = {1, 2, 0, 0, 0xC8, 0, 0x02, 0x01, 0x04, 0x03};
    std::uint8_t answer[2] = {0xAA, 0xAA};
    // The 2-byte answer buffer sets wLength, and In direction with vendor type gives requestType
    // 0xC0.
    EXPECT_FALSE(DeviceIoControl(control, vendorRequest, block, 10, answer, 2, nullptr, &overlapped));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
    DWORD transferred = 0;
    EXPECT_TRUE(GetOverlappedResult(control, &overlapped, &transferred, TRUE));
    const auto records = usb::transfers(0);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].setup.requestType, 0xC0);
    EXPECT_EQ(records[0].setup.request, 0xC8);
    EXPECT_EQ(records[0].setup.value, 0x0102);
    EXPECT_EQ(records[0].setup.index, 0x0304);
    EXPECT_EQ(records[0].setup.length, 2);
    // Only the transferred bytes of answer are compared with the data recorded on the wire.
    EXPECT_EQ(std::vector<std::uint8_t>(answer, answer + transferred), records[0].data);

    // A block shorter than 10 bytes is a parameter error; an unknown control code is
    // ERROR_INVALID_FUNCTION.
    EXPECT_FALSE(DeviceIoControl(control, vendorRequest, block, 9, answer, 2, nullptr, &overlapped));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(DeviceIoControl(control, 0x220005, block, 10, answer, 2, nullptr, &overlapped));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FUNCTION));
    CloseHandle(control);
}

TEST_F(DeviceIo, ClosingRequestsAreRecordedAndReachNoInstrument)
{
    // Clears the record so the single control made here is at index 0.
    vistra::win32::testing::clearDriverControls();
    const HANDLE control = open(path);
    OVERLAPPED overlapped{};
    overlapped.hEvent = event;
    std::uint8_t block[10] = {0, 0, 0, 0, 0x00, 0, 0x84, 0, 0, 0};
    std::uint8_t zeros[8] = {};
    // This code completes at once, returning TRUE with the event already set, and is only
    // recorded: no transfer reaches the instrument.
    EXPECT_TRUE(DeviceIoControl(control, 0x220009, block, 10, zeros, 8, nullptr, &overlapped));
    EXPECT_EQ(WaitForSingleObject(event, 0), static_cast<DWORD>(WAIT_OBJECT_0));
    const auto controls = vistra::win32::testing::driverControls();
    ASSERT_EQ(controls.size(), 1u);
    EXPECT_EQ(controls[0].path, path);
    EXPECT_EQ(controls[0].ioControlCode, 0x220009u);
    EXPECT_TRUE(usb::transfers(0).empty());
    CloseHandle(control);
}

TEST_F(DeviceIo, CancelReachesOnlyTheCallersOwnOperations)
{
    const HANDLE bulkIn = open(path + "\\PIPE01");
    OVERLAPPED overlapped{};
    overlapped.hEvent = event;
    std::uint8_t buffer[16];
    ASSERT_FALSE(ReadFile(bulkIn, buffer, sizeof buffer, nullptr, &overlapped));
    std::thread([&] { EXPECT_TRUE(CancelIo(bulkIn)); }).join();
    DWORD transferred = 0;
    EXPECT_FALSE(GetOverlappedResult(bulkIn, &overlapped, &transferred, FALSE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_INCOMPLETE)) << "another thread's cancel";
    // Only the starting thread's CancelIo ends the read, which then fails with
    // ERROR_OPERATION_ABORTED after a blocking wait.
    EXPECT_TRUE(CancelIo(bulkIn));
    EXPECT_FALSE(GetOverlappedResult(bulkIn, &overlapped, &transferred, TRUE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_OPERATION_ABORTED));
    EXPECT_EQ(pending(), 0u);
    CloseHandle(bulkIn);
}

TEST_F(DeviceIo, UnplugCompletesPendingReadsWithAnErrorAndRefusesNewOnesAtOnce)
{
    const HANDLE interrupt = open(path + "\\PIPE03");
    OVERLAPPED overlapped{};
    overlapped.hEvent = event;
    std::uint8_t buffer[8];
    ASSERT_FALSE(ReadFile(interrupt, buffer, sizeof buffer, nullptr, &overlapped));
    ASSERT_TRUE(usb::unplug(0));
    // The unplug completes the pending read, setting its event, with ERROR_DEVICE_NOT_CONNECTED as
    // the result.
    EXPECT_EQ(WaitForSingleObject(event, 5000), static_cast<DWORD>(WAIT_OBJECT_0));
    DWORD transferred = 0;
    EXPECT_FALSE(GetOverlappedResult(interrupt, &overlapped, &transferred, FALSE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DEVICE_NOT_CONNECTED));

    OVERLAPPED next{};
    next.hEvent = event;
    EXPECT_FALSE(ReadFile(interrupt, buffer, sizeof buffer, nullptr, &next));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DEVICE_NOT_CONNECTED));
    EXPECT_FALSE(GetOverlappedResult(interrupt, &next, &transferred, FALSE)) << "nothing was started";
    // A read refused at once leaves its OVERLAPPED without a result, so GetOverlappedResult
    // reports ERROR_INVALID_PARAMETER.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(pending(), 0u);
    CloseHandle(interrupt);
}

TEST_F(DeviceIo, ClosingTheHandleCancelsWhatIsPending)
{
    const HANDLE bulkIn = open(path + "\\PIPE01");
    OVERLAPPED overlapped{};
    overlapped.hEvent = event;
    std::uint8_t buffer[16];
    ASSERT_FALSE(ReadFile(bulkIn, buffer, sizeof buffer, nullptr, &overlapped));
    EXPECT_TRUE(CloseHandle(bulkIn));
    // Cancelling after CloseHandle may lag, so pending is polled up to 100 times at 10 ms, one
    // second in all, before the check.
    for (int poll = 0; poll < 100 && pending() > 0; ++poll)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(pending(), 0u);
    EXPECT_EQ(usb::state(0)->openDevices, 0u);
}

} // namespace
