#include "DeviceContext.h"

#include "DeviceDriver/k7/LowLevel/EndianConversion.h"

#include <VistraTrax.h>

DeviceContext::DeviceContext()
{
    // The SDK library releases the instrument; whether it had it does not matter.
    setOption("Reset", "All");
}

void DeviceContext::convertDarkValues(std::span<const std::uint8_t, darkAnswerSize> answer,
                                      std::vector<int>& values)
{
    // Words above this are the negative values -2047 to -1.
    constexpr std::uint16_t largestPositive = 0xF800;
    values.resize(darkValueCount);
    for (std::size_t i = 0; i + 1 < darkValueCount; ++i)
    {
        std::uint16_t word = 0;
        Vandrel::DeviceDriver::k7::LowLevel::ByteArrayToShort(&answer[2 * i], word, true);
        values[i] = word > largestPositive ? static_cast<int>(word) - 0x10000 : static_cast<int>(word);
    }
    values[darkValueCount - 1] = values[darkValueCount - 2];
    values[0] = values[1];
}
