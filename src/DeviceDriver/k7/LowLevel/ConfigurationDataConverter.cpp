/*
 * Sorts the instrument's configuration property ids into groups by fixed id tables, gives the
 * zero-filled default value of every id that has a shape, and converts a Property to and from
 * bytes, always in big-endian order. A group test is true when any of its ranges holds the id. The
 * byte conversions keep the Property's existing type, so a value to be filled from bytes needs a
 * type first, for example one from GetDefaultProperty.
 */
#include "DeviceDriver/k7/LowLevel/ConfigurationDataConverter.h"

#include "Utilities/Exceptions/TraceGuard.h"
#include "Utilities/Tools/lexical_cast.h"

#include <algorithm>
#include <string>

namespace Vandrel::DeviceDriver::k7::LowLevel::ConfigurationDataConverter
{

using namespace Vandrel::Utilities::Exceptions;
using namespace Generic::Configuration;
using Vandrel::Utilities::Tools::lexical_cast;

namespace
{

struct IdRange
{
    std::uint16_t first;
    std::uint16_t last;
};

// The ranges are inclusive at both ends: with {1204, 1205} and {1207, 1208}, id 1206 is outside
// while 1205 and 1207 are inside. Single ids appear as ranges whose two ends are equal.
template <std::size_t N> bool InRanges(std::uint16_t id, const IdRange (&ranges)[N])
{
    return std::any_of(std::begin(ranges), std::end(ranges),
                       [id](const IdRange& range) { return range.first <= id && id <= range.last; });
}

constexpr IdRange CalibrationIds[] = {{1000, 1004}, {1100, 1102}, {1204, 1205}, {1207, 1208}, {1211, 1213},
                                      {1221, 1222}, {3001, 3002}, {3007, 3014}, {4000, 4000}};
constexpr IdRange LogIds[] = {{10000, 10005}, {10010, 10013}, {10020, 10021}};
constexpr IdRange MiscIds[] = {{2004, 2004}, {2006, 2006}, {2012, 2013}, {2016, 2017}, {2020, 2020}};
constexpr IdRange MeasureIds[] = {{2000, 2003}, {2008, 2010}, {2021, 2021}};
constexpr IdRange ModeOnlyIds[] = {{2011, 2011}, {2014, 2015}};

// The default shape of every id that has one.
struct DefaultShape
{
    std::uint16_t id;
    PropertyType type;
    std::uint8_t elements;
};

// Searched linearly by id. The element count sets the length of the zero-filled default; for
// example, 10010 gets 128 integer zeros and 1000 gets 2 float zeros.
constexpr DefaultShape DefaultShapes[] = {
    {1000, FloatVector, 2}, {1001, FloatVector, 2}, {1002, LongVector, 2},    {1003, LongVector, 2},
    {1004, FloatVector, 2}, {1100, FloatVector, 2}, {1101, FloatVector, 2},   {1102, FloatVector, 2},
    {1204, Long, 1},        {1205, Long, 1},        {1207, Long, 1},          {1208, Long, 1},
    {1211, Long, 1},        {1212, Long, 1},        {1213, Float, 1},         {1221, Float, 1},
    {1222, Float, 1},       {2000, Long, 1},        {2001, Float, 1},         {2002, Long, 1},
    {2003, Long, 1},        {2004, Long, 1},        {2005, Long, 1},          {2006, Long, 1},
    {2007, Long, 1},        {2008, Long, 1},        {2009, Float, 1},         {2010, Long, 1},
    {2011, Long, 1},        {2012, Long, 1},        {2013, Long, 1},          {2014, Long, 1},
    {2015, Long, 1},        {2016, Float, 1},       {2017, Float, 1},         {2020, Long, 1},
    {2021, Long, 1},        {3001, Long, 1},        {3002, Long, 1},          {3007, Long, 1},
    {3008, Long, 1},        {3009, LongVector, 2},  {3010, Long, 1},          {3011, Long, 1},
    {3012, Long, 1},        {3013, Long, 1},        {3014, Float, 1},         {4000, Long, 1},
    {10000, Long, 1},       {10001, Float, 1},      {10002, Long, 1},         {10003, Long, 1},
    {10004, Float, 1},      {10005, Long, 1},       {10010, LongVector, 128}, {10011, LongVector, 128},
    {10012, Long, 1},       {10013, Float, 1},      {10020, Long, 1},         {10021, Long, 1},
    {20000, Long, 1},       {20001, Long, 1},       {20002, Long, 1},
};

} // namespace

bool IsCalibrationParameter(std::uint16_t id)
{
    VANDREL_TRACED_BEGIN
    return InRanges(id, CalibrationIds);
    VANDREL_TRACED_END
}

bool IsLogParameter(std::uint16_t id)
{
    VANDREL_TRACED_BEGIN
    return InRanges(id, LogIds);
    VANDREL_TRACED_END
}

bool IsMiscParameter(std::uint16_t id)
{
    VANDREL_TRACED_BEGIN
    return InRanges(id, MiscIds);
    VANDREL_TRACED_END
}

bool IsSpecialParameter(std::uint16_t id)
{
    VANDREL_TRACED_BEGIN
    return id == 3009 || id == 3010;
    VANDREL_TRACED_END
}

bool IsMeasureParameter(std::uint16_t id)
{
    VANDREL_TRACED_BEGIN
    return InRanges(id, MeasureIds);
    VANDREL_TRACED_END
}

bool IsResetParameter(std::uint16_t id)
{
    VANDREL_TRACED_BEGIN
    return id == 2007;
    VANDREL_TRACED_END
}

bool IsCPLDParameter(std::uint16_t id)
{
    VANDREL_TRACED_BEGIN
    return id == 20000;
    VANDREL_TRACED_END
}

bool IsFirmwareDownloadParameter(std::uint16_t id)
{
    VANDREL_TRACED_BEGIN
    return id == 20003;
    VANDREL_TRACED_END
}

// This covers 2011, 2014 and 2015 plus every measure id, for example 2000 to 2003 and 2021.
bool IsModeDependent(std::uint16_t id)
{
    VANDREL_TRACED_BEGIN
    return InRanges(id, ModeOnlyIds) || IsMeasureParameter(id);
    VANDREL_TRACED_END
}

Property GetDefaultProperty(std::uint16_t id)
{
    VANDREL_TRACED_BEGIN
    const auto shape = std::find_if(std::begin(DefaultShapes), std::end(DefaultShapes),
                                    [id](const DefaultShape& entry) { return entry.id == id; });
    // An id missing from the shape table, such as 2018, throws a DataException rather than getting
    // a default.
    if (shape == std::end(DefaultShapes))
        VANDREL_THROW(DataException, "invalid property id " + lexical_cast<std::string>(id));
    switch (shape->type)
    {
    case Long:
        return Property(std::int32_t{0});
    case Float:
        return Property(0.0F);
    case LongVector:
        return Property(Property::LongElements(shape->elements, 0));
    // FloatVector is the only type left in the table, so it reaches this branch.
    default:
        return Property(Property::FloatElements(shape->elements, 0.0F));
    }
    VANDREL_TRACED_END
}

Property& ByteArrayToConfigurationDataEntry(const std::vector<std::uint8_t>& bytes, Property& value)
{
    VANDREL_TRACED_BEGIN
    return value.Assign(bytes, true);
    VANDREL_TRACED_END
}

void ConfigurationDataEntryToByteArray(const Property& value, std::vector<std::uint8_t>& bytes)
{
    VANDREL_TRACED_BEGIN
    bytes = value.AsByteVector(true);
    VANDREL_TRACED_END
}

} // namespace Vandrel::DeviceDriver::k7::LowLevel::ConfigurationDataConverter
