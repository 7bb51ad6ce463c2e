#pragma once

// A named set of configuration items (16-bit property id, Property) in insertion order, with lookup by
// id and its byte form, with or without the ids.

#include "DeviceDriver/Generic/Configuration/Property.h"

#include <cstdint>
#include <list>
#include <string>
#include <utility>
#include <vector>

namespace Vandrel::DeviceDriver::Generic::Configuration
{

class Properties
{
public:
    using Item = std::pair<std::uint16_t, Property>;
    using Datastore = std::list<Item>;
    using ByteIterator = std::vector<std::uint8_t>::iterator;

    Properties();
    explicit Properties(const std::string& name);

    const std::string& GetName() const;
    void SetName(const std::string& name);
    // The count modulo 65536.
    std::uint16_t GetItemCount() const;
    Datastore& GetDatastore();
    const Datastore& GetDatastore() const;

    // A ResourceException "id <id> doesn't exist" when the set lacks the id.
    Property& GetProperty(std::uint16_t id);
    const Property& GetProperty(std::uint16_t id) const;
    // Replaces the value in place, or appends a new item at the end.
    void SetProperty(std::uint16_t id, const Property& value);
    bool Contains(std::uint16_t id) const;
    std::list<std::uint16_t> GetPropertyKeys() const;

    // Bytes of the dump: the values, plus 2 per item unless valuesOnly.
    std::uint32_t SizeOf(bool valuesOnly) const;
    // Writes exactly SizeOf(valuesOnly) bytes from begin: per item its id (unless valuesOnly), then its
    // value's byte form. A range that is too small, or reversed, is refused before anything is written.
    void Dump(ByteIterator begin, ByteIterator end, bool valuesOnly, bool bigEndian) const;

    static std::string GetExceptionText(std::uint16_t id);

private:
    const Property* Find(std::uint16_t id) const;

    Datastore items;
    std::string name;
};

} // namespace Vandrel::DeviceDriver::Generic::Configuration
