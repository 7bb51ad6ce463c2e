// The USBIO back end on the bench: opening and closing, the time-outs it gives the kit, scans, length
// checks, and every kind of transfer fault with its exception text.

#include "win64_bench.h"

#include "DeviceDriver/k7/LowLevel/Win64/TarnelFunctionality_Win64.h"
#include "Utilities/Exceptions/Exceptions.h"

#include <bench/sdk.h>
#include <vistra/win32_testing.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <limits>
#include <memory>
#include <string>

using Vandrel::DeviceDriver::k7::LowLevel::TarnelFunctionality_Win64;
using Vandrel::Utilities::Exceptions::LengthException;
using vistra::bench::UsbFault;
namespace usb = vistra::bench::usb;

namespace
{

// The kit's status texts for the three fault kinds the kit itself reports: a stall, silence
// (time-out) and an unplugged device, as the StepFaults table pairs them.
const std::string stallText = "Error code 0xE0000004: The endpoint returned a STALL handshake.";
const std::string timeoutText = "Error code 0xE000100C: The request has been timed out.";
const std::string goneText = "Error code 0xE000100F: The device has been removed.";

// Builds the message thrown for a failed kit call: the call's label in quotes, then the kit's
// text, e.g. KitError("ReadSync", timeoutText) gives Error in UsbIo function: "ReadSync" Error:
// followed by the time-out text.
std::string KitError(const std::string& label, const std::string& text)
{
    return "Error in UsbIo function: \"" + label + "\" Error: " + text;
}

// The text of the IOException that action throws; empty when it throws none.
std::string IOExceptionText(const std::function<void()>& action)
{
    // Only IOException is caught, so any other exception type escapes and fails the test; an empty
    // result proves a throw only when the expected text is non-empty.
    try
    {
        action();
    }
    catch (const IOException& exception)
    {
        return exception.what();
    }
    return "";
}

// Transfers other than interrupt reads since the last clearTransfers.
std::size_t WireTransfers()
{
    std::size_t count = 0;
    // The interrupt-in endpoint is skipped because the listener's interrupt read runs on its own,
    // so the count covers only what the back end's commands put on the wire.
    for (const usb::TransferRecord& record : usb::transfers(0))
        if (record.endpoint != usb::interruptInEndpoint)
            ++count;
    return count;
}

// The bench comes from Win64Bench: SetUp configures one faultless instrument and TearDown resets
// it, so tests that need faults call Configure again before opening.
class UsbIoBackEnd : public vistra::testing::Win64Bench
{
protected:
    std::unique_ptr<TarnelFunctionality_Win64> Open(int index = 0)
    {
        // The transfer log is cleared after the constructor returns, so the opening's own traffic
        // never shows in usb::transfers or WireTransfers.
        auto backEnd = std::make_unique<TarnelFunctionality_Win64>(nullptr, index);
        usb::clearTransfers(0);
        return backEnd;
    }

    const std::uint8_t address[4] = {0, 0, 0x10, 0};
};

TEST_F(UsbIoBackEnd, OpensConfiguredWithThreePipesAndClosesEverything)
{
    {
        const auto backEnd = Open();
        // Four open devices while the back end lives; the inner scope makes its destructor run
        // before ExpectNothingOpen checks that the count fell back to zero.
        EXPECT_EQ(usb::state(0)->openDevices, 4u);
    }
    ExpectNothingOpen();
    EXPECT_NO_THROW(Open());
}

TEST_F(UsbIoBackEnd, OpenFailuresLeaveNothingOpen)
{
    // With two instruments, indices 0 and 1 exist, so both 2 and -1 are out of range and give the
    // same text while 1 opens.
    Configure({}, 2);
    // Each lambda builds and discards a temporary; the constructor itself throws, so no object has
    // to survive.
    EXPECT_EQ(IOExceptionText([] { TarnelFunctionality_Win64(nullptr, 2); }), "No such device connected");
    EXPECT_EQ(IOExceptionText([] { TarnelFunctionality_Win64(nullptr, -1); }), "No such device connected");
    EXPECT_NO_THROW(TarnelFunctionality_Win64(nullptr, 1));

    // While the SDK holds the instrument the kit cannot open it, so it is not listed.
    Configure();
    // The SDK's check takes hold of instrument 0, which is what hides it from the back end's
    // listing here.
    vistra::bench::sdk::checkDeviceConnected();
    EXPECT_EQ(IOExceptionText([] { TarnelFunctionality_Win64(nullptr, 0); }), "No such device connected");
    vistra::bench::sdk::setOption("Reset", "All");

    // Listed (first open), but refused when the back end opens it (second open).
    UsbFault refused = vistra::testing::UsbFault(UsbFault::Kind::Unopenable, {});
    refused.from = 2;
    // once makes only the second open fail; later opens succeed again, which is why the final
    // Open() works.
    refused.once = true;
    Configure({refused});
    // A refusal after listing gives a different text from an index that is not listed, so the two
    // failure paths can be told apart.
    EXPECT_EQ(IOExceptionText([] { TarnelFunctionality_Win64(nullptr, 0); }), "requested device not found");
    ExpectNothingOpen();
    EXPECT_NO_THROW(Open());
}

TEST_F(UsbIoBackEnd, AKitFailureNamesTheOperationAndTheKitsText)
{
    // No endpoint and request code 0xC1 from the first on, with once unset: every such control
    // request stalls.
    Configure({vistra::testing::UsbFault(UsbFault::Kind::Stall, {}, 0xC1)});
    const auto backEnd = Open();
    const std::uint8_t value[2] = {0x01, 0x26};
    try
    {
        backEnd->SetMeasureParameters(value, value, value, 6);
        FAIL() << "no exception";
    }
    catch (const IOException& exception)
    {
        EXPECT_EQ(std::string(exception.what()), KitError("ClassOrVendorOutRequest", stallText));
        // Entry 0 must be the back end's helper in its source file and the last entry the public
        // method; three or more entries leave at least one frame between them.
        ASSERT_GE(exception.GetTrace().size(), 3u);
        // rfind(prefix, 0) is 0 only when the line starts with prefix, so this checks the start
        // and leaves the line number after the colon free.
        EXPECT_EQ(exception.GetTrace()[0].rfind(
                      "::`anonymous-namespace'::ThrowIfUsbIoError(): "
                      "/src/DeviceDriver/k7/LowLevel/Win64/TarnelFunctionality_Win64.cpp:",
                      0),
                  0u)
            << exception.GetTrace()[0];
        EXPECT_NE(exception.GetTrace().back().find("TarnelFunctionality_Win64::SetMeasureParameters"),
                  std::string::npos);
    }
}

// A fault at one step of a command: the exception text, nothing left open, and a second open works.
struct StepFault
{
    // Used as the gtest parameter name, so it must be a unique valid identifier.
    const char* name;
    UsbFault fault;
    std::function<void(TarnelFunctionality_Win64&)> command;
    std::string text;
};

void MeasureDark(TarnelFunctionality_Win64& backEnd)
{
    std::vector<std::uint8_t> dark(256);
    // 256 bytes into a buffer of exactly that size.
    backEnd.MeasureRequest(dark.data(), 256, 1);
}

void ReadImageHalf(TarnelFunctionality_Win64& backEnd)
{
    const std::uint8_t address[4] = {0, 0, 0x10, 0};
    // Read high byte first, {0x10, 0} is 0x1000 = 4096, matching the buffer; WriteChunk's {0, 44}
    // likewise matches its 44 bytes.
    const std::uint8_t length[2] = {0x10, 0};
    std::vector<std::uint8_t> image(4096);
    backEnd.ReadEEPROM(address, length, image.data(), 4096);
}

void WriteChunk(TarnelFunctionality_Win64& backEnd)
{
    const std::uint8_t address[4] = {0, 0, 0, 0x64};
    const std::uint8_t length[2] = {0, 44};
    const std::vector<std::uint8_t> bytes(44, 0x5A);
    backEnd.WriteEEPROM(address, length, bytes.data(), 44);
}

void ReadMisc(TarnelFunctionality_Win64& backEnd)
{
    std::uint8_t first = 0, third = 0, second[2], fourth[2], fifth[2];
    backEnd.GetMISC(&first, second, &third, fourth, fifth);
}

// A fault on endpoint 0x03, the one WriteChunk's faults are reported under as WriteSync, hitting
// only the from-th transfer; bytes, when set, is how many bytes a Short fault lets through, so 0
// delivers none.
UsbFault Marker(UsbFault::Kind kind, unsigned from, std::optional<std::size_t> bytes = {})
{
    UsbFault fault;
    fault.kind = kind;
    fault.endpoint = 0x03;
    fault.from = from;
    fault.once = true;
    fault.bytes = bytes;
    return fault;
}

class StepFaults : public UsbIoBackEnd, public ::testing::WithParamInterface<StepFault>
{
};

TEST_P(StepFaults, ThrowTheirTextAndLeaveNothingOpen)
{
    // Only this case's fault is configured, replacing the faultless bench from SetUp.
    Configure({GetParam().fault});
    {
        const auto backEnd = Open();
        // The command runs inside IOExceptionText, so an IOException is compared by its text and
        // any other exception fails the case.
        EXPECT_EQ(IOExceptionText([&] { GetParam().command(*backEnd); }), GetParam().text);
    }
    ExpectNothingOpen();
    // Puts instrument 0 back after the Unplug cases; the other cases make the same call.
    usb::plugIn(0);
    EXPECT_NO_THROW(Open());
}

// The write cases name their targets by position: the data at the first write, markers at the
// second and third, so from picks the step.
INSTANTIATE_TEST_SUITE_P(
    EveryStep, StepFaults,
    ::testing::Values(StepFault{"RequestStalls", vistra::testing::UsbFault(UsbFault::Kind::Stall, {}, 0xC0),
                                MeasureDark, KitError("ClassOrVendorOutRequest", stallText)},
                      StepFault{"RequestSilent", vistra::testing::UsbFault(UsbFault::Kind::Silence, {}, 0xC9),
                                ReadMisc, KitError("ClassOrVendorInRequest", timeoutText)},
                      StepFault{"ReadSilent", vistra::testing::UsbFault(UsbFault::Kind::Silence, 0x82),
                                MeasureDark, KitError("ReadSync", timeoutText)},
                      StepFault{"ReadShort", vistra::testing::UsbFault(UsbFault::Kind::Short, 0x82),
                                MeasureDark, "read data failed (Not enough data)"},
                      StepFault{"EEPROMReadShort", vistra::testing::UsbFault(UsbFault::Kind::Short, 0x82),
                                ReadImageHalf, "read data failed (Not enough data)"},
                      StepFault{"ReadStalls", vistra::testing::UsbFault(UsbFault::Kind::Stall, 0x82),
                                ReadImageHalf, KitError("ReadSync", stallText)},
                      StepFault{"UnplugMidRead", vistra::testing::UsbFault(UsbFault::Kind::Unplug, 0x82),
                                MeasureDark, KitError("ReadSync", goneText)},
                      StepFault{"ChunkShort", Marker(UsbFault::Kind::Short, 1), WriteChunk,
                                "write data failed (Not enough data)"},
                      StepFault{"MarkerShort", Marker(UsbFault::Kind::Short, 3, 0), WriteChunk,
                                "write data failed (Not enough data)"},
                      StepFault{"MarkerStalls", Marker(UsbFault::Kind::Stall, 2), WriteChunk,
                                KitError("WriteSync", stallText)},
                      StepFault{"WriteSilent", vistra::testing::UsbFault(UsbFault::Kind::Silence, 0x03),
                                WriteChunk, KitError("WriteSync", timeoutText)},
                      StepFault{"UnplugMidWrite", vistra::testing::UsbFault(UsbFault::Kind::Unplug, 0x03),
                                WriteChunk, KitError("WriteSync", goneText)}),
    [](const ::testing::TestParamInfo<StepFault>& step) { return step.param.name; });

TEST_F(UsbIoBackEnd, BulkReadsWaitTheirTimeOutPlusTheMargin)
{
    // Every read on 0x82 stays silent, so both commands below time out.
    Configure({vistra::testing::UsbFault(UsbFault::Kind::Silence, 0x82)});
    const auto backEnd = Open();
    // Lower bounds only: a wait never ends early.
    const auto scaled = [](int milliseconds)
    { return std::chrono::milliseconds(static_cast<int>(milliseconds * DefaultTimeScale)); };
    auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(MeasureDark(*backEnd), IOException);
    EXPECT_GE(std::chrono::steady_clock::now() - start, scaled(6000));
    start = std::chrono::steady_clock::now();
    EXPECT_THROW(ReadImageHalf(*backEnd), IOException);
    // The 4096-byte read waits longer than the 256-byte one, so the wait depends on the command.
    EXPECT_GE(std::chrono::steady_clock::now() - start, scaled(9096));
}

class UsbIoScan : public UsbIoBackEnd
{
protected:
    // The bench streams 25 records of 100 bytes after 0xC0 in measurement mode 1.
    std::unique_ptr<TarnelFunctionality_Win64> OpenForScan()
    {
        auto backEnd = Open();
        // SetMeasureMode sends traffic after Open cleared the log, and clearBeeps empties the beep
        // record, so a test sees only the scan's beeps.
        backEnd->SetMeasureMode(1);
        vistra::win32::testing::clearBeeps();
        return backEnd;
    }

    // Calls GetScanData up to ten times with room for size bytes, recording each length it reports
    // and appending that many bytes; it stops at the first 0, so the list ends in 0 unless ten
    // non-empty pieces come.
    static std::vector<int> Pieces(TarnelFunctionality_Win64& backEnd, int size,
                                   std::vector<std::uint8_t>& bytes)
    {
        std::vector<int> pieces;
        // std::max guards against a negative size, which would otherwise become a huge size_t.
        std::vector<std::uint8_t> piece(static_cast<std::size_t>(std::max(size, 0)));
        for (int round = 0; round < 10; ++round)
        {
            // length goes in as the room offered and comes back as the bytes delivered, so it is
            // reset each round.
            int length = size;
            backEnd.GetScanData(piece.data(), &length);
            pieces.push_back(length);
            // A negative reported length adds nothing instead of an invalid range.
            bytes.insert(bytes.end(), piece.begin(), piece.begin() + std::max(length, 0));
            if (length == 0)
                break;
        }
        return pieces;
    }
};

TEST_F(UsbIoScan, HandsOutTheScanInPiecesOfTheCallersSize)
{
    const auto backEnd = OpenForScan();
    backEnd->StartScan(100, 5, 2500);
    std::vector<std::uint8_t> bytes;
    // A negative room with an empty buffer must give 0 and write nothing; bytes.data() of an empty
    // vector may be null.
    int nothing = -5;
    backEnd->GetScanData(bytes.data(), &nothing);
    EXPECT_EQ(nothing, 0);
    // 2500 bytes in 1000-byte pieces: 1000, 1000, the remaining 500, then 0 for the end.
    EXPECT_EQ(Pieces(*backEnd, 1000, bytes), (std::vector<int>{1000, 1000, 500, 0}));
    EXPECT_EQ(bytes.size(), 2500u);

    const auto beeps = vistra::win32::testing::beeps();
    // Exactly one beep, at 2140 Hz for 75 ms.
    ASSERT_EQ(beeps.size(), 1u);
    EXPECT_EQ(beeps[0].frequency, 2140u);
    EXPECT_EQ(beeps[0].duration, 75u);
    std::vector<std::uint8_t> after;
    // Once the end is reached, further calls keep reporting 0.
    EXPECT_EQ(Pieces(*backEnd, 10, after), std::vector<int>{0});
}

TEST_F(UsbIoScan, ReceivesWhatArrivesUpToTheSizeAskedAndWaitsAtLeastASecond)
{
    // The strip arrives 2 s of the instrument's time after the start command: well after the beep's
    // 370 ms pause, and within the wait of a scan whose size gives 0 s (10 bytes) but waits 1 s.
    auto config = vistra::testing::usbBench(true, 1, DefaultTimeScale);
    // The config is built here rather than through Configure so that instrument 0's scan delay can
    // be set.
    config.instruments[0].usb.scan.delay = 2000;
    vistra::bench::configure(config);
    const auto backEnd = OpenForScan();
    std::vector<std::uint8_t> bytes;
    backEnd->StartScan(0, 0, 0); // up to 1,280,000 bytes; the stream has 2500
    // One 4000-byte piece holds the whole 2500-byte stream.
    EXPECT_EQ(Pieces(*backEnd, 4000, bytes), (std::vector<int>{2500, 0}));
    backEnd->StartScan(0, 0, 10);
    // A total of 10 ends the scan after 10 bytes although the stream has more.
    EXPECT_EQ(Pieces(*backEnd, 4000, bytes), (std::vector<int>{10, 0}));
}

TEST_F(UsbIoScan, ATotalAboveTheLargestScanIsRefusedBeforeAnythingIsAllocatedOrSent)
{
    const auto backEnd = OpenForScan();
    // Cleared again because SetMeasureMode in OpenForScan sent traffic after Open's clear.
    usb::clearTransfers(0);
    const auto start = std::chrono::steady_clock::now();
    // 1280001 is one above the largest total; INT_MAX would need about 2 GiB.
    for (const int total : {1280001, std::numeric_limits<int>::max()})
        EXPECT_THROW(backEnd->StartScan(100, 1, total), LengthException) << total;
    // Allocating and clearing 2 GiB alone takes far longer.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
    // A refused total puts nothing on the wire.
    EXPECT_EQ(WireTransfers(), 0u);
    // Exactly the largest total is accepted; the stream still delivers only its 2500 bytes.
    backEnd->StartScan(100, 1, 1280000);
    std::vector<std::uint8_t> bytes;
    EXPECT_EQ(Pieces(*backEnd, 4000, bytes), (std::vector<int>{2500, 0})) << "the largest scan is taken";
}

TEST_F(UsbIoScan, AFailedScanIsCancelledAndLeavesNoData)
{
    Configure({vistra::testing::UsbFault(UsbFault::Kind::Silence, 0x82)});
    {
        const auto backEnd = OpenForScan();
        EXPECT_EQ(IOExceptionText([&] { backEnd->StartScan(0, 0, 100); }),
                  KitError("WaitForCompletion", timeoutText));
        std::vector<std::uint8_t> bytes;
        // The cancelled scan delivers nothing: the first call already reports 0.
        EXPECT_EQ(Pieces(*backEnd, 10, bytes), std::vector<int>{0});
        // Only the listener's interrupt read is still under way.
        EXPECT_EQ(usb::state(0)->pendingTransfers, 1u);
    }
    ExpectNothingOpen();
}

} // namespace
