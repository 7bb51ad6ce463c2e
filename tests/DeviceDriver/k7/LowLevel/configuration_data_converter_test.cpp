/*
 * Checks the configuration-data converter: which group predicates hold for each catalogued id,
 * what default Property each id gets or that it throws, how many ids in a range have defaults, and
 * big-endian conversion between bytes and Property. GroupsOf folds the nine predicates into one
 * bit mask, so each catalogue row states all memberships in one number and any predicate that
 * holds unexpectedly shows as a different mask, e.g. 3009 must give Calibration | Special = 9.
 */
#include "DeviceDriver/k7/LowLevel/ConfigurationDataConverter.h"
#include "Utilities/Exceptions/Exceptions.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace Vandrel::DeviceDriver::k7::LowLevel::ConfigurationDataConverter;
using namespace Vandrel::DeviceDriver::Generic::Configuration;

namespace
{

// Bits of the groups an id belongs to.
constexpr unsigned Calibration = 1, Log = 2, Misc = 4, Special = 8, Measure = 16, Reset = 32, CPLD = 64,
                   Firmware = 128, ModeDependent = 256;

unsigned GroupsOf(std::uint16_t id)
{
    return (IsCalibrationParameter(id) ? Calibration : 0) | (IsLogParameter(id) ? Log : 0) |
           (IsMiscParameter(id) ? Misc : 0) | (IsSpecialParameter(id) ? Special : 0) |
           (IsMeasureParameter(id) ? Measure : 0) | (IsResetParameter(id) ? Reset : 0) |
           (IsCPLDParameter(id) ? CPLD : 0) | (IsFirmwareDownloadParameter(id) ? Firmware : 0) |
           (IsModeDependent(id) ? ModeDependent : 0);
}

struct Entry
{
    std::uint16_t id;
    unsigned groups;
    std::int32_t type; // NoType: no default
    // The number of 4-byte elements in the default value.
    std::size_t elements;
};

} // namespace

TEST(ConfigurationDataConverter, CatalogueGroupsAndDefaults)
{
    const std::vector<Entry> catalogue = {
        {1000, Calibration, FloatVector, 2},
        {1002, Calibration, LongVector, 2},
        {1004, Calibration, FloatVector, 2},
        {1102, Calibration, FloatVector, 2},
        {1205, Calibration, Long, 1},
        {1211, Calibration, Long, 1},
        {1222, Calibration, Float, 1},
        {2000, Measure | ModeDependent, Long, 1},
        {2009, Measure | ModeDependent, Float, 1},
        {2021, Measure | ModeDependent, Long, 1},
        {2004, Misc, Long, 1},
        {2017, Misc, Float, 1},
        {2005, 0, Long, 1},
        {2007, Reset, Long, 1},
        {2011, ModeDependent, Long, 1},
        {2015, ModeDependent, Long, 1},
        {3009, Calibration | Special, LongVector, 2},
        {3010, Calibration | Special, Long, 1},
        {3014, Calibration, Float, 1},
        {4000, Calibration, Long, 1},
        {10000, Log, Long, 1},
        {10004, Log, Float, 1},
        {10010, Log, LongVector, 128},
        {10011, Log, LongVector, 128},
        {10013, Log, Float, 1},
        {10021, Log, Long, 1},
        {20000, CPLD, Long, 1},
        {20001, 0, Long, 1},
        {20002, 0, Long, 1},
        {20003, Firmware, NoType, 0},
        // Inside the groups' ranges but in none of them, and beyond them.
        {0, 0, NoType, 0},
        {1005, 0, NoType, 0},
        {1206, 0, NoType, 0},
        {1209, 0, NoType, 0},
        {2018, 0, NoType, 0},
        {2019, 0, NoType, 0},
        {10006, 0, NoType, 0},
        {10009, 0, NoType, 0},
        {10014, 0, NoType, 0},
        {10019, 0, NoType, 0},
        {10100, 0, NoType, 0},
        {10200, 0, NoType, 0},
        {65535, 0, NoType, 0},
    };
    for (const Entry& e : catalogue)
    {
        SCOPED_TRACE(e.id);
        EXPECT_EQ(GroupsOf(e.id), e.groups);
        // An id without a default must throw DataException naming the id; the rest get all-zero
        // defaults.
        if (e.type == NoType)
        {
            try
            {
                GetDefaultProperty(e.id);
                ADD_FAILURE() << "no exception";
            }
            catch (const DataException& ex)
            {
                EXPECT_EQ(std::string(ex.what()), "invalid property id " + std::to_string(e.id));
            }
            continue;
        }
        const Property value = GetDefaultProperty(e.id);
        EXPECT_EQ(value.GetType(), e.type);
        // Four bytes per element, e.g. 10010 has 128 elements, so 512 zero bytes.
        EXPECT_EQ(value.SizeOf(), 4 * e.elements);
        EXPECT_EQ(value.AsByteVector(true), std::vector<std::uint8_t>(4 * e.elements, 0));
    }
}

TEST(ConfigurationDataConverter, SixtyThreeIdsHaveDefaultsCoveringEveryGroup)
{
    int withDefault = 0;
    // 20100 fits in 16 bits, so the cast below is exact; ids above it, such as 65535, are checked
    // only in the catalogue.
    for (unsigned id = 0; id <= 20100; ++id)
    {
        const auto id16 = static_cast<std::uint16_t>(id);
        bool hasDefault = true;
        try
        {
            GetDefaultProperty(id16);
        }
        catch (const DataException&)
        {
            hasDefault = false;
        }
        withDefault += hasDefault ? 1 : 0;
        // Every id of a group but the firmware download has a default.
        if ((GroupsOf(id16) & ~Firmware) != 0)
        {
            EXPECT_TRUE(hasDefault) << id;
        }
    }
    // 29 of these 63 appear in the catalogue with their types.
    EXPECT_EQ(withDefault, 63);
}

TEST(ConfigurationDataConverter, BigEndianConversionsReplaceTheirTarget)
{
    Property value(std::int32_t{0});
    // The eight bytes give two big-endian elements: 0,0,1,0 is 256 and 0,0,0,2 is 2; the target
    // takes the new length and keeps the Long type.
    ByteArrayToConfigurationDataEntry({0, 0, 1, 0, 0, 0, 0, 2}, value);
    EXPECT_EQ(value.AsLongVector(), (Property::LongElements{256, 2}));
    EXPECT_EQ(value.GetType(), Long);

    std::vector<std::uint8_t> bytes(20, 0x55);
    // The 20 prefilled bytes are replaced by exactly four, and -2 is written as FF FF FF FE.
    ConfigurationDataEntryToByteArray(Property(std::int32_t{-2}), bytes);
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF, 0xFE}));

    // A default-constructed Property has no type, so both directions throw.
    Property none;
    EXPECT_THROW(ByteArrayToConfigurationDataEntry({0, 0, 0, 1}, none), DataException);
    EXPECT_THROW(ConfigurationDataEntryToByteArray(none, bytes), DataException);
    // The failed conversion leaves the four bytes of the previous one.
    EXPECT_EQ(bytes.size(), 4u);
}
