/*
 * Stores one configuration value as either a sequence of floats or a sequence of 32-bit integers,
 * with a type code telling which of the two counts. Every value constructor and value Assign goes
 * through AssignInternal, which empties the other sequence, so only the sequence matching the type
 * holds data. Assign from bytes keeps the current type and decodes 4 bytes per element.
 * AsByteVector encodes the same way and SizeOf gives 4 times the element count, so bytes written
 * and read back in the same order return the same elements.
 */
#include "DeviceDriver/Generic/Configuration/Property.h"

#include "DeviceDriver/k7/LowLevel/EndianConversion.h"
#include "Utilities/Exceptions/TraceGuard.h"

namespace Vandrel::DeviceDriver::Generic::Configuration
{

namespace
{
const char* const InvalidTypeText = "Invalid configuration data type.";
}

using namespace Vandrel::Utilities::Exceptions;
namespace Endian = Vandrel::DeviceDriver::k7::LowLevel;

Property::Property() = default;

Property::Property(const FloatElements& values)
{
    VANDREL_TRACED_BEGIN
    AssignInternal(values, FloatVector);
    VANDREL_TRACED_END
}

Property::Property(const LongElements& values)
{
    VANDREL_TRACED_BEGIN
    AssignInternal(values, LongVector);
    VANDREL_TRACED_END
}

Property::Property(float value)
{
    VANDREL_TRACED_BEGIN
    AssignInternal(FloatElements{value}, Float);
    VANDREL_TRACED_END
}

Property::Property(std::int32_t value)
{
    VANDREL_TRACED_BEGIN
    AssignInternal(LongElements{value}, Long);
    VANDREL_TRACED_END
}

Property::Property(std::int16_t value)
{
    VANDREL_TRACED_BEGIN
    AssignInternal(LongElements{value}, Long);
    VANDREL_TRACED_END
}

Property::Property(char value)
{
    VANDREL_TRACED_BEGIN
    AssignInternal(LongElements{static_cast<std::int8_t>(value)}, Long);
    VANDREL_TRACED_END
}

Property& Property::Assign(const FloatElements& values)
{
    VANDREL_TRACED_BEGIN
    AssignInternal(values, FloatVector);
    return *this;
    VANDREL_TRACED_END
}

Property& Property::Assign(const LongElements& values)
{
    VANDREL_TRACED_BEGIN
    AssignInternal(values, LongVector);
    return *this;
    VANDREL_TRACED_END
}

Property& Property::Assign(float value)
{
    VANDREL_TRACED_BEGIN
    AssignInternal(FloatElements{value}, Float);
    return *this;
    VANDREL_TRACED_END
}

Property& Property::Assign(std::int32_t value)
{
    VANDREL_TRACED_BEGIN
    AssignInternal(LongElements{value}, Long);
    return *this;
    VANDREL_TRACED_END
}

Property& Property::Assign(std::int16_t value)
{
    VANDREL_TRACED_BEGIN
    AssignInternal(LongElements{value}, Long);
    return *this;
    VANDREL_TRACED_END
}

Property& Property::Assign(char value)
{
    VANDREL_TRACED_BEGIN
    AssignInternal(LongElements{static_cast<std::int8_t>(value)}, Long);
    return *this;
    VANDREL_TRACED_END
}

Property& Property::Assign(const Bytes& bytes, bool bigEndian)
{
    VANDREL_TRACED_BEGIN
    if (!HasValidType())
        VANDREL_THROW(DataException, InvalidTypeText);
    // Trailing bytes beyond a multiple of 4 are ignored: 10 bytes give 2 elements. An empty vector
    // leaves an empty sequence of the current type.
    const std::size_t count = bytes.size() / 4;
    if (HoldsFloats())
    {
        FloatElements decoded(count);
        for (std::size_t i = 0; i < count; ++i)
            Endian::ByteArrayToFloat(&bytes[4 * i], decoded[i], bigEndian);
        // The elements are decoded into a fresh vector and swapped in only afterwards, so the old
        // elements stay until the whole decode has finished.
        floatElements.swap(decoded);
    }
    else
    {
        LongElements decoded(count);
        for (std::size_t i = 0; i < count; ++i)
            Endian::ByteArrayToLong(&bytes[4 * i], decoded[i], bigEndian);
        longElements.swap(decoded);
    }
    return *this;
    VANDREL_TRACED_END
}

std::int32_t Property::GetType() const
{
    return type;
}

std::uint32_t Property::SizeOf() const
{
    VANDREL_TRACED_BEGIN
    if (!HasValidType())
        return 0;
    return static_cast<std::uint32_t>(4 * (HoldsFloats() ? floatElements.size() : longElements.size()));
    VANDREL_TRACED_END
}

std::int32_t Property::AsLong() const
{
    VANDREL_TRACED_BEGIN
    if (longElements.empty())
        VANDREL_THROW(DataException, "Configuration data holds no integer value");
    return longElements.front();
    VANDREL_TRACED_END
}

float Property::AsFloat() const
{
    VANDREL_TRACED_BEGIN
    if (floatElements.empty())
        VANDREL_THROW(DataException, "Configuration data holds no float value");
    return floatElements.front();
    VANDREL_TRACED_END
}

const Property::LongElements& Property::AsLongVector() const
{
    return longElements;
}

const Property::FloatElements& Property::AsFloatVector() const
{
    return floatElements;
}

Property::Bytes Property::AsByteVector(bool bigEndian) const
{
    VANDREL_TRACED_BEGIN
    if (!HasValidType())
        VANDREL_THROW(DataException, InvalidTypeText);
    // The vector is sized from SizeOf, giving exactly 4 bytes for each element written by the
    // loops below.
    Bytes bytes(SizeOf());
    if (HoldsFloats())
        for (std::size_t i = 0; i < floatElements.size(); ++i)
            Endian::FloatToByteArray(floatElements[i], &bytes[4 * i], bigEndian);
    else
        for (std::size_t i = 0; i < longElements.size(); ++i)
            Endian::LongToByteArray(longElements[i], &bytes[4 * i], bigEndian);
    return bytes;
    VANDREL_TRACED_END
}

void Property::AssignInternal(const FloatElements& values, std::int32_t typeCode)
{
    VANDREL_TRACED_BEGIN
    FloatElements copy(values);
    // Swapping with a temporary releases the other sequence's storage, not only its elements.
    LongElements().swap(longElements);
    floatElements.swap(copy);
    type = typeCode;
    VANDREL_TRACED_END
}

void Property::AssignInternal(const LongElements& values, std::int32_t typeCode)
{
    VANDREL_TRACED_BEGIN
    LongElements copy(values);
    FloatElements().swap(floatElements);
    longElements.swap(copy);
    type = typeCode;
    VANDREL_TRACED_END
}

bool Property::HasValidType() const
{
    // The unsigned cast turns NoType (-1) into 4294967295, so a single comparison rejects it along
    // with any code above FloatVector (3).
    return static_cast<std::uint32_t>(type) <= static_cast<std::uint32_t>(FloatVector);
}

bool Property::HoldsFloats() const
{
    return type == Float || type == FloatVector;
}

} // namespace Vandrel::DeviceDriver::Generic::Configuration
