#pragma once

// Byte-order conversion of 16- and 32-bit integers and 32-bit floats to and from byte arrays.
// The flag is true for the most significant byte first (the instrument's wire order).

#include <cstdint>

namespace Vandrel::DeviceDriver::k7::LowLevel
{

void ShortToByteArray(std::uint16_t value, std::uint8_t* bytes, bool mostSignificantFirst);
void ShortToByteArray(std::int16_t value, std::uint8_t* bytes, bool mostSignificantFirst);
void LongToByteArray(std::uint32_t value, std::uint8_t* bytes, bool mostSignificantFirst);
void LongToByteArray(std::int32_t value, std::uint8_t* bytes, bool mostSignificantFirst);

void ByteArrayToShort(const std::uint8_t* bytes, std::uint16_t& value, bool mostSignificantFirst);
void ByteArrayToShort(const std::uint8_t* bytes, std::int16_t& value, bool mostSignificantFirst);
void ByteArrayToLong(const std::uint8_t* bytes, std::uint32_t& value, bool mostSignificantFirst);
void ByteArrayToLong(const std::uint8_t* bytes, std::int32_t& value, bool mostSignificantFirst);

// The float travels as its IEEE 754 single-precision bit pattern.
void FloatToByteArray(float value, std::uint8_t* bytes, bool mostSignificantFirst);
void ByteArrayToFloat(const std::uint8_t* bytes, float& value, bool mostSignificantFirst);

} // namespace Vandrel::DeviceDriver::k7::LowLevel
