/*
 * Tests a single configuration value: its type, chosen by constructor or by typed Assign, its
 * size, its big- and little-endian byte forms, and assignment from raw bytes, which keeps the
 * current type. A value holds either a sequence of longs or a sequence of floats while the other
 * stays empty. A value without a type has type -1 and no byte form.
 */
#include "DeviceDriver/Generic/Configuration/Property.h"
#include "Utilities/Exceptions/Exceptions.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

using namespace Vandrel::DeviceDriver::Generic::Configuration;
using Bytes = std::vector<std::uint8_t>;

namespace
{

// One constructed value with its expected type code and its big-endian bytes.
struct TypedCase
{
    std::string name;
    Property value;
    std::int32_t type;
    Bytes bigEndian;
};

// Runs call and expects DataException with the invalid-type message; ADD_FAILURE records a missing
// throw but lets the caller's remaining checks run.
template <class Call> void ExpectInvalidType(Call call)
{
    try
    {
        call();
        ADD_FAILURE() << "no exception";
    }
    catch (const DataException& e)
    {
        EXPECT_STREQ(e.what(), "Invalid configuration data type.");
    }
}

} // namespace

TEST(Property, EachConstructorGivesItsTypeAndByteForm)
{
    // char and int16 values become a Long with their sign kept, which the AsLong checks below
    // confirm as -1 and -2.
    const std::vector<TypedCase> cases = {
        {"char 255", Property(static_cast<char>(0xFF)), Long, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"char 'A'", Property('A'), Long, {0, 0, 0, 0x41}},
        {"int16 -2", Property(std::int16_t{-2}), Long, {0xFF, 0xFF, 0xFF, 0xFE}},
        {"int32", Property(std::int32_t{16909060}), Long, {1, 2, 3, 4}},
        {"float 1.0", Property(1.0F), Float, {0x3F, 0x80, 0, 0}},
        {"long vector",
         Property(Property::LongElements{1, -1}),
         LongVector,
         {0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"float vector",
         Property(Property::FloatElements{-1.0F, 2.0F}),
         FloatVector,
         {0xBF, 0x80, 0, 0, 0x40, 0, 0, 0}},
        {"empty float vector", Property(Property::FloatElements{}), FloatVector, {}},
    };
    for (const TypedCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.value.GetType(), c.type);
        EXPECT_EQ(c.value.SizeOf(), c.bigEndian.size());
        EXPECT_EQ(c.value.AsByteVector(true), c.bigEndian);
        const Bytes littleEndian = c.value.AsByteVector(false);
        // Little-endian reverses each 4-byte element in place: index i maps to i / 4 * 4 + 3 - i %
        // 4, so little-endian byte 0 is big-endian byte 3 and byte 5 is byte 6.
        for (std::size_t i = 0; i < c.bigEndian.size(); ++i)
            EXPECT_EQ(littleEndian[i], c.bigEndian[i / 4 * 4 + 3 - i % 4]);
        const bool floats = c.type == Float || c.type == FloatVector;
        // The sequence of the other kind must be empty: a float value holds no longs and a long
        // value holds no floats.
        EXPECT_EQ(floats ? c.value.AsLongVector().size() : c.value.AsFloatVector().size(), 0u);
    }
    EXPECT_EQ(Property(static_cast<char>(0xFF)).AsLong(), -1);
    EXPECT_EQ(Property(std::int16_t{-2}).AsLong(), -2);
}

TEST(Property, BytesRoundTripBitForBitInBothOrders)
{
    // Not-a-number patterns (quiet with payload, signalling), infinity and negative zero included.
    const std::vector<std::uint32_t> patterns = {0x7FC00001, 0x7F800001, 0xFFBFFFFF,
                                                 0xFF800000, 0x80000000, 1};
    for (const bool bigEndian : {true, false})
        for (const std::uint32_t pattern : patterns)
        {
            SCOPED_TRACE(pattern);
            Property asFloat(0.0F);
            Property asLong(std::int32_t{0});
            const Bytes bytes = Property(static_cast<std::int32_t>(pattern)).AsByteVector(bigEndian);
            // The same four bytes go into a Float and a Long, and both must give back the exact
            // pattern; the float must also give back the same bytes.
            asFloat.Assign(bytes, bigEndian);
            asLong.Assign(bytes, bigEndian);
            EXPECT_EQ(std::bit_cast<std::uint32_t>(asFloat.AsFloat()), pattern);
            EXPECT_EQ(asFloat.AsByteVector(bigEndian), bytes);
            EXPECT_EQ(static_cast<std::uint32_t>(asLong.AsLong()), pattern);
        }
}

TEST(Property, AssignFromBytesKeepsTheTypeAndTakesWholeElements)
{
    Property floats(Property::FloatElements{});
    // Ten bytes give two whole floats, and the trailing two bytes are dropped.
    floats.Assign(Bytes{0x3F, 0x80, 0, 0, 0x40, 0, 0, 0, 0xAA, 0xBB}, true);
    EXPECT_EQ(floats.GetType(), FloatVector);
    EXPECT_EQ(floats.AsFloatVector(), (Property::FloatElements{1.0F, 2.0F}));

    Property longValue(std::int32_t{7});
    // A Long keeps both elements of the eight bytes, while AsLong returns the first.
    longValue.Assign(Bytes{0, 0, 0, 5, 0, 0, 0, 6}, true);
    EXPECT_EQ(longValue.GetType(), Long);
    EXPECT_EQ(longValue.SizeOf(), 8u);
    EXPECT_EQ(longValue.AsLong(), 5);

    // With false the bytes are read as little-endian.
    longValue.Assign(Bytes{4, 3, 2, 1}, false);
    EXPECT_EQ(longValue.AsLong(), 0x01020304);

    // Fewer than four bytes leave no element: the type stays Long, the size is 0 and AsLong
    // throws.
    for (const Bytes& tooShort : {Bytes{1, 2, 3}, Bytes{}})
    {
        longValue.Assign(tooShort, true);
        EXPECT_EQ(longValue.GetType(), Long);
        EXPECT_EQ(longValue.SizeOf(), 0u);
        EXPECT_THROW(longValue.AsLong(), DataException);
    }
    // An empty float vector has no first element, so AsFloat throws as well.
    EXPECT_THROW(Property(Property::FloatElements{}).AsFloat(), DataException);
}

TEST(Property, TypedAssignReplacesTypeAndEmptiesTheOtherSequence)
{
    Property value(Property::LongElements{1, 2, 3});
    // Assigning a float turns a LongVector into a one-element Float and empties the longs.
    value.Assign(1.5F);
    EXPECT_EQ(value.GetType(), Float);
    EXPECT_EQ(value.AsFloatVector(), (Property::FloatElements{1.5F}));
    EXPECT_TRUE(value.AsLongVector().empty());

    value.Assign(Property::LongElements{4, 5});
    EXPECT_EQ(value.GetType(), LongVector);
    EXPECT_EQ(value.AsLongVector(), (Property::LongElements{4, 5}));
    EXPECT_TRUE(value.AsFloatVector().empty());

    // Assign returns the value itself, so calls can chain; small integers become a Long with their
    // sign kept.
    EXPECT_EQ(value.Assign(std::int16_t{-3}).AsLong(), -3);
    EXPECT_EQ(value.Assign(static_cast<char>(-128)).AsLong(), -128);
    EXPECT_EQ(value.GetType(), Long);
}

TEST(Property, WithoutTypeHasNoByteForm)
{
    Property none;
    EXPECT_EQ(none.GetType(), -1);
    EXPECT_EQ(none.SizeOf(), 0u);
    ExpectInvalidType([&] { none.AsByteVector(true); });
    // Raw bytes need a type to decode into, so Assign throws and the value stays untyped.
    ExpectInvalidType([&] { none.Assign(Bytes{0, 0, 0, 1}, true); });
    EXPECT_EQ(none.GetType(), -1);
    EXPECT_TRUE(none.AsLongVector().empty());
}
