// The operations of DeviceContext that open the instrument through the instrument library. The facade
// lives on the stack: however a call ends, its destruction closes the instrument and stops its
// listener thread.

#include "DeviceContext.h"

#include "DeviceDriver/k7/LowLevel/TarnelFunctionality.h"
#include "DeviceDriver/k7/Usb/USBBrowser.h"

#include <windows.h>

#include <array>

using Vandrel::DeviceDriver::k7::LowLevel::TarnelFunctionality;

namespace
{
// The first instrument the USB layer finds; the program passes no event listener.
constexpr int firstInstrument = 0;

// What a dark measurement asks of the instrument.
constexpr DWORD settleTimeMs = 1000;
constexpr std::uint16_t darkIntegrationTime = 294;
constexpr std::uint16_t darkSecondParameter = 0;
constexpr std::uint16_t darkThirdParameter = 1;
constexpr std::uint8_t darkFourthParameter = 6;
constexpr int darkTimeoutSeconds = 1;
} // namespace

void DeviceContext::readDarkValues(std::vector<int>& values)
{
    TarnelFunctionality instrument(nullptr, firstInstrument);
    Sleep(settleTimeMs);
    instrument.SetMeasureParameters(darkIntegrationTime, darkSecondParameter, darkThirdParameter,
                                    darkFourthParameter);
    std::array<std::uint8_t, darkAnswerSize> answer{};
    instrument.MeasureRequest(answer.data(), static_cast<int>(answer.size()), darkTimeoutSeconds);
    convertDarkValues(answer, values);
}

std::size_t DeviceContext::connectedInstrumentCount()
{
    return Vandrel::DeviceDriver::k7::USB::USBBrowser::Instance()->GetDevices().size();
}

void DeviceContext::writeEepromImage(std::span<const std::uint8_t, eepromImageSize> image)
{
    TarnelFunctionality instrument(nullptr, firstInstrument);
    instrument.WriteEEPROM(0, std::vector<std::uint8_t>(image.begin(), image.end()));
}
