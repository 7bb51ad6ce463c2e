/*
 * Checks the byte-order helpers that write 16-bit, 32-bit and float values into raw buffers and
 * read them back. The expected arrays show the mapping: a third argument of true puts the most
 * significant byte first, and false puts it last. Signed values travel as their two's-complement
 * bits, and floats travel as their IEEE 754 bit pattern.
 */
#include "DeviceDriver/k7/LowLevel/EndianConversion.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

using namespace Vandrel::DeviceDriver::k7::LowLevel;
using Bytes2 = std::array<std::uint8_t, 2>;
using Bytes4 = std::array<std::uint8_t, 4>;

TEST(EndianConversion, ShortsBothOrdersAndSigned)
{
    Bytes2 bytes{};
    ShortToByteArray(std::uint16_t{0x1234}, bytes.data(), true);
    EXPECT_EQ(bytes, (Bytes2{0x12, 0x34}));
    ShortToByteArray(std::uint16_t{0x1234}, bytes.data(), false);
    EXPECT_EQ(bytes, (Bytes2{0x34, 0x12}));
    // As a 16-bit value, -2 is 0xFFFE, so most-significant-first order gives FF and then FE.
    ShortToByteArray(std::int16_t{-2}, bytes.data(), true);
    EXPECT_EQ(bytes, (Bytes2{0xFF, 0xFE}));

    std::uint16_t unsignedValue = 0;
    ByteArrayToShort(Bytes2{0x12, 0x34}.data(), unsignedValue, true);
    EXPECT_EQ(unsignedValue, 0x1234);
    ByteArrayToShort(Bytes2{0x12, 0x34}.data(), unsignedValue, false);
    EXPECT_EQ(unsignedValue, 0x3412);
    std::int16_t signedValue = 0;
    ByteArrayToShort(Bytes2{0xFF, 0xFE}.data(), signedValue, true);
    EXPECT_EQ(signedValue, -2);
}

TEST(EndianConversion, LongsBothOrdersAndSigned)
{
    Bytes4 bytes{};
    LongToByteArray(std::uint32_t{0x01020304}, bytes.data(), true);
    EXPECT_EQ(bytes, (Bytes4{1, 2, 3, 4}));
    LongToByteArray(std::uint32_t{0x01020304}, bytes.data(), false);
    EXPECT_EQ(bytes, (Bytes4{4, 3, 2, 1}));
    LongToByteArray(std::int32_t{-1}, bytes.data(), true);
    EXPECT_EQ(bytes, (Bytes4{0xFF, 0xFF, 0xFF, 0xFF}));

    std::uint32_t unsignedValue = 0;
    ByteArrayToLong(Bytes4{4, 3, 2, 1}.data(), unsignedValue, false);
    EXPECT_EQ(unsignedValue, 0x01020304u);
    // The first byte has its high bit set, so an unsigned target must read 0x80000001 and not a
    // sign-extended value.
    ByteArrayToLong(Bytes4{0x80, 0, 0, 1}.data(), unsignedValue, true);
    EXPECT_EQ(unsignedValue, 0x80000001u);
    std::int32_t signedValue = 0;
    ByteArrayToLong(Bytes4{0xFF, 0xFF, 0xFF, 0xFE}.data(), signedValue, true);
    EXPECT_EQ(signedValue, -2);
}

TEST(EndianConversion, FloatsTravelAsTheirBitPattern)
{
    Bytes4 bytes{};
    FloatToByteArray(1.0F, bytes.data(), true);
    EXPECT_EQ(bytes, (Bytes4{0x3F, 0x80, 0, 0}));
    // -1.0F differs from 1.0F only in the sign bit, which gives 0xBF800000, so
    // least-significant-first order puts 0xBF last.
    FloatToByteArray(-1.0F, bytes.data(), false);
    EXPECT_EQ(bytes, (Bytes4{0, 0, 0x80, 0xBF}));

    float value = 0;
    ByteArrayToFloat(Bytes4{0x3F, 0x80, 0, 0}.data(), value, true);
    EXPECT_EQ(value, 1.0F);
    // A NaN's payload survives the round trip.
    ByteArrayToFloat(Bytes4{0x7F, 0xC1, 0x23, 0x45}.data(), value, true);
    // Writing the value back must give the same four bytes, and that holds only if both directions
    // carry bits rather than convert the value.
    FloatToByteArray(value, bytes.data(), true);
    EXPECT_EQ(bytes, (Bytes4{0x7F, 0xC1, 0x23, 0x45}));
}
