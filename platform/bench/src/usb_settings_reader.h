#pragma once
// Inside the bench library: reading the USB side of the bench file. The bench file's reader calls these
// and adds its file name to the problem a UsbSettingsError names.

#include "bench/usb_settings.h"

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

namespace vistra::bench
{

class UsbSettingsError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// An instrument's "usb" section; where names it in messages; an EEPROM file named relatively is looked
// for beside the bench file, named benchSource.
UsbSettings parseUsbSettings(const nlohmann::json& section, const std::string& where,
                             const std::string& benchSource);

// Whether an entry of "faults" is one of the USB side's (it has a "fault" key).
bool isUsbFault(const nlohmann::json& entry);

// The USB entries of the "faults" array.
std::vector<UsbFault> parseUsbFaults(const nlohmann::json& faults);

} // namespace vistra::bench
