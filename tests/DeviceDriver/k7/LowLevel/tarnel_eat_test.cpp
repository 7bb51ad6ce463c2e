/*
 * Tests the EEPROM address table that starts 4096 bytes into an image built with the
 * EepromImageBuilder helpers. It covers the header check, parsing and dumping of records, and
 * sizes taken from the following record's address. It also covers how EnsureConsistency lays out
 * sections again after a property set changes, and how ParsePropertiesFromImage reads a chosen set
 * of items out of the image. The default table holds 55 records in 334 bytes, which fits a 4-byte
 * header and 6-byte records, and the other sizes here follow that layout.
 */
#include "DeviceDriver/k7/LowLevel/ConfigurationDataConverter.h"
#include "DeviceDriver/k7/LowLevel/TarnelEAT.h"
#include "EepromImageBuilder.h"
#include "Utilities/Exceptions/Exceptions.h"

#include <gtest/gtest.h>

#include <functional>
#include <type_traits>

using namespace Vandrel::DeviceDriver::k7::LowLevel;
using namespace Vandrel::DeviceDriver::Generic::Configuration;
using namespace EepromImages;
using Vandrel::Utilities::Exceptions::ResourceException;

namespace
{

// Builds a whole image around the table and parses from the table's offset, 4096, so each test can
// state the table alone.
TarnelEAT Parse(const Bytes& table)
{
    const Bytes image = ImageWithTable(table);
    return TarnelEAT(image.data() + 4096);
}

std::vector<Record> RecordsOf(const TarnelEAT& eat)
{
    std::vector<Record> records;
    for (const auto& [id, address] : eat.GetDatastore().GetDatastore())
        records.push_back({id, address.AsLong()});
    return records;
}

// Dumps into a 512-byte area prefilled with 0xFF, so any bytes the table does not cover compare
// equal to an expected table padded with 0xFF.
Bytes Dumped(const TarnelEAT& eat)
{
    Bytes area(512, 0xFF);
    eat.Dump(area.begin(), area.end());
    return area;
}

// The default table laid out anew from the sets the way InitializeEmtpyEAT does.
TarnelEAT Rebuilt(const Properties& log, const Properties& calibration)
{
    TarnelEAT eat = Parse(TableBytes(DefaultRecords()));
    eat.CreateSection(log, 0, TarnelEAT::MainLogSectionEnd, 0);
    // The backup copy of the log goes at 2048 under ids shifted by BackupIdOffset, and the
    // consistency test later checks those entries at id + 1000.
    eat.CreateSection(log, 2048, TarnelEAT::BackupLogSectionEnd, TarnelEAT::BackupIdOffset);
    eat.CreateSection(calibration, 4608, TarnelEAT::CalibrationSectionEnd, 0);
    return eat;
}

} // namespace

TEST(TarnelEAT, DefaultTableParsesAndDumpsBackByteForByte)
{
    const Bytes table = TableBytes(DefaultRecords());
    // 334 bytes are a 4-byte header plus 55 records of 6 bytes each.
    ASSERT_EQ(table.size(), 334u);
    const TarnelEAT eat = Parse(table);
    EXPECT_EQ(eat.GetVersion(), 1);
    EXPECT_EQ(eat.GetSize(), 334);
    EXPECT_EQ(eat.GetDatastore().GetItemCount(), 55);
    EXPECT_EQ(eat.GetDatastore().GetName(), "");

    Bytes expected = table;
    expected.resize(512, 0xFF);
    EXPECT_EQ(Dumped(eat), expected);

    // The default sections, laid out over a table of the same ids with zero addresses.
    std::vector<Record> zeroed = DefaultRecords();
    for (Record& r : zeroed)
        r.address = 0;
    TarnelEAT initialized = Parse(TableBytes(zeroed));
    // The dump must match the parsed default table, so InitializeEmtpyEAT has to give every
    // default id its default address.
    initialized.InitializeEmtpyEAT();
    EXPECT_EQ(Dumped(initialized), expected);
}

TEST(TarnelEAT, HeaderIsChecked)
{
    struct Case
    {
        std::uint16_t version;
        int size;
        bool accepted;
    };
    const std::vector<Record> records = DefaultRecords();
    // Sizes 300 and 512 are accepted while 299 and 513 are refused, so the size must lie in
    // 300..512. Only version 1 passes among 0, 1 and 0x0100.
    for (const Case c : {Case{1, 334, true}, Case{0x0100, 334, false}, Case{1, 299, false},
                         Case{1, 513, false}, Case{1, 300, true}, Case{1, 512, true}, Case{0, 334, false}})
    {
        SCOPED_TRACE(testing::Message() << c.version << " " << c.size);
        const Bytes table = TableBytes(records, c.version, c.size);
        if (c.accepted)
        {
            EXPECT_EQ(Parse(table).GetSize(), c.size);
            continue;
        }
        try
        {
            Parse(table);
            ADD_FAILURE() << "no exception";
        }
        catch (const DataException& e)
        {
            EXPECT_STREQ(e.what(), "corrupt EAT detected!!");
        }
    }
}

TEST(TarnelEAT, RecordsAreReadWhileTheyStartBelowTheSize)
{
    std::vector<Record> records = DefaultRecords();
    records.push_back({2000, 0x01020304});
    records.push_back({2001, 7});
    // Size 335: a 56th record starts at 334 and is read whole; the 57th starts past the size.
    const TarnelEAT eat = Parse(TableBytes(records, 1, 335));
    EXPECT_EQ(eat.GetDatastore().GetItemCount(), 56);
    EXPECT_EQ(eat.AddressOf(2000), 0x01020304);
    // 2001 would start at 334 + 6 = 340, past the size of 335, so it is not read.
    EXPECT_FALSE(eat.GetDatastore().Contains(2001));

    // A repeated id keeps the first position and takes the later address.
    std::vector<Record> repeated = DefaultRecords();
    repeated.push_back({10002, 9999});
    // 56 records need 4 + 56 × 6 = 340 bytes, so this size still covers the repeated record.
    const TarnelEAT merged = Parse(TableBytes(repeated, 1, 340));
    EXPECT_EQ(merged.GetDatastore().GetItemCount(), 55);
    EXPECT_EQ(merged.GetDatastore().GetPropertyKeys(),
              Parse(TableBytes(DefaultRecords())).GetDatastore().GetPropertyKeys());
    EXPECT_EQ(merged.AddressOf(10002), 9999);
}

TEST(TarnelEAT, SizesFollowTheNextEntry)
{
    const TarnelEAT eat = Parse(TableBytes(DefaultRecords()));
    // Each size is the following record's address minus this record's address.
    for (const auto& [id, size] : std::vector<std::pair<std::uint16_t, std::int32_t>>{
             {10010, 512}, {10021, 4}, {11000, 4}, {11011, 512}, {3013, 4}, {1000, 8}, {3009, 8}})
        EXPECT_EQ(eat.SizeOf(id), size) << id;
    EXPECT_EQ(eat.AddressOf(1211), 4708);
    EXPECT_TRUE(eat.IsEntryInLogArea(10021, 4));
    EXPECT_FALSE(eat.IsEntryInLogArea(11021, 988));

    // Id 2 has an address, since another test reads it at 4756. Yet SizeOf refuses it with the
    // same message as the absent id 2000.
    for (const std::uint16_t id : {std::uint16_t{2}, std::uint16_t{2000}})
    {
        try
        {
            eat.SizeOf(id);
            ADD_FAILURE() << "no exception for " << id;
        }
        catch (const ResourceException& e)
        {
            EXPECT_EQ(std::string(e.what()), "id " + std::to_string(id) + " doesn't exist");
        }
    }
    EXPECT_THROW(eat.AddressOf(2000), ResourceException);

    // Sizes are 32-bit differences, taken modulo 2^32 whatever addresses a table holds.
    std::vector<Record> extremes = DefaultRecords();
    extremes.insert(extremes.begin(), {{2000, INT32_MIN}, {2001, 0}, {2002, INT32_MAX}, {2003, -1}});
    const TarnelEAT wrapping = Parse(TableBytes(extremes));
    // These records are inserted first, so each size comes from its neighbour. 0 − INT32_MIN =
    // 2^31 wraps to INT32_MIN, INT32_MAX − 0 = INT32_MAX, and −1 − INT32_MAX = −2^31 is INT32_MIN.
    EXPECT_EQ(wrapping.SizeOf(2000), INT32_MIN);
    EXPECT_EQ(wrapping.SizeOf(2001), INT32_MAX);
    EXPECT_EQ(wrapping.SizeOf(2002), INT32_MIN);
}

TEST(TarnelEAT, AFullTableCannotBeDumpedIntoItsArea)
{
    std::vector<Record> records;
    for (std::uint16_t k = 0; k < 85; ++k)
        records.push_back({static_cast<std::uint16_t>(100 + k), 4 * k});
    // 85 records need 4 + 85 × 6 = 514 bytes. All of them are read, because each starts below 512
    // and the last starts at 508, but they cannot be written back into 512 bytes.
    const TarnelEAT eat = Parse(TableBytes(records, 1, 512));
    EXPECT_EQ(eat.GetDatastore().GetItemCount(), 85);
    Bytes area(512, 0x55);
    EXPECT_THROW(eat.Dump(area.begin(), area.end()), ResourceException);
    // The refused dump must write nothing, not even the records that would fit.
    EXPECT_EQ(area, Bytes(512, 0x55));
}

TEST(TarnelEAT, EnsureConsistencyEqualsARebuildOfTheDefaultLayout)
{
    struct Change
    {
        const char* name;
        bool log;
        std::function<void(Properties&)> apply;
    };
    const std::vector<Change> changes = {
        {"second log item grows from 4 to 12 bytes", true,
         [](Properties& set) {
             set.SetProperty(10001, Property(Property::FloatElements{1, 2, 3}));
         }},
        {"a log vector shrinks and the last item grows", true,
         [](Properties& set)
         {
             set.SetProperty(10010, Property(Property::LongElements(100, 1)));
             set.SetProperty(10021, Property(Property::LongElements{1, 2}));
         }},
        {"the first log item loses its value", true,
         [](Properties& set) { set.GetProperty(10000).Assign(Bytes{}, true); }},
        {"a calibration item grows", false,
         [](Properties& set) { set.SetProperty(1000, Property(Property::FloatElements(5, 0.5F))); }},
        {"the last calibration item grows", false,
         [](Properties& set) {
             set.SetProperty(3013, Property(Property::LongElements{1, 2, 3}));
         }},
    };
    for (const Change& change : changes)
    {
        SCOPED_TRACE(change.name);
        Properties log = TarnelEAT::GetDefaultLogData();
        Properties calibration = TarnelEAT::GetDefaultCalibrationData();
        // Each case changes only one of the two sets. The other stays at its defaults, and Rebuilt
        // lays out both.
        change.apply(change.log ? log : calibration);

        TarnelEAT eat = Parse(TableBytes(DefaultRecords()));
        // EnsureConsistency gets only the changed set. Its records must still equal a rebuild of
        // all sections from both sets, with the same ids and addresses in the same order.
        eat.EnsureConsistency(change.log ? log : calibration);
        EXPECT_EQ(RecordsOf(eat), RecordsOf(Rebuilt(log, calibration)));
        for (const auto& [id, value] : (change.log ? log : calibration).GetDatastore())
            EXPECT_EQ(eat.SizeOf(id), static_cast<std::int32_t>(value.SizeOf())) << id;
        if (!change.log)
            continue;
        // A log change must also resize the backup copy, whose ids are the log ids plus 1000.
        for (const auto& [id, value] : log.GetDatastore())
            EXPECT_EQ(eat.SizeOf(static_cast<std::uint16_t>(id + 1000)),
                      static_cast<std::int32_t>(value.SizeOf()));
    }
}

TEST(TarnelEAT, EnsureConsistencyMovesOnlyWhatFollowsAChange)
{
    // The second of three items grows from 4 to 12 bytes; the item before keeps its address.
    TarnelEAT eat = Parse(TableBytes(DefaultRecords()));
    Properties set;
    set.SetProperty(1204, Property(std::int32_t{0}));
    set.SetProperty(1205, Property(Property::LongElements{0, 0, 0}));
    set.SetProperty(1207, Property(std::int32_t{0}));
    eat.EnsureConsistency(set);
    EXPECT_EQ(eat.AddressOf(1204), 4688);
    EXPECT_EQ(eat.AddressOf(1205), 4692);
    // 1207 follows 1205's 12 bytes: 4692 + 12 = 4704. 1208 and 2 are not in the set and are
    // expected at 4700 and 4756.
    EXPECT_EQ(eat.AddressOf(1207), 4704);
    EXPECT_EQ(eat.AddressOf(1208), 4700);
    EXPECT_EQ(eat.AddressOf(2), 4756);
}

TEST(TarnelEAT, EnsureConsistencyWithAnUnknownIdLeavesTheTableAsItWas)
{
    TarnelEAT eat = Parse(TableBytes(DefaultRecords()));
    const Bytes before = Dumped(eat);
    Properties log = TarnelEAT::GetDefaultLogData();
    log.SetProperty(10001, Property(Property::FloatElements{1, 2}));
    log.SetProperty(10013, Property(Property::FloatElements{1, 2}));
    log.SetProperty(2000, Property(std::int32_t{0}));
    // 2000 is not in the table, so the call throws. The unchanged dump shows that the earlier
    // changes to 10001 and 10013 in the same set were not applied either.
    EXPECT_THROW(eat.EnsureConsistency(log), ResourceException);
    EXPECT_EQ(Dumped(eat), before);
}

TEST(TarnelEAT, ParsePropertiesFromImageLeavesOutWhatItCannotRead)
{
    // Each item's size runs up to the next record.
    std::vector<Record> records = {
        {10000, 0},    {10001, 4},    // read: 4 bytes, then 96 bytes (24 floats)
        {10002, 100},  {10003, 96},   // a negative size; then read: 8094 bytes
        {10004, 8190}, {10005, 9000}, // run past the image
        {1211, 4708},  {1212, 4712},  // calibration: not selected
        {10012, -4},   {10013, 0},    // a negative address; then read: 8188 bytes
        {10020, 8188}, {1, 8192},     // read: ends exactly at the end of the image
    };
    // Filler records with address 0 bring the table to 50 records, or 304 bytes in the 6-byte
    // layout, which is above the smallest size the header check accepts.
    for (std::uint16_t k = 0; records.size() < 50; ++k)
        records.push_back({static_cast<std::uint16_t>(500 + k), 0});
    Bytes image = ImageWithTable(TableBytes(records));
    // These words are what 10000, the first float of 10001 and 10020 read: 0x3F800000 is 1.0F, and
    // 0xFFFFFFFE is −2 as a signed 32-bit value.
    PutLong(image, 0, 0x11223344);
    PutLong(image, 4, 0x3F800000);
    PutLong(image, 8188, 0xFFFFFFFE);
    const TarnelEAT eat(image.data() + 4096);

    const Properties log =
        ParsePropertiesFromImage(eat, ConfigurationDataConverter::IsLogParameter, image.data(), 0);
    // Four log ids are left out. 10002 has size 96 − 100 = −4, 10004 runs from 8190 past the
    // 8192-byte image, 10005 starts past it, and 10012 has address −4. 10013 overlaps 10000 and is
    // still read.
    EXPECT_EQ(log.GetPropertyKeys(), (std::list<std::uint16_t>{10000, 10001, 10003, 10013, 10020}));
    EXPECT_EQ(log.GetProperty(10001).SizeOf(), 96u);
    EXPECT_EQ(log.GetProperty(10013).SizeOf(), 8188u);
    EXPECT_EQ(log.GetProperty(10000).AsLong(), 0x11223344);
    EXPECT_EQ(log.GetProperty(10001).AsFloat(), 1.0F);
    EXPECT_EQ(log.GetProperty(10020).AsLong(), -2);
    EXPECT_EQ(log.GetName(), "");
    // The calibration filter picks only 1211 and 1212 from the same table.
    EXPECT_EQ(FilterIds(eat, ConfigurationDataConverter::IsCalibrationParameter),
              (std::list<std::uint16_t>{1211, 1212}));

    // No backup entries: nothing to read at ids + 1000.
    EXPECT_EQ(ParsePropertiesFromImage(eat, ConfigurationDataConverter::IsLogParameter, image.data(), 1000)
                  .GetItemCount(),
              0);
}

TEST(TarnelEAT, DefaultSetsAreSharedAndReadOnly)
{
    static_assert(std::is_const_v<std::remove_reference_t<decltype(TarnelEAT::GetDefaultLogData())>>);
    static_assert(std::is_const_v<std::remove_reference_t<decltype(TarnelEAT::GetDefaultCalibrationData())>>);
    // Both calls return the same object, so each default set is one shared instance.
    EXPECT_EQ(&TarnelEAT::GetDefaultLogData(), &TarnelEAT::GetDefaultLogData());
    EXPECT_EQ(TarnelEAT::GetDefaultLogData().GetItemCount(), 12);
    EXPECT_EQ(TarnelEAT::GetDefaultLogData().GetName(), "LogData");
    EXPECT_EQ(TarnelEAT::GetDefaultLogData().SizeOf(true), 1064u);
    EXPECT_EQ(TarnelEAT::GetDefaultCalibrationData().GetItemCount(), 28);
    EXPECT_EQ(TarnelEAT::GetDefaultCalibrationData().GetName(), "CalibrationData");
    EXPECT_EQ(TarnelEAT::GetDefaultCalibrationData().SizeOf(true), 148u);

    // The calibration defaults read back from the default image.
    const Bytes image = DefaultImage();
    const TarnelEAT eat(image.data() + 4096);
    const Properties calibration =
        ParsePropertiesFromImage(eat, ConfigurationDataConverter::IsCalibrationParameter, image.data(), 0);
    const Properties& defaults = TarnelEAT::GetDefaultCalibrationData();
    ASSERT_EQ(calibration.SizeOf(false), defaults.SizeOf(false));
    Bytes fromImage(calibration.SizeOf(false)), fromDefaults(defaults.SizeOf(false));
    calibration.Dump(fromImage.begin(), fromImage.end(), false, true);
    defaults.Dump(fromDefaults.begin(), fromDefaults.end(), false, true);
    // The default image's calibration items, read through its table, dump to the same bytes as the
    // built-in defaults.
    EXPECT_EQ(fromImage, fromDefaults);
}
