/*
 * Splits 16- and 32-bit integers into bytes and joins them back, in either byte order. The signed
 * overloads and the float pair reuse the unsigned ones by reinterpreting the same bits. Each
 * function reads or writes exactly two or four bytes at the pointer, so the caller must supply
 * that many.
 */
#include "DeviceDriver/k7/LowLevel/EndianConversion.h"

#include "Utilities/Exceptions/TraceGuard.h"

#include <bit>

namespace Vandrel::DeviceDriver::k7::LowLevel
{

void ShortToByteArray(std::uint16_t value, std::uint8_t* bytes, bool mostSignificantFirst)
{
    VANDREL_TRACED_BEGIN
    const auto high = static_cast<std::uint8_t>(value >> 8);
    const auto low = static_cast<std::uint8_t>(value & 0xFF);
    bytes[0] = mostSignificantFirst ? high : low;
    bytes[1] = mostSignificantFirst ? low : high;
    VANDREL_TRACED_END
}

void ShortToByteArray(std::int16_t value, std::uint8_t* bytes, bool mostSignificantFirst)
{
    VANDREL_TRACED_BEGIN
    ShortToByteArray(static_cast<std::uint16_t>(value), bytes, mostSignificantFirst);
    VANDREL_TRACED_END
}

void LongToByteArray(std::uint32_t value, std::uint8_t* bytes, bool mostSignificantFirst)
{
    VANDREL_TRACED_BEGIN
    for (int i = 0; i < 4; ++i)
    {
        // With most significant first, the shifts are 24, 16, 8, 0, so 0x12345678 becomes 12 34 56
        // 78. Otherwise they are 0, 8, 16, 24, giving 78 56 34 12.
        const int shift = mostSignificantFirst ? 24 - 8 * i : 8 * i;
        bytes[i] = static_cast<std::uint8_t>((value >> shift) & 0xFF);
    }
    VANDREL_TRACED_END
}

void LongToByteArray(std::int32_t value, std::uint8_t* bytes, bool mostSignificantFirst)
{
    VANDREL_TRACED_BEGIN
    LongToByteArray(static_cast<std::uint32_t>(value), bytes, mostSignificantFirst);
    VANDREL_TRACED_END
}

void ByteArrayToShort(const std::uint8_t* bytes, std::uint16_t& value, bool mostSignificantFirst)
{
    VANDREL_TRACED_BEGIN
    const std::uint8_t high = mostSignificantFirst ? bytes[0] : bytes[1];
    const std::uint8_t low = mostSignificantFirst ? bytes[1] : bytes[0];
    // Bytes 0x12 0x34 in most-significant-first order give 0x12 * 256 + 0x34 = 0x1234 = 4660.
    value = static_cast<std::uint16_t>(high * 256 + low);
    VANDREL_TRACED_END
}

void ByteArrayToShort(const std::uint8_t* bytes, std::int16_t& value, bool mostSignificantFirst)
{
    VANDREL_TRACED_BEGIN
    std::uint16_t bits = 0;
    ByteArrayToShort(bytes, bits, mostSignificantFirst);
    // Reinterpreting the unsigned bits keeps the two's complement value: 0xFFFE becomes -2.
    value = static_cast<std::int16_t>(bits);
    VANDREL_TRACED_END
}

void ByteArrayToLong(const std::uint8_t* bytes, std::uint32_t& value, bool mostSignificantFirst)
{
    VANDREL_TRACED_BEGIN
    std::uint32_t result = 0;
    for (int i = 0; i < 4; ++i)
        result = (result << 8) | bytes[mostSignificantFirst ? i : 3 - i];
    value = result;
    VANDREL_TRACED_END
}

void ByteArrayToLong(const std::uint8_t* bytes, std::int32_t& value, bool mostSignificantFirst)
{
    VANDREL_TRACED_BEGIN
    std::uint32_t bits = 0;
    ByteArrayToLong(bytes, bits, mostSignificantFirst);
    value = static_cast<std::int32_t>(bits);
    VANDREL_TRACED_END
}

void FloatToByteArray(float value, std::uint8_t* bytes, bool mostSignificantFirst)
{
    VANDREL_TRACED_BEGIN
    LongToByteArray(std::bit_cast<std::uint32_t>(value), bytes, mostSignificantFirst);
    VANDREL_TRACED_END
}

void ByteArrayToFloat(const std::uint8_t* bytes, float& value, bool mostSignificantFirst)
{
    VANDREL_TRACED_BEGIN
    std::uint32_t bits = 0;
    ByteArrayToLong(bytes, bits, mostSignificantFirst);
    value = std::bit_cast<float>(bits);
    VANDREL_TRACED_END
}

} // namespace Vandrel::DeviceDriver::k7::LowLevel
