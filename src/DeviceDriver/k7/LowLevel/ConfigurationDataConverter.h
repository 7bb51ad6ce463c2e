#pragma once

// The catalogue of the instrument's property ids: their groups, the zero-valued default of each known
// id (which fixes its type and usual element count), and the conversion of a Property to and from its
// big-endian bytes.

#include "DeviceDriver/Generic/Configuration/Property.h"

#include <cstdint>
#include <vector>

namespace Vandrel::DeviceDriver::k7::LowLevel::ConfigurationDataConverter
{

using Generic::Configuration::Property;

bool IsCalibrationParameter(std::uint16_t id);
bool IsLogParameter(std::uint16_t id);
bool IsMiscParameter(std::uint16_t id);
bool IsSpecialParameter(std::uint16_t id);
bool IsMeasureParameter(std::uint16_t id);
bool IsResetParameter(std::uint16_t id);
bool IsCPLDParameter(std::uint16_t id);
bool IsFirmwareDownloadParameter(std::uint16_t id);
// The measurement ids and 2011, 2014, 2015.
bool IsModeDependent(std::uint16_t id);

// A fresh zero-valued Property of the id's type; a DataException "invalid property id <id>" for an id
// without default.
Property GetDefaultProperty(std::uint16_t id);

// Assigns the big-endian bytes to value (its type stays, the element count follows the bytes).
Property& ByteArrayToConfigurationDataEntry(const std::vector<std::uint8_t>& bytes, Property& value);
// Replaces bytes by the big-endian byte form of value.
void ConfigurationDataEntryToByteArray(const Property& value, std::vector<std::uint8_t>& bytes);

} // namespace Vandrel::DeviceDriver::k7::LowLevel::ConfigurationDataConverter
