#pragma once

// One typed configuration value of the instrument: a run of 32-bit signed integers or of 32-bit floats
// with a type code, and its byte form (4 bytes per element) in either byte order.

#include <cstdint>
#include <vector>

namespace Vandrel::DeviceDriver::Generic::Configuration
{

enum PropertyType : std::int32_t
{
    NoType = -1,
    Long = 0,
    LongVector = 1,
    Float = 2,
    FloatVector = 3,
};

class Property
{
public:
    using FloatElements = std::vector<float>;
    using LongElements = std::vector<std::int32_t>;
    using Bytes = std::vector<std::uint8_t>;

    // No type; size 0 and no byte form.
    Property();
    explicit Property(const FloatElements& values);
    explicit Property(const LongElements& values);
    explicit Property(float value);
    explicit Property(std::int32_t value);
    // Sign-extended to a 32-bit Long.
    explicit Property(std::int16_t value);
    // The character taken as a signed 8-bit number, sign-extended to a 32-bit Long.
    explicit Property(char value);

    Property& Assign(const FloatElements& values);
    Property& Assign(const LongElements& values);
    Property& Assign(float value);
    Property& Assign(std::int32_t value);
    Property& Assign(std::int16_t value);
    Property& Assign(char value);
    // Keeps the type code and decodes floor(size / 4) elements of it from the bytes.
    Property& Assign(const Bytes& bytes, bool bigEndian);

    std::int32_t GetType() const;
    // 4 bytes per element of the type's sequence; 0 without a valid type.
    std::uint32_t SizeOf() const;
    // Element 0 of the sequence; a DataException when that sequence is empty.
    std::int32_t AsLong() const;
    float AsFloat() const;
    const LongElements& AsLongVector() const;
    const FloatElements& AsFloatVector() const;
    Bytes AsByteVector(bool bigEndian) const;

private:
    void AssignInternal(const FloatElements& values, std::int32_t typeCode);
    void AssignInternal(const LongElements& values, std::int32_t typeCode);
    bool HasValidType() const;
    bool HoldsFloats() const;

    FloatElements floatElements;
    LongElements longElements;
    std::int32_t type = NoType;
};

} // namespace Vandrel::DeviceDriver::Generic::Configuration
