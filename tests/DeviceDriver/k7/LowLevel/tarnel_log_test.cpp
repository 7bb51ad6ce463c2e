/*
 * Tests TarnelLog, the in-memory log built from the log copies in an EEPROM image, using images
 * made by the image builder helpers. ReadLog parses the table at 4096 into a TarnelEAT and reads
 * the log from the image start, where the main copy lies at 0 and the backup at 2048, each 1064
 * bytes with its checksum long at offset 0. The tests cover how the checksum sums, the fallback
 * from main to backup to zeros, recovery from incomplete tables, when a dump is recommended, and
 * what Dump writes into a buffer.
 */
#include "DeviceDriver/k7/LowLevel/TarnelEAT.h"
#include "DeviceDriver/k7/LowLevel/TarnelLog.h"
#include "EepromImageBuilder.h"
#include "Utilities/Exceptions/Exceptions.h"

#include <gtest/gtest.h>

#include <bit>

using namespace Vandrel::DeviceDriver::k7::LowLevel;
using namespace Vandrel::DeviceDriver::Generic::Configuration;
using namespace EepromImages;
using Vandrel::Utilities::Exceptions::ResourceException;

namespace
{

// The key list TarnelEAT gives for its default log data, expected whenever the log is rebuilt from
// defaults.
std::list<std::uint16_t> DefaultLogIds()
{
    return TarnelEAT::GetDefaultLogData().GetPropertyKeys();
}

struct ImageAndTable
{
    // image is declared before eat, so it is filled before eat's constructor reads the table at
    // offset 4096 of it.
    explicit ImageAndTable(Bytes bytes) : image(std::move(bytes)), eat(image.data() + 4096) {}
    Bytes image;
    TarnelEAT eat;
};

TarnelLog ReadLog(const Bytes& image)
{
    // The table sits at 4096; the log is read from offset 0 at the locations the table gives.
    const TarnelEAT eat(image.data() + 4096);
    return TarnelLog(eat, image.data());
}

// Offsets within one copy: 10002 at 8, 10003 at 12, 10011's first element at 536.
constexpr std::size_t SpotCount = 8;
constexpr std::size_t ScanCount = 12;

} // namespace

TEST(TarnelLog, ChecksumSumsEveryElementButItsOwn)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<std::uint16_t, Property>> items;
        std::int32_t checksum;
    };
    // Raw 32-bit words are summed with wraparound: 1.0F adds its bit pattern 0x3F800000, -1 + 2
    // gives 1, 128 * 0x02000000 is 2^32 and wraps to 0, and the value stored in 10000 itself is
    // left out.
    const std::vector<Case> cases = {
        {"float bit pattern and long",
         {{10001, Property(1.0F)}, {10002, Property(std::int32_t{5})}},
         0x3F800005},
        {"negative values wrap",
         {{10002, Property(std::int32_t{-1})}, {10003, Property(std::int32_t{2})}},
         1},
        {"a vector's sum wraps", {{10010, Property(Property::LongElements(128, 0x02000000))}}, 0},
        {"the checksum item counts not",
         {{10000, Property(std::int32_t{77})}, {10005, Property(std::int32_t{3})}},
         3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TarnelLog log = ReadLog(DefaultImage());
        for (const auto& [id, value] : c.items)
            log.SetItem(id, value);
        EXPECT_EQ(log.CalculateChecksum(), c.checksum);
    }

    // Over a known image: the checksum word is the sum of the other words.
    Bytes image = DefaultImage();
    // With the checksum word at 0 made to match, 0xFFFFFFFF adds as -1, so 10000 reads 0x3F800000
    // + 5 - 1 + 10 and 10011's first element reads -1.
    PutLogCopy(image, 0, {{4, 0x3F800000}, {SpotCount, 5}, {536, 0xFFFFFFFF}, {1060, 10}});
    const TarnelLog log = ReadLog(image);
    EXPECT_TRUE(log.HasValidChecksum());
    EXPECT_EQ(log.GetItem(10000).AsLong(), 0x3F800000 + 5 - 1 + 10);
    EXPECT_EQ(log.GetItem(10011).AsLongVector()[0], -1);
}

TEST(TarnelLog, FallsBackFromMainCopyToBackupToZeros)
{
    struct Case
    {
        const char* name;
        bool mainValid;
        bool backupValid;
        std::int32_t spotCount; // 10002 afterwards
    };
    // The valid flag decides whether each copy's checksum holds: main is taken whenever it holds,
    // the backup otherwise, and zeros when neither does, each case ending as a consistent
    // default-id log with no dump recommended.
    for (const Case c :
         {Case{"main copy holds", true, false, 111}, Case{"backup copy holds", false, true, 222},
          Case{"both copies fail", false, false, 0}, Case{"both hold: main wins", true, true, 111}})
    {
        SCOPED_TRACE(c.name);
        Bytes image = DefaultImage();
        PutLogCopy(image, 0, {{SpotCount, 111}, {ScanCount, 7}}, c.mainValid);
        PutLogCopy(image, 2048, {{SpotCount, 222}}, c.backupValid);
        const TarnelLog log = ReadLog(image);
        EXPECT_EQ(log.GetName(), "MainLogData");
        EXPECT_EQ(log.GetPropertyKeys(), DefaultLogIds());
        EXPECT_EQ(log.GetItem(10002).AsLong(), c.spotCount);
        EXPECT_TRUE(log.HasValidChecksum());
        EXPECT_EQ(log.SizeOf(), 1064u);
        EXPECT_FALSE(log.IsDumpRecommended());
    }
}

TEST(TarnelLog, ACopyWhoseChecksumHoldsIsKeptAsRead)
{
    // The table locates only three log items; the main copy's checksum holds over them.
    std::vector<Record> records = {{10000, 0}, {10002, 4}, {10003, 8}, {1, 12}};
    // Records with ids from 500 at offset 0 fill the table to 50 entries; they are not log ids and
    // do not appear among the keys.
    for (std::uint16_t k = 0; records.size() < 50; ++k)
        records.push_back({static_cast<std::uint16_t>(500 + k), 0});
    Bytes image = ImageWithTable(TableBytes(records));
    // Checksum 9 = 4 + 5 over the words at 4 and 8, so the copy is accepted and keeps exactly the
    // three ids the table names.
    PutLong(image, 0, 9);
    PutLong(image, 4, 4);
    PutLong(image, 8, 5);
    const TarnelLog log = ReadLog(image);
    EXPECT_EQ(log.GetPropertyKeys(), (std::list<std::uint16_t>{10000, 10002, 10003}));
    EXPECT_EQ(log.GetItem(10003).AsLong(), 5);
}

TEST(TarnelLog, AnUnreadableLogBecomesTheDefaultSetAfterWhatWasRead)
{
    struct Case
    {
        const char* name;
        std::vector<Record> records;
        std::list<std::uint16_t> firstIds;
    };
    std::vector<Record> mainOnly(LogLayout);
    mainOnly.push_back({1, 1064});
    std::vector<Record> noLog;
    // Both copies lack the checksum item.
    std::vector<Record> partial = {{10002, 8}, {10003, 12}, {1, 16}, {11002, 2056}, {11003, 2060}, {3, 2064}};
    // Each table is padded to 50 records with ids from 500.
    for (std::vector<Record>* records : {&mainOnly, &noLog, &partial})
        for (std::uint16_t k = 0; records->size() < 50; ++k)
            records->push_back({static_cast<std::uint16_t>(500 + k), 0});

    for (const Case& c :
         {Case{"no backup entries", mainOnly, DefaultLogIds()}, Case{"no log entries", noLog, {}},
          Case{"two entries each, no checksum", partial, {10002, 10003}}})
    {
        SCOPED_TRACE(c.name);
        Bytes image = ImageWithTable(TableBytes(c.records));
        // The main copy gets a failing checksum, so the log cannot be taken from the image.
        PutLogCopy(image, 0, {{SpotCount, 3}}, false);
        TarnelLog log = ReadLog(image);
        // Expected keys are the ids the table did supply, then every default id not yet among
        // them; all values are zero, and a dump writes 1064 zero bytes, checksum included, over
        // the 0x55 fill.
        std::list<std::uint16_t> expected = c.firstIds;
        for (const std::uint16_t id : DefaultLogIds())
            if (std::find(expected.begin(), expected.end(), id) == expected.end())
                expected.push_back(id);
        EXPECT_EQ(log.GetPropertyKeys(), expected);
        EXPECT_EQ(log.SizeOf(), 1064u);
        EXPECT_EQ(log.GetItem(10002).AsLong(), 0);
        EXPECT_TRUE(log.HasValidChecksum());

        Bytes copy(1064, 0x55);
        log.Dump(copy.begin(), copy.end());
        EXPECT_EQ(copy, Bytes(1064, 0));
    }
}

TEST(TarnelLog, DumpIsRecommendedAfterTwentyChangesOrTheSixPendingItems)
{
    TarnelLog log = ReadLog(DefaultImage());
    // Nineteen changes leave no recommendation; the twentieth sets it, and a Dump clears it.
    for (int i = 1; i <= 19; ++i)
        log.SetItem(10002, Property(std::int32_t{i}));
    EXPECT_FALSE(log.IsDumpRecommended());
    log.SetItem(10002, Property(std::int32_t{20}));
    EXPECT_TRUE(log.IsDumpRecommended());

    Bytes copy(1064);
    log.Dump(copy.begin(), copy.end());
    EXPECT_FALSE(log.IsDumpRecommended());

    // Three of the six pending items, a dump, then the other three: recommended at the sixth.
    log.SetItem(10010, Property(Property::LongElements(128, 1)));
    log.SetItem(10011, Property(Property::LongElements(128, 2)));
    log.SetItem(10012, Property(std::int32_t{3}));
    log.Dump(copy.begin(), copy.end());
    log.SetItem(10013, Property(4.0F));
    // 10002 is not one of the six, so after 10013 and 10020 five are pending; 10021 completes the
    // set although only four changes followed the dump.
    log.SetItem(10002, Property(std::int32_t{5}));
    log.SetItem(10020, Property(std::int32_t{6}));
    EXPECT_FALSE(log.IsDumpRecommended());
    log.SetItem(10021, Property(std::int32_t{7}));
    EXPECT_TRUE(log.IsDumpRecommended());

    // The pending list starts again: six more of them recommend again after a dump.
    log.Dump(copy.begin(), copy.end());
    // Setting an item to its own value still counts as a change of that item.
    for (const std::uint16_t id : {10010, 10011, 10012, 10013, 10020})
        log.SetItem(id, log.GetItem(id));
    EXPECT_FALSE(log.IsDumpRecommended());
    log.SetItem(10021, Property(std::int32_t{8}));
    EXPECT_TRUE(log.IsDumpRecommended());
}

TEST(TarnelLog, DumpWritesOneCopyWithAFreshChecksum)
{
    TarnelLog log = ReadLog(DefaultImage());
    // Increments add to the current value: 0 + 5 - 2 gives 3 at offset 8, and 0.0 + 1.5 is stored
    // at offset 16.
    log.Increment(10002, std::int32_t{5});
    log.Increment(10002, std::int32_t{-2});
    log.Increment(10004, 1.5F);
    log.SetItem(20000, Property(std::int32_t{9})); // an id the log did not hold goes last

    // The appended id 20000 takes the four bytes after the 1064-byte layout, so the buffer needs
    // 1068; the checksum at 0 is 3 + the bits of 1.5F + 9.
    Bytes copy(1068, 0x55);
    log.Dump(copy.begin(), copy.end());
    EXPECT_EQ(GetLong(copy, SpotCount), 3u);
    EXPECT_EQ(GetLong(copy, 16), std::bit_cast<std::uint32_t>(1.5F));
    EXPECT_EQ(GetLong(copy, 1064), 9u);
    EXPECT_EQ(GetLong(copy, 0), 3u + std::bit_cast<std::uint32_t>(1.5F) + 9u);
    EXPECT_TRUE(log.HasValidChecksum());

    // The original 1064 bytes are now too few: Dump throws before writing anything, leaving the
    // 0x55 fill intact.
    Bytes small(1064, 0x55);
    EXPECT_THROW(log.Dump(small.begin(), small.end()), ResourceException);
    EXPECT_EQ(small, Bytes(1064, 0x55));
    // 10006 is not among the log's ids, so reading it throws.
    EXPECT_THROW(log.GetItem(10006), ResourceException);
}
