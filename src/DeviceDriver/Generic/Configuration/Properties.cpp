/*
 * Keeps a named set of configuration items as a list of (id, Property) pairs in insertion order,
 * found by a linear scan over the ids. SetProperty replaces a value in place or appends a new
 * pair, so an id added only through it appears once; GetDatastore, however, hands out the list
 * itself for direct edits. SizeOf and Dump agree on one byte layout. Dump checks the room against
 * SizeOf before writing anything, then writes, for each item, an optional two-byte id followed by
 * the value bytes from Property::AsByteVector.
 */
#include "DeviceDriver/Generic/Configuration/Properties.h"

#include "DeviceDriver/k7/LowLevel/EndianConversion.h"
#include "Utilities/Exceptions/TraceGuard.h"
#include "Utilities/Tools/lexical_cast.h"

#include <algorithm>

namespace Vandrel::DeviceDriver::Generic::Configuration
{

using namespace Vandrel::Utilities::Exceptions;
using Vandrel::Utilities::Tools::lexical_cast;

Properties::Properties() = default;

Properties::Properties(const std::string& setName) : name(setName) {}

const std::string& Properties::GetName() const
{
    return name;
}

void Properties::SetName(const std::string& setName)
{
    VANDREL_TRACED_BEGIN
    name = setName;
    VANDREL_TRACED_END
}

std::uint16_t Properties::GetItemCount() const
{
    return static_cast<std::uint16_t>(items.size());
}

Properties::Datastore& Properties::GetDatastore()
{
    return items;
}

const Properties::Datastore& Properties::GetDatastore() const
{
    return items;
}

// Forwards to the const overload and casts the constness away again; this holds because *this is
// itself non-const here.
Property& Properties::GetProperty(std::uint16_t id)
{
    VANDREL_TRACED_BEGIN
    const Properties& self = *this;
    return const_cast<Property&>(self.GetProperty(id));
    VANDREL_TRACED_END
}

const Property& Properties::GetProperty(std::uint16_t id) const
{
    VANDREL_TRACED_BEGIN
    const Property* const value = Find(id);
    if (value == nullptr)
        VANDREL_THROW(ResourceException, "id " + lexical_cast<std::string>(id) + " doesn't exist");
    return *value;
    VANDREL_TRACED_END
}

void Properties::SetProperty(std::uint16_t id, const Property& value)
{
    // The linear search means each id keeps its first position: setting an existing id again
    // changes its value but not its place in the dump order.
    VANDREL_TRACED_BEGIN
    const auto found =
        std::find_if(items.begin(), items.end(), [id](const Item& item) { return item.first == id; });
    if (found != items.end())
        found->second = value;
    else
        items.emplace_back(id, value);
    VANDREL_TRACED_END
}

bool Properties::Contains(std::uint16_t id) const
{
    VANDREL_TRACED_BEGIN
    return Find(id) != nullptr;
    VANDREL_TRACED_END
}

std::list<std::uint16_t> Properties::GetPropertyKeys() const
{
    VANDREL_TRACED_BEGIN
    std::list<std::uint16_t> keys;
    for (const Item& item : items)
        keys.push_back(item.first);
    return keys;
    VANDREL_TRACED_END
}

std::uint32_t Properties::SizeOf(bool valuesOnly) const
{
    VANDREL_TRACED_BEGIN
    std::uint32_t size = 0;
    // Example: a FloatVector of 2 elements (8 bytes) plus a Long (4 bytes) gives 12 with
    // valuesOnly, and 16 with the ids.
    for (const Item& item : items)
        size += item.second.SizeOf() + (valuesOnly ? 0 : 2);
    return size;
    VANDREL_TRACED_END
}

void Properties::Dump(ByteIterator begin, ByteIterator end, bool valuesOnly, bool bigEndian) const
{
    VANDREL_TRACED_BEGIN
    const auto room = end - begin;
    // A reversed range gives a negative difference, which is caught here before the unsigned
    // comparison could wrap it into a huge room.
    if (room < 0 || SizeOf(valuesOnly) > static_cast<std::uint64_t>(room))
        VANDREL_THROW(ResourceException, "Configuration data dump target too small");
    ByteIterator position = begin;
    for (const Item& item : items)
    {
        if (!valuesOnly)
        {
            std::uint8_t id[2];
            k7::LowLevel::ShortToByteArray(item.first, id, bigEndian);
            // std::copy returns the end of what it wrote, so position carries straight on to the
            // value bytes and then to the next item.
            position = std::copy(id, id + 2, position);
        }
        const Property::Bytes value = item.second.AsByteVector(bigEndian);
        position = std::copy(value.begin(), value.end(), position);
    }
    VANDREL_TRACED_END
}

// The throws in this file build their own text and do not use this one.
std::string Properties::GetExceptionText(std::uint16_t id)
{
    VANDREL_TRACED_BEGIN
    return "Requested data is not available (ID " + lexical_cast<std::string>(id) + ")";
    VANDREL_TRACED_END
}

const Property* Properties::Find(std::uint16_t id) const
{
    const auto found =
        std::find_if(items.begin(), items.end(), [id](const Item& item) { return item.first == id; });
    // The pointer refers into the std::list, whose elements stay where they are while other items
    // are appended.
    return found == items.end() ? nullptr : &found->second;
}

} // namespace Vandrel::DeviceDriver::Generic::Configuration
