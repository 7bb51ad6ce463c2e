// The EEPROM image model on the bench's USB side, through the instrument command facade, on both back
// ends (the maker's driver and, on a 64-bit Windows, USBIO).

#include "DeviceDriver/k7/LowLevel/TarnelEEPROM.h"
#include "EepromImageBuilder.h"
#include "Utilities/Exceptions/Exceptions.h"

#include <bench/bench.h>
#include <bench/usb.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <numeric>
#include <type_traits>

using namespace Vandrel::DeviceDriver::k7::LowLevel;
using namespace Vandrel::DeviceDriver::Generic::Configuration;
using EepromImages::Bytes;
using EepromImages::GetLong;
using EepromImages::PutLong;
using Vandrel::Utilities::Exceptions::ResourceException;
using Vandrel::Utilities::Tools::SmartPointer;
namespace usb = vistra::bench::usb;

// Drives TarnelEEPROM against a simulated bench instrument and checks both the values it reports
// and the USB transfers it causes. Each test runs twice through TarnelEEPROMOnBench, once per back
// end chosen by the bool parameter. SetUp configures one instrument with a known serial, and a
// test that needs faults reconfigures it with Attach before opening the device. Open clears the
// transfer record after the device is made, so Wire and Writes show only the EEPROM object's
// traffic, and TearDown resets the bench. The static_assert requires TarnelEEPROM to be neither
// copy-constructible nor copy-assignable.
static_assert(!std::is_copy_constructible_v<TarnelEEPROM> && !std::is_copy_assignable_v<TarnelEEPROM>);

namespace
{

// Serial number the bench stores in its default image; the tests expect it back through property
// 1211 and as the long at image offset 4708.
constexpr std::int32_t Serial = 1041233;

class TarnelEEPROMOnBench : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override { Attach({}); }
    void TearDown() override { vistra::bench::reset(); }

    // Replaces the whole bench configuration with one Pro instrument and the given USB faults;
    // tests that pass faults call it again after SetUp and before Open.
    void Attach(std::vector<vistra::bench::UsbFault> faults)
    {
        vistra::bench::BenchConfig config;
        config.windows.wow64 = GetParam(); // the USBIO back end, else the maker's driver
        config.windows.timeScale = 1.0;    // real waits: a loaded machine must not time the listener out
        config.instruments.assign(
            1, vistra::bench::InstrumentConfig::forKind(vistra::bench::InstrumentKind::Pro));
        config.instruments[0].usb.eepromSerialNumber = Serial;
        config.usbFaults = std::move(faults);
        vistra::bench::configure(config);
    }

    // An opened instrument, its reset already on the wire and cleared from the record.
    static SmartPointer<TarnelFunctionality> Open()
    {
        SmartPointer<TarnelFunctionality> device(new TarnelFunctionality(nullptr, 0));
        // Drops whatever the device's construction put on the wire, so the first recorded transfer
        // belongs to the code under test.
        usb::clearTransfers(0);
        return device;
    }

    // The raw EEPROM contents as the bench holds them, independent of anything TarnelEEPROM has
    // cached.
    static Bytes Instrument() { return usb::eeprom(0); }

    // The control requests and bulk reads since the last clear: "C4 00 00 10 00 10 00 00 00", "in 4096".
    static std::vector<std::string> Wire()
    {
        std::vector<std::string> lines;
        for (const auto& record : usb::transfers(0))
        {
            // A bulk read is listed by the bytes actually transferred, so a short read shows up as
            // a smaller count.
            if (record.endpoint == usb::bulkInEndpoint)
                lines.push_back("in " + std::to_string(record.transferred));
            if (record.endpoint != usb::controlEndpoint)
                continue;
            // Four chars hold "%02X" or " %02X" plus the terminator, since each byte prints as
            // exactly two hex digits.
            char text[4];
            std::snprintf(text, sizeof text, "%02X", record.setup.request);
            std::string line = text;
            for (const std::uint8_t byte : record.data)
            {
                std::snprintf(text, sizeof text, " %02X", byte);
                line += text;
            }
            lines.push_back(line);
        }
        return lines;
    }

    // The EEPROM writes since the last clear: "address length".
    static std::vector<std::string> Writes()
    {
        std::vector<std::string> writes;
        for (const auto& record : usb::transfers(0))
            if (record.endpoint == usb::controlEndpoint && record.setup.request == 0xC3)
                writes.push_back(std::to_string(GetLong(record.data, 0)) + " " +
                                 std::to_string(record.data[4] << 8 | record.data[5]));
        return writes;
    }
};

// Writes of one whole log copy at 0 and at 2048, in chunks of at most 256 bytes.
std::vector<std::string> LogWrites()
{
    std::vector<std::string> writes;
    // For each copy base the chunk offsets are 0, 256, 512, 768 and 1024, and the last chunk is
    // 1064 - 1024 = 40 bytes, giving ten entries from "0 256" to "3072 40".
    for (const std::uint32_t base : {0u, 2048u})
        for (std::uint32_t offset = 0; offset < 1064; offset += 256)
            writes.push_back(std::to_string(base + offset) + " " +
                             std::to_string(std::min(256u, 1064 - offset)));
    return writes;
}

} // namespace

TEST_P(TarnelEEPROMOnBench, ConstructionReadsTheImageInTwoHalvesAndNothingElse)
{
    const auto device = Open();
    TarnelEEPROM eeprom(device);
    // The 8192-byte image arrives as two 4096-byte bulk reads, each preceded by a 0xC4 request;
    // everything read afterwards comes from that cached copy, as the second Wire check shows.
    const std::vector<std::string> twoHalves = {"C4 00 00 00 00 10 00 00 00", "in 4096",
                                                "C4 00 00 10 00 10 00 00 00", "in 4096"};
    EXPECT_EQ(Wire(), twoHalves);
    EXPECT_EQ(eeprom.GetProperty(1211).AsLong(), Serial);
    EXPECT_EQ(eeprom.GetProperty(1000).AsFloatVector(), (Property::FloatElements{-1.0F, -1.0F}));
    EXPECT_EQ(eeprom.GetProperty(10002).AsLong(), 0);
    EXPECT_EQ(eeprom.EAT().GetDatastore().GetItemCount(), 55);
    EXPECT_EQ(eeprom.CalibrationSet().GetName(), "CalibrationData");
    EXPECT_EQ(Wire(), twoHalves) << "nothing more until an operation needs it";
}

TEST_P(TarnelEEPROMOnBench, DumpOfTheDefaultImageEqualsTheBenchsImage)
{
    Bytes expected = EepromImages::DefaultImage();
    // The bench's default image is the builder's default with the serial stored as a long at 4708.
    PutLong(expected, 4708, Serial);
    ASSERT_EQ(Instrument(), expected);
    ASSERT_EQ(usb::defaultEepromImage(Serial), expected);

    TarnelEEPROM eeprom(Open());
    // Dump rebuilds this image from memory without sending a single write to the instrument.
    EXPECT_EQ(eeprom.Dump(), expected);
    EXPECT_TRUE(Writes().empty());
}

TEST_P(TarnelEEPROMOnBench, PropertiesAreReadAndWrittenById)
{
    TarnelEEPROM eeprom(Open());
    // 1211 and 10004 are accepted; 2000 belongs to neither set and is dropped without an
    // exception.
    eeprom.SetProperty(1211, Property(std::int32_t{77}));
    eeprom.SetProperty(10004, Property(2.5F));
    eeprom.SetProperty(2000, Property(std::int32_t{1})); // neither set's id: ignored
    EXPECT_EQ(eeprom.Load(1211).AsLong(), 77);
    EXPECT_EQ(eeprom.GetProperty(10004).AsFloat(), 2.5F);
    EXPECT_TRUE(Writes().empty()) << "the calibration values and a single log change stay in memory";

    // Reading an id outside every set throws ResourceException whose message names the id in
    // decimal.
    for (const std::uint16_t id : {std::uint16_t{2000}, std::uint16_t{20001}, std::uint16_t{65535}})
    {
        try
        {
            eeprom.GetProperty(id);
            ADD_FAILURE() << "no exception for " << id;
        }
        catch (const ResourceException& e)
        {
            EXPECT_EQ(std::string(e.what()), "unknown property id = " + std::to_string(id));
        }
    }

    // A log value of another size than its place in the table is refused.
    EXPECT_THROW(eeprom.SetProperty(10010, Property(Property::LongElements(129, 1))), DataException);
    // 10010 holds 128 longs, 512 bytes: a 129-element vector throws DataException, as does a
    // two-element vector for the single long 10002, while exactly 128 elements are stored.
    EXPECT_THROW(eeprom.SetProperty(10002, Property(Property::LongElements{1, 2})), DataException);
    EXPECT_EQ(eeprom.GetProperty(10010).SizeOf(), 512u);
    eeprom.SetProperty(10010, Property(Property::LongElements(128, 3)));
    EXPECT_EQ(eeprom.GetProperty(10010).AsLongVector()[127], 3);
}

TEST_P(TarnelEEPROMOnBench, LoadFillsKnownIdsAndWholeNamedSets)
{
    TarnelEEPROM eeprom(Open());
    Properties set;
    set.SetProperty(1211, Property(std::int32_t{0}));
    set.SetProperty(2000, Property(std::int32_t{5}));
    set.SetProperty(TarnelEEPROM::WriteThroughRequest, Property(std::int32_t{1}));
    set.SetProperty(10003, Property(std::int32_t{9}));
    // Load fills only ids the EEPROM knows: 1211 is overwritten with the serial, 2000 keeps its 5,
    // the request id keeps its 1, and 10003, which follows the request id, is still read as 0.
    eeprom.Load(set);
    EXPECT_EQ(set.GetProperty(1211).AsLong(), Serial);
    EXPECT_EQ(set.GetProperty(2000).AsLong(), 5);
    EXPECT_EQ(set.GetProperty(TarnelEEPROM::WriteThroughRequest).AsLong(), 1);
    EXPECT_EQ(set.GetProperty(10003).AsLong(), 0) << "ids after a request id are filled too";

    struct Named
    {
        const char* name;
        std::uint16_t items;
        const char* nameAfter;
    };
    // A set named after a known group is filled with that group's items and may be renamed:
    // "LogData" becomes "MainLogData" with 12 items, the EAT set ends up unnamed, and an unknown
    // name gets nothing.
    for (const Named n :
         {Named{"LogData", 12, "MainLogData"}, Named{"CalibrationData", 28, "CalibrationData"},
          Named{"EATData", 55, ""}, Named{"Other", 0, "Other"}})
    {
        Properties named(n.name);
        eeprom.Load(named);
        EXPECT_EQ(named.GetItemCount(), n.items) << n.name;
        EXPECT_EQ(named.GetName(), n.nameAfter);
    }
}

TEST_P(TarnelEEPROMOnBench, StoreWritesTheLogOnRequest)
{
    TarnelEEPROM eeprom(Open());
    Properties nothingKnown;
    nothingKnown.SetProperty(2000, Property(std::int32_t{1}));
    // Store with no known id neither writes nor throws.
    eeprom.Store(nothingKnown);
    EXPECT_TRUE(Writes().empty());

    Properties dumpLog;
    dumpLog.SetProperty(10002, Property(std::int32_t{7}));
    dumpLog.SetProperty(TarnelEEPROM::DumpLogRequest, Property(std::int32_t{1}));
    // With DumpLogRequest the whole log goes to both copies; the other log items sum to zero, so
    // the checksum at each copy's offset 0 equals 7. The request flag is left at 1.
    eeprom.Store(dumpLog);
    EXPECT_EQ(Writes(), LogWrites());
    for (const std::size_t base : {0u, 2048u})
    {
        EXPECT_EQ(GetLong(Instrument(), base + 8), 7u);
        EXPECT_EQ(GetLong(Instrument(), base), 7u) << "checksum";
    }
    EXPECT_EQ(dumpLog.GetProperty(TarnelEEPROM::DumpLogRequest).AsLong(), 1);

    // Two rounds show that write-through repeats: each Store writes the log, resets
    // WriteThroughRequest to 0 and leaves the EEPROM locked, which Lock reports by throwing.
    for (int round = 0; round < 2; ++round)
    {
        usb::clearTransfers(0);
        Properties writeThrough;
        writeThrough.SetProperty(10003, Property(std::int32_t{round + 1}));
        writeThrough.SetProperty(TarnelEEPROM::WriteThroughRequest, Property(std::int32_t{1}));
        eeprom.Store(writeThrough);
        EXPECT_EQ(writeThrough.GetProperty(TarnelEEPROM::WriteThroughRequest).AsLong(), 0);
        EXPECT_EQ(Writes(), LogWrites());
        EXPECT_EQ(GetLong(Instrument(), 2048 + 12), static_cast<std::uint32_t>(round + 1));
        EXPECT_THROW(eeprom.Lock(), ResourceException) << "locked again";
    }
    // A direct WriteThrough call at this point throws ResourceException.
    EXPECT_THROW(eeprom.WriteThrough(), ResourceException);
}

TEST_P(TarnelEEPROMOnBench, ARecommendedDumpIsWrittenBeforeTheNextLogChange)
{
    TarnelEEPROM eeprom(Open());
    // Twenty changes to one log item stay in memory and set the dump recommendation; the
    // twenty-first first writes the log as it stood, 20 at offset 20.
    for (int i = 1; i <= 20; ++i)
        eeprom.SetProperty(10005, Property(std::int32_t{i}));
    EXPECT_TRUE(Writes().empty());
    EXPECT_TRUE(eeprom.Log().IsDumpRecommended());
    eeprom.SetProperty(10005, Property(std::int32_t{21}));
    EXPECT_EQ(Writes(), LogWrites());
    EXPECT_EQ(GetLong(Instrument(), 20), 20u) << "the log as it was before the change";
}

TEST_P(TarnelEEPROMOnBench, TheDestructorWritesTheLogBack)
{
    {
        TarnelEEPROM eeprom(Open());
        // This pending change reaches both copies only when eeprom leaves scope.
        eeprom.SetProperty(10002, Property(std::int32_t{3}));
    }
    EXPECT_EQ(Writes(), LogWrites());
    EXPECT_EQ(GetLong(Instrument(), 8), 3u);
    EXPECT_EQ(GetLong(Instrument(), 2048 + 8), 3u);
}

TEST_P(TarnelEEPROMOnBench, BinaryBlocksGoStraightToTheInstrument)
{
    TarnelEEPROM eeprom(Open());
    // 1702 bytes fill the Corvane area across two regions, 984 bytes from 1064 to 2048 and the
    // remaining 718 from 3112 to 3830, each written in chunks of at most 256 counted from the
    // region's start, hence the tails of 216 and 206.
    Bytes corvane(1702);
    std::iota(corvane.begin(), corvane.end(), std::uint8_t{1});
    eeprom.StoreBinary(TarnelEEPROM::CorvaneId, corvane);
    EXPECT_EQ(Writes(), (std::vector<std::string>{"1064 256", "1320 256", "1576 256", "1832 216", "3112 256",
                                                  "3368 256", "3624 206"}));
    const Bytes image = Instrument();
    EXPECT_TRUE(std::equal(corvane.begin(), corvane.begin() + 984, image.begin() + 1064));
    EXPECT_TRUE(std::equal(corvane.begin() + 984, corvane.end(), image.begin() + 3112));
    EXPECT_EQ(eeprom.LoadBinary(TarnelEEPROM::CorvaneId), corvane);

    struct Slot
    {
        std::uint16_t id;
        std::size_t bytes;
        std::int64_t address; // -1: refused, -2: ignored
    };
    // Slots 10200 to 10263 hold 4 bytes each from 3836, so 10231 lies at 3836 + 31 * 4 = 3960 and
    // 10263 at 4088, ending at 4096; a wrong size throws, and ids just outside the range are
    // ignored and load as empty.
    for (const Slot s : {Slot{10200, 4, 3836}, Slot{10231, 4, 3960}, Slot{10263, 4, 4088}, Slot{10263, 8, -1},
                         Slot{10264, 4, -2}, Slot{10199, 4, -2}})
    {
        SCOPED_TRACE(s.id);
        usb::clearTransfers(0);
        // The fill byte is the id's low byte, so each slot's content differs from the others.
        const Bytes value(s.bytes, static_cast<std::uint8_t>(s.id));
        if (s.address == -1)
        {
            EXPECT_THROW(eeprom.StoreBinary(s.id, value), ResourceException);
            EXPECT_TRUE(Writes().empty());
            continue;
        }
        eeprom.StoreBinary(s.id, value);
        if (s.address == -2)
        {
            EXPECT_TRUE(Writes().empty());
            EXPECT_TRUE(eeprom.LoadBinary(s.id).empty());
            continue;
        }
        EXPECT_EQ(Writes(), (std::vector<std::string>{std::to_string(s.address) + " 4"}));
        EXPECT_EQ(eeprom.LoadBinary(s.id), value);
        EXPECT_TRUE(std::equal(value.begin(), value.end(), Instrument().begin() + s.address));
    }

    usb::clearTransfers(0);
    // One byte short of the area's 1702 is refused before any write.
    EXPECT_THROW(eeprom.StoreBinary(TarnelEEPROM::CorvaneId, Bytes(1701)), ResourceException);
    EXPECT_TRUE(Writes().empty());
}

TEST_P(TarnelEEPROMOnBench, DumpKeepsBinaryAreasErasedAndTheLogWithinItsArea)
{
    TarnelEEPROM eeprom(Open());
    eeprom.StoreBinary(TarnelEEPROM::CorvaneId, Bytes(1702, 0x11));
    eeprom.SetProperty(10013, Property(1.25F));
    // Dump rebuilds from memory: the two log copies match, 10013 sits at 1052, and the binary
    // areas and everything from 4756 on come out as 0xFF even though Corvane data was just stored
    // on the instrument.
    const Bytes image = eeprom.Dump();
    ASSERT_EQ(image.size(), 8192u);
    EXPECT_TRUE(std::equal(image.begin(), image.begin() + 1064, image.begin() + 2048));
    EXPECT_EQ(GetLong(image, 1052), std::bit_cast<std::uint32_t>(1.25F));
    EXPECT_TRUE(
        std::all_of(image.begin() + 1064, image.begin() + 2048, [](std::uint8_t b) { return b == 0xFF; }));
    EXPECT_TRUE(
        std::all_of(image.begin() + 3112, image.begin() + 4096, [](std::uint8_t b) { return b == 0xFF; }));
    EXPECT_TRUE(std::all_of(image.begin() + 4756, image.end(), [](std::uint8_t b) { return b == 0xFF; }));

    // A log that has outgrown its area is refused by Dump and by the write-back alike.
    eeprom.Log().SetItem(10020, Property(Property::LongElements{1, 2}));
    usb::clearTransfers(0);
    // Each call is checked on its own, and the Writes check after the loop shows that neither sent
    // a chunk before failing.
    for (const auto& call :
         std::vector<std::function<void()>>{[&] { eeprom.Dump(); }, [&] { eeprom.DumpLog(); }})
    {
        try
        {
            call();
            ADD_FAILURE() << "no exception";
        }
        catch (const ResourceException& e)
        {
            EXPECT_STREQ(e.what(), "Configuration data dump target too small");
        }
    }
    EXPECT_TRUE(Writes().empty());
}

TEST_P(TarnelEEPROMOnBench, AShortReadLeavesNoObjectAndWritesNothing)
{
    // The second 4096-byte read delivers 4000 bytes.
    using Fault = vistra::bench::UsbFault;
    Fault shortRead;
    shortRead.kind = Fault::Kind::Short;
    shortRead.endpoint = usb::bulkInEndpoint;
    // from = 2 with once limits the fault to the second bulk read of the construction.
    shortRead.from = 2;
    shortRead.once = true;
    shortRead.bytes = 4000;
    Attach({shortRead});
    const Bytes before = Instrument();
    {
        const auto device = Open();
        // The constructor throws, so no destructor runs and no log write-back follows; the
        // instrument's image stays as it was.
        EXPECT_THROW(TarnelEEPROM eeprom(device), IOException);
    }
    EXPECT_TRUE(Writes().empty());
    EXPECT_EQ(Instrument(), before);
}

TEST_P(TarnelEEPROMOnBench, AWriteFaultIsReported)
{
    using Fault = vistra::bench::UsbFault;
    Fault stall;
    stall.kind = Fault::Kind::Stall;
    // The stall is attached to request 0xC3, the EEPROM write, so each log write through Store
    // fails.
    stall.request = 0xC3;
    Attach({stall});
    TarnelEEPROM eeprom(Open());
    Properties dumpLog;
    dumpLog.SetProperty(TarnelEEPROM::DumpLogRequest, Property(std::int32_t{1}));
    EXPECT_THROW(eeprom.Store(dumpLog), DeviceDriverException);
    Properties writeThrough;
    writeThrough.SetProperty(TarnelEEPROM::WriteThroughRequest, Property(std::int32_t{1}));
    EXPECT_THROW(eeprom.Store(writeThrough), DeviceDriverException);
    EXPECT_THROW(eeprom.Lock(), ResourceException) << "locked again after the failed write";
}

INSTANTIATE_TEST_SUITE_P(BothBackEnds, TarnelEEPROMOnBench, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& backEnd)
                         { return backEnd.param ? "USBIO" : "Driver32"; });
