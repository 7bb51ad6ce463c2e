// Parses arbitrary 8192-byte EEPROM images the way the image model does: the allocation table at 4096,
// the usage log through it and the calibration values. Every image must either parse or be refused with
// a DataException; a parsed usage log always holds a valid checksum and dumps into its own size.
// Shorter inputs are padded with 0xFF (erased EEPROM), longer ones cut.

#include "DeviceDriver/k7/LowLevel/ConfigurationDataConverter.h"
#include "DeviceDriver/k7/LowLevel/TarnelEAT.h"
#include "DeviceDriver/k7/LowLevel/TarnelLog.h"
#include "Utilities/Exceptions/Exceptions.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

using namespace Vandrel::DeviceDriver::k7::LowLevel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::uint8_t> image(EEPROMImageSize, 0xFF);
    std::copy_n(data, std::min(size, image.size()), image.begin());
    try
    {
        const TarnelEAT eat(image.data() + TarnelEAT::ImageOffset);
        TarnelLog log(eat, image.data());
        const auto calibration = ParsePropertiesFromImage(
            eat, ConfigurationDataConverter::IsCalibrationParameter, image.data(), 0);
        if (!log.HasValidChecksum() || calibration.GetItemCount() > eat.GetDatastore().GetItemCount())
            std::abort();
        std::vector<std::uint8_t> copy(log.SizeOf());
        log.Dump(copy.begin(), copy.end());
    }
    catch (const DataException&)
    {
        // A corrupt table: refused.
    }
    return 0;
}
