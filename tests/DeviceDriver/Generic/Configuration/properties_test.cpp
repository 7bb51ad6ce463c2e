/*
 * Tests the property set: items keep the order in which they were first added, lookups of missing
 * ids throw ResourceException, and copies keep the name. Dump writes the serialized set into an
 * iterator range, with or without ids and in either byte order, and only when the whole set fits.
 */
#include "DeviceDriver/Generic/Configuration/Properties.h"
#include "Utilities/Exceptions/Exceptions.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <list>
#include <string>
#include <vector>

using namespace Vandrel::DeviceDriver::Generic::Configuration;
using Vandrel::Utilities::Exceptions::ResourceException;
using Bytes = std::vector<std::uint8_t>;

namespace
{

// A set of one Long and one FloatVector of two elements: 16 bytes with ids, 12 without.
Properties LongAndFloats()
{
    Properties set("pair");
    set.SetProperty(1211, Property(std::int32_t{5}));
    // The ids are added out of numeric order, so the expected key list shows that insertion order
    // is kept.
    set.SetProperty(1000, Property(Property::FloatElements{1.0F, -1.0F}));
    return set;
}

} // namespace

TEST(Properties, ItemsKeepTheirPlaceAndMissingIdsAreReported)
{
    Properties set = LongAndFloats();
    // Setting an existing id replaces its value but keeps its place, so the keys stay 1211, 1000,
    // 65535.
    set.SetProperty(1211, Property(std::int32_t{6}));
    set.SetProperty(65535, Property(1.0F));
    EXPECT_EQ(set.GetPropertyKeys(), (std::list<std::uint16_t>{1211, 1000, 65535}));
    EXPECT_EQ(set.GetItemCount(), 3);
    EXPECT_EQ(set.GetProperty(1211).AsLong(), 6);

    // GetProperty gives access to the stored item, so assigning through it changes the set.
    set.GetProperty(1211).Assign(std::int32_t{9});
    EXPECT_EQ(set.GetProperty(1211).AsLong(), 9);

    EXPECT_FALSE(set.Contains(300));
    try
    {
        // A missing id throws instead of yielding an empty property, and the message names the id.
        set.GetProperty(300);
        FAIL() << "no exception";
    }
    catch (const ResourceException& e)
    {
        EXPECT_STREQ(e.what(), "id 300 doesn't exist");
    }
    EXPECT_EQ(Properties::GetExceptionText(65535), "Requested data is not available (ID 65535)");
}

TEST(Properties, CopiesCarryTheName)
{
    Properties named = LongAndFloats();
    const Properties copy(named);
    EXPECT_EQ(copy.GetName(), "pair");
    EXPECT_EQ(copy.GetPropertyKeys(), named.GetPropertyKeys());
    // Assigning a default set clears both the name and the items.
    named = Properties();
    EXPECT_EQ(named.GetName(), "");
    EXPECT_EQ(named.GetItemCount(), 0);
}

TEST(Properties, DumpWritesExactlyItsSizeOrNothing)
{
    struct Case
    {
        bool valuesOnly;
        std::size_t room;
        bool fits;
        Bytes written;
    };
    const Bytes withIds = {0x04, 0xBB, 0, 0, 0, 5, 0x03, 0xE8, 0x3F, 0x80, 0, 0, 0xBF, 0x80, 0, 0};
    const Bytes valuesOnly = {0, 0, 0, 5, 0x3F, 0x80, 0, 0, 0xBF, 0x80, 0, 0};
    // A room of exactly the size or more succeeds and leaves the extra bytes at 0x55; a room one
    // byte short throws and leaves every byte untouched.
    const std::vector<Case> cases = {
        {false, 16, true, withIds},   {false, 20, true, withIds},   {false, 15, false, {}},
        {true, 12, true, valuesOnly}, {true, 13, true, valuesOnly}, {true, 11, false, {}},
    };
    const Properties set = LongAndFloats();
    // With ids each item adds a 2-byte id: 2 + 4 for the Long plus 2 + 8 for the two floats gives
    // 16; without ids, 4 + 8 gives 12.
    EXPECT_EQ(set.SizeOf(false), 16u);
    EXPECT_EQ(set.SizeOf(true), 12u);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "valuesOnly " << c.valuesOnly << " room " << c.room);
        Bytes target(c.room, 0x55);
        if (c.fits)
            set.Dump(target.begin(), target.end(), c.valuesOnly, true);
        else
            EXPECT_THROW(set.Dump(target.begin(), target.end(), c.valuesOnly, true), ResourceException);
        Bytes expected = c.written;
        expected.resize(c.room, 0x55);
        EXPECT_EQ(target, expected);
    }

    Bytes littleEndian(6);
    Properties single;
    single.SetProperty(1211, Property(std::int32_t{5}));
    // With false as the last argument the output is little-endian, so the bytes of both the id and
    // the value are reversed.
    single.Dump(littleEndian.begin(), littleEndian.end(), false, false);
    EXPECT_EQ(littleEndian, (Bytes{0xBB, 0x04, 5, 0, 0, 0}));
}

TEST(Properties, DumpRefusesAReversedRangeAndAcceptsAnEmptyOne)
{
    Bytes target(32, 0x55);
    try
    {
        // A range whose end lies before its begin counts as too small and throws before anything
        // is written.
        LongAndFloats().Dump(target.begin() + 20, target.begin() + 4, true, true);
        FAIL() << "no exception";
    }
    catch (const ResourceException& e)
    {
        EXPECT_STREQ(e.what(), "Configuration data dump target too small");
    }
    EXPECT_EQ(target, Bytes(32, 0x55));

    const Properties empty;
    EXPECT_EQ(empty.SizeOf(false), 0u);
    EXPECT_EQ(empty.SizeOf(true), 0u);
    // An empty set fits an empty range, yet a reversed range still throws even though nothing
    // would be written.
    empty.Dump(target.begin(), target.begin(), false, true);
    EXPECT_THROW(empty.Dump(target.begin() + 1, target.begin(), false, true), ResourceException);
}

TEST(Properties, DumpStopsAtAnItemWithoutType)
{
    Properties set;
    set.SetProperty(1211, Property(std::int32_t{5}));
    set.SetProperty(1212, Property());
    set.SetProperty(1213, Property(1.0F));
    // The untyped item counts only its 2-byte id: 6 + 2 + 6 gives 14 with ids, and 4 + 0 + 4 gives
    // 8 without.
    EXPECT_EQ(set.SizeOf(false), 14u);
    EXPECT_EQ(set.SizeOf(true), 8u);

    Bytes target(16, 0x55);
    // Dump throws DataException at the untyped item after it has already written the first item
    // and the second item's id; the remaining bytes stay 0x55.
    EXPECT_THROW(set.Dump(target.begin(), target.end(), false, true), DataException);
    EXPECT_EQ(target,
              (Bytes{0x04, 0xBB, 0, 0, 0, 5, 0x04, 0xBC, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}));
}
