// Scans over the maker's driver: the record length's bounds, the counted strip's texts, and what
// GetScanData hands out.

#include "../../usb_bench.h"

#include "DeviceDriver/k7/LowLevel/TarnelFunctionality.h"
#include "Utilities/Exceptions/Exceptions.h"

#include <gtest/gtest.h>

using Vandrel::DeviceDriver::k7::LowLevel::TarnelFunctionality;
using Vandrel::Utilities::Exceptions::LengthException;
using vistra::testing::wire;
namespace usb = vistra::bench::usb;

namespace
{

// Holds one facade; open configures the bench, opens instrument 0, sets measure mode 1 and clears
// the transfer log, so later checks see only what the scan itself sends.
class StripRead : public ::testing::Test
{
protected:
    void TearDown() override { vistra::bench::reset(); }

    void open(const vistra::bench::BenchConfig& config)
    {
        vistra::bench::configure(config);
        facade = std::make_unique<TarnelFunctionality>(nullptr, 0);
        facade->SetMeasureMode(1);
        usb::clearTransfers(0);
    }

    // Runs StartScan with the given record length and total (5 as the middle argument) and returns
    // the IOException text, or "no failure".
    std::string failureOf(int recordLength, int total)
    {
        try
        {
            facade->StartScan(recordLength, 5, total);
        }
        catch (const IOException& error)
        {
            return error.what();
        }
        return "no failure";
    }

    std::unique_ptr<TarnelFunctionality> facade;
};

TEST_F(StripRead, RecordLengthOutsideOneTo6553IsRefusedBeforeTheStart)
{
    open(vistra::testing::usbBench(false));
    // Lengths of 6554 and above, and of 0 or below, are refused with the same text; a negative
    // total throws LengthException instead, and none of these sends anything.
    for (const int recordLength : {6554, 0, -1, 0x7FFFFFFF})
        EXPECT_EQ(failureOf(recordLength, 0), "Max packages size is 65535") << recordLength;
    EXPECT_THROW(facade->StartScan(100, 5, -1), LengthException);
    EXPECT_TRUE(wire().empty()) << "no start command without a strip to read it";
}

TEST_F(StripRead, CountedStripWithAShortAnswerNamesWhatItGot)
{
    // One short answer of 900 bytes on bulk in, once only.
    auto config = vistra::testing::usbBench(false);
    vistra::bench::UsbFault shortAnswer;
    shortAnswer.kind = vistra::bench::UsbFault::Kind::Short;
    shortAnswer.endpoint = usb::bulkInEndpoint;
    shortAnswer.bytes = 900;
    shortAnswer.once = true;
    config.usbFaults.push_back(shortAnswer);
    open(config);
    // With 100-byte records the read expects 1000 bytes and gets 900, and the text names both
    // sizes.
    EXPECT_EQ(failureOf(100, 2550), "system busy. try again. Read data failed (wrong data size - read: 900, "
                                    "expected: 1000, remaining: 550)");
    std::uint8_t record[100];
    int length = 100;
    facade->GetScanData(record, &length);
    EXPECT_EQ(length, 0) << "a failed scan leaves no records";
}

TEST_F(StripRead, GetScanDataCopiesAtMostARecordAndNothingForANegativeLength)
{
    open(vistra::testing::usbBench(false));
    // A total of 2500 at 100 bytes a record gives 25 records.
    facade->StartScan(100, 5, 2500);
    std::vector<std::uint8_t> buffer(300, 0xEE);
    // A negative length copies nothing, leaves the buffer as it was and sets length to 0.
    int length = -5;
    facade->GetScanData(buffer.data(), &length);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(buffer[0], 0xEE);
    // Asking for 300 bytes copies a single 100-byte record.
    length = 300;
    facade->GetScanData(buffer.data(), &length);
    EXPECT_EQ(length, 100) << "the number copied";
    EXPECT_EQ(buffer[100], 0xEE) << "nothing past the record";
    int records = 1;
    // One record was taken above; the loop takes records 2 to 25 and breaks when the next read
    // gives length 0, leaving records at 25.
    for (; records <= 25; ++records)
    {
        length = 100;
        facade->GetScanData(buffer.data(), &length);
        if (length == 0)
            break;
    }
    EXPECT_EQ(records, 25);
}

} // namespace
