// Every operation of the command facade, against what the instrument sees on the wire, byte for byte.
// The table runs on both back ends: the bench's wow64 picks USBIO (true) or the maker's driver (false).

#include "../usb_bench.h"

#include "DeviceDriver/k7/LowLevel/TarnelFunctionality.h"
#include "Utilities/Exceptions/Exceptions.h"

#include <vistra/win32_testing.h>

#include <gtest/gtest.h>

#include <numeric>

using Vandrel::DeviceDriver::k7::LowLevel::TarnelFunctionality;
using Vandrel::DeviceDriver::k7::LowLevel::TarnelFunctionalityByte;
using Vandrel::Utilities::Exceptions::LengthException;
using vistra::testing::wire;
namespace usb = vistra::bench::usb;

namespace
{

// Each open() expects exactly this one line from constructing the facade and then clears it, so
// every test compares its wire from its own first call.
const std::string resetOnOpen = "ctl 40 CA v0000 i0000 l1: 1F";

std::vector<std::uint8_t> counting(std::size_t size, std::uint8_t start = 0)
{
    std::vector<std::uint8_t> bytes(size);
    std::iota(bytes.begin(), bytes.end(), start);
    return bytes;
}

// One EEPROM chunk as it goes out: the request, the bytes, the two markers.
std::vector<std::string> chunk(const std::string& request, const std::vector<std::uint8_t>& bytes)
{
    // For every chunk, all four lines must appear in this order: the request, the chunk on bulk
    // endpoint 03, and then two separate one-byte zero writes.
    return {request, "out 03: " + vistra::testing::hex(bytes), "out 03: 00", "out 03: 00"};
}

class WireTable : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        auto config = vistra::testing::usbBench(GetParam());
        // The eight misc bytes are all different, so MiscAndCpld can tell which byte lands in
        // which GetMISC output.
        config.instruments[0].usb.misc =
            std::vector<std::uint8_t>{0x00, 0x01, 0x00, 0x02, 0x00, 0x03, 0x04, 0x05};
        vistra::bench::configure(config);
    }
    void TearDown() override { vistra::bench::reset(); }

    // Opens the instrument and forgets what its opening sent, after checking it.
    void open()
    {
        // Construction alone must produce the single reset line checked next. Clearing the
        // transfers afterwards leaves later wire() calls with only what the test itself sends.
        facade = std::make_unique<TarnelFunctionality>(nullptr, 0);
        ASSERT_EQ(wire(), std::vector<std::string>{resetOnOpen});
        usb::clearTransfers(0);
    }

    std::unique_ptr<TarnelFunctionality> facade;
};

TEST_P(WireTable, OpeningResetsOnceBeforeAnythingElse)
{
    open();
    // Only the low byte of the argument goes out: 0x0123 is sent as the single data byte 23.
    facade->Reset(0x0123);
    EXPECT_EQ(wire(), std::vector<std::string>{"ctl 40 CA v0000 i0000 l1: 23"});
}

TEST_P(WireTable, MeasurementParametersModesAndRequest)
{
    open();
    // 294 is 0x0126, so the request starts 01 26. Then 0 and 1 follow as 00 00 and 00 01, then 6
    // as the single byte 06, then a trailing 00.
    facade->SetMeasureParameters(294, 0, 1, 6);
    std::uint16_t first = 0, second = 0, third = 0;
    std::uint8_t fourth = 0, fifth = 0;
    facade->GetMeasureParameters(&first, &second, &third, &fourth, &fifth);
    facade->SetMeasureMode(0x0100);
    std::uint8_t mode[6] = {};
    facade->GetMeasureMode(&mode[0], &mode[1], &mode[2], &mode[3], &mode[4], &mode[5]);
    std::vector<std::uint8_t> dark(256);
    facade->MeasureRequest(dark.data(), 256, 1);
    // Gets show as C0 control reads with their length only, because wireLine prints data just for
    // host-to-device transfers. MeasureRequest is a 40 C0 request with no data, followed by a
    // 256-byte read on bulk endpoint 82.
    EXPECT_EQ(wire(), (std::vector<std::string>{
                          "ctl 40 C1 v0000 i0000 l8: 01 26 00 00 00 01 06 00",
                          "ctl C0 C2 v0000 i0000 l8",
                          "ctl 40 CF v0000 i0000 l1: 00",
                          "ctl C0 D1 v0000 i0000 l6",
                          "ctl 40 C0 v0000 i0000 l0",
                          "in 82 l256",
                      }));
    // wireRecords holds the same six transfers with the data the instrument answered. So
    // answers[1], [3] and [5] are the parameter read, the mode read and the bulk read.
    const auto answers = vistra::testing::wireRecords();
    ASSERT_EQ(answers.size(), 6u);
    // The parameters come back as the instrument answered them, big-endian.
    const auto& parameters = answers[1].data;
    ASSERT_EQ(parameters.size(), 8u);
    EXPECT_EQ(first, parameters[0] << 8 | parameters[1]);
    EXPECT_EQ(second, parameters[2] << 8 | parameters[3]);
    EXPECT_EQ(third, parameters[4] << 8 | parameters[5]);
    EXPECT_EQ(fourth, parameters[6]);
    EXPECT_EQ(fifth, parameters[7]);
    EXPECT_EQ(std::vector<std::uint8_t>(mode, mode + 6), answers[3].data);
    EXPECT_EQ(dark, answers[5].data);
}

TEST_P(WireTable, MiscAndCpld)
{
    open();
    std::uint8_t first = 0, third = 0;
    std::uint16_t second = 0, fourth = 0, fifth = 0;
    facade->GetMISC(&first, &second, &third, &fourth, &fifth);
    // With misc bytes 00 01 00 02 00 03 04 05, first and third take the single bytes 04 and 05 at
    // offsets 6 and 7. Second, fourth and fifth take the big-endian pairs 0x0001, 0x0002 and
    // 0x0003.
    EXPECT_EQ(first, 4);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(third, 5);
    EXPECT_EQ(fourth, 2);
    EXPECT_EQ(fifth, 3);
    facade->WriteCPLD(0x0102, 0x0304, 0xA0B0);
    std::uint16_t cpld = 0;
    facade->ReadCPLD(&cpld);
    // WriteCPLD sends its three 16-bit arguments big-endian in six bytes: 0x0102, 0x0304 and
    // 0xA0B0 become 01 02 03 04 A0 B0.
    EXPECT_EQ(wire(), (std::vector<std::string>{
                          "ctl C0 C9 v0000 i0000 l8",
                          "ctl 40 C7 v0000 i0000 l6: 01 02 03 04 A0 B0",
                          "ctl C0 C8 v0000 i0000 l2",
                      }));
    const auto answer = vistra::testing::wireRecords().back().data;
    ASSERT_EQ(answer.size(), 2u);
    EXPECT_EQ(cpld, answer[0] << 8 | answer[1]);
}

TEST_P(WireTable, EEPROMWritesGoInChunksOf256WithTheirMarkers)
{
    open();
    const auto data = counting(300, 7);
    facade->WriteEEPROM(100, data);
    // 300 bytes from address 100 take two chunks. The first is at 00 00 00 64 (100) with length 01
    // 00 (256). The second is at 00 00 01 64 (356) with length 00 2C (44).
    std::vector<std::string> expected = chunk("ctl 40 C3 v0000 i0000 l8: 00 00 00 64 01 00 00 00",
                                              std::vector<std::uint8_t>(data.begin(), data.begin() + 256));
    const auto tail = chunk("ctl 40 C3 v0000 i0000 l8: 00 00 01 64 00 2C 00 00",
                            std::vector<std::uint8_t>(data.begin() + 256, data.end()));
    expected.insert(expected.end(), tail.begin(), tail.end());
    EXPECT_EQ(wire(), expected);
    // The bench EEPROM must hold the data at offsets 100 to 399, which shows each chunk went to
    // the address its request named.
    const auto image = usb::eeprom(0);
    EXPECT_EQ(std::vector<std::uint8_t>(image.begin() + 100, image.begin() + 400), data);
}

TEST_P(WireTable, WholeImageIs32RequestsInAscendingOrder)
{
    open();
    const auto image = counting(8192, 3);
    facade->WriteEEPROM(0, image);
    std::vector<std::string> expected;
    // 8192 bytes make 32 chunks of 256. The start address goes into the request's third and fourth
    // bytes; the last chunk, for example, starts at 0x1F00 and is sent as 1F 00.
    for (std::size_t start = 0; start < image.size(); start += 256)
    {
        char request[64];
        std::snprintf(request, sizeof request, "ctl 40 C3 v0000 i0000 l8: 00 00 %02X %02X 01 00 00 00",
                      static_cast<unsigned>(start >> 8), static_cast<unsigned>(start & 0xFF));
        const auto part =
            chunk(request, std::vector<std::uint8_t>(image.begin() + static_cast<long>(start),
                                                     image.begin() + static_cast<long>(start) + 256));
        expected.insert(expected.end(), part.begin(), part.end());
    }
    EXPECT_EQ(wire(), expected);
    EXPECT_EQ(usb::eeprom(0), image);
}

TEST_P(WireTable, EEPROMReadIsOneRequest)
{
    open();
    auto image = counting(8192, 11);
    usb::setEeprom(0, image);
    std::vector<std::uint8_t> buffer(4096);
    // Reading 4096 bytes at address 4096 is a single request, with address 00 00 10 00 and length
    // 10 00, followed by one 4096-byte bulk read. Reads are not split into chunks.
    facade->ReadEEPROM(4096, buffer);
    EXPECT_EQ(wire(),
              (std::vector<std::string>{"ctl 40 C4 v0000 i0000 l8: 00 00 10 00 10 00 00 00", "in 82 l4096"}));
    EXPECT_EQ(buffer, std::vector<std::uint8_t>(image.begin() + 4096, image.end()));
}

TEST_P(WireTable, FirmwareDownloads)
{
    open();
    // The RAM download puts its address 0x1234 in the setup value and its three bytes in the
    // control data stage.
    facade->DownloadFirmware(0x1234, {0xDE, 0xAD, 0xBE}, false);
    std::uint16_t cpld = 0;
    facade->ReadCPLD(&cpld);
    // The EEPROM download takes the chunk form: request CB with address F0 0D and length 00 05,
    // then the bytes on endpoint 03 and the two zero markers.
    facade->DownloadFirmware(0xF00D, {1, 2, 3, 4, 5}, true);
    const auto eeprom = chunk("ctl 40 CB v0000 i0000 l8: 00 00 F0 0D 00 05 00 00", {1, 2, 3, 4, 5});
    std::vector<std::string> expected{"ctl 40 A0 v1234 i0000 l3: DE AD BE", "ctl C0 C8 v0000 i0000 l2"};
    expected.insert(expected.end(), eeprom.begin(), eeprom.end());
    EXPECT_EQ(wire(), expected) << "only the RAM download carries a value";
}

TEST_P(WireTable, ScansHandOutTheStreamRecordByRecord)
{
    open();
    facade->SetMeasureMode(1);
    // A total of 2500 gives the scan a known length, and 0 leaves it unknown. The bench streams
    // 2500 bytes either way, so both passes must collect 2500.
    for (const int total : {2500, 0})
    {
        // Clearing on each pass makes wire().at(0) this scan's start request and leaves only this
        // scan's bulk reads in transfers(0).
        usb::clearTransfers(0);
        vistra::win32::testing::clearBeeps();
        facade->StartScan(100, 5, total);
        std::vector<std::uint8_t> scanned;
        // 25 records of 100 bytes make 2500. The 26th pass leaves room for the empty read that
        // ends the stream.
        for (int pieces = 0; pieces <= 25; ++pieces)
        {
            std::uint8_t record[100];
            int length = 100;
            facade->GetScanData(record, &length);
            if (length == 0)
                break;
            ASSERT_EQ(length, 100);
            scanned.insert(scanned.end(), record, record + length);
        }
        std::vector<std::uint8_t> streamed;
        // The reference is every bulk-in read the bench recorded, joined together, so the records
        // must come out whole and in order.
        for (const auto& record : usb::transfers(0))
            if (record.endpoint == usb::bulkInEndpoint)
                streamed.insert(streamed.end(), record.data.begin(), record.data.end());
        EXPECT_EQ(scanned.size(), 2500u) << "total " << total;
        EXPECT_EQ(scanned, streamed) << "total " << total;
        EXPECT_EQ(wire().at(0), "ctl 40 C0 v0000 i0000 l0");
        // The driver back end beeps only in a strip of unknown length, the USBIO back end in every scan.
        EXPECT_EQ(vistra::win32::testing::beeps().size(), GetParam() || total == 0 ? 1u : 0u)
            << "total " << total;
    }
}

TEST_P(WireTable, EmptyTransfersSendNothingAndOverlongOnesAreRefused)
{
    open();
    std::vector<std::uint8_t> none;
    facade->WriteEEPROM(0, none);
    facade->ReadEEPROM(0, none);
    facade->DownloadFirmware(0, none, false);
    facade->DownloadFirmware(0, none, true);
    // 65536 is one past the largest 16-bit length. Each of these calls must throw before sending
    // anything, which the final empty-wire check confirms.
    std::vector<std::uint8_t> tooLong(65536);
    EXPECT_THROW(facade->ReadEEPROM(0, tooLong), LengthException);
    EXPECT_THROW(facade->DownloadFirmware(0, tooLong, false), LengthException);
    EXPECT_THROW(facade->DownloadFirmware(0, tooLong, true), LengthException);
    EXPECT_TRUE(wire().empty());
}

// The back ends themselves, whoever calls them: nothing goes out for an empty transfer, and a length
// beyond the 16-bit length field is refused before anything is sent.
TEST_P(WireTable, BackEndsSendNothingForEmptyTransfersAndRefuseOverlongOnes)
{
    const auto backEnd = TarnelFunctionalityByte::Instance(nullptr, 0);
    // This drops whatever obtaining the back end sent, so wire() holds only the calls below.
    usb::clearTransfers(0);
    const std::uint8_t address[4] = {0, 0, 0x10, 0};
    const std::uint8_t length[2] = {0, 0};
    std::vector<std::uint8_t> buffer(65536);
    // A count of 0 must send nothing, even though an address, a length and a full buffer are
    // passed.
    backEnd->ReadEEPROM(address, length, buffer.data(), 0);
    backEnd->WriteEEPROM(address, length, buffer.data(), 0);
    backEnd->DownloadRAMFirmware(0x1000, buffer.data(), 0);
    backEnd->DownloadEEPROMFirmware(address, length, buffer.data(), 0);
    // 65536 overflows the 16-bit length field and -1 is negative; each back-end call must refuse
    // both.
    for (const int count : {65536, -1})
    {
        EXPECT_THROW(backEnd->ReadEEPROM(address, length, buffer.data(), count), LengthException) << count;
        EXPECT_THROW(backEnd->WriteEEPROM(address, length, buffer.data(), count), LengthException) << count;
        EXPECT_THROW(backEnd->DownloadRAMFirmware(0x1000, buffer.data(), count), LengthException) << count;
        EXPECT_THROW(backEnd->DownloadEEPROMFirmware(address, length, buffer.data(), count), LengthException)
            << count;
    }
    EXPECT_THROW(backEnd->MeasureRequest(buffer.data(), -1, 1), LengthException);
    EXPECT_THROW(backEnd->StartScan(100, 1, -1), LengthException);
    EXPECT_TRUE(wire().empty());
}

// The parameter false stands for the maker's driver back end and true for USBIO. The lambda turns
// them into the test-name suffixes MakersDriver and USBIO.
INSTANTIATE_TEST_SUITE_P(BothBackEnds, WireTable, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& backEnd)
                         { return backEnd.param ? "USBIO" : "MakersDriver"; });

} // namespace
