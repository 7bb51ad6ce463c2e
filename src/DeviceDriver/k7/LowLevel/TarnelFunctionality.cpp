/*
 * Turns plain integers and byte vectors into the big-endian byte arrays the byte-level back end
 * expects, and converts its answers back. The constructor obtains the back end for this machine
 * and resets the instrument, so a constructed object holds an instrument whose reset raised no
 * error. Every other method is a thin conversion around back-end calls. EEPROM writes are split
 * into 256-byte chunks, while EEPROM reads and firmware downloads go out as one transfer each,
 * limited by the 16-bit length field.
 */
#include "DeviceDriver/k7/LowLevel/TarnelFunctionality.h"

#include "DeviceDriver/k7/LowLevel/EndianConversion.h"
#include "Utilities/Exceptions/TraceGuard.h"

#include <algorithm>

namespace Vandrel::DeviceDriver::k7::LowLevel
{
namespace
{

using Vandrel::Utilities::Exceptions::LengthException;

constexpr std::size_t EEPROMChunkBytes = 256;
// The length field of 0xC4 and 0xCB, and a control request's data stage, are 16 bits.
constexpr std::size_t MaxTransferBytes = 0xFFFF;
// The reset value sent when the instrument is opened.
constexpr std::uint16_t ResetOnOpen = 0x1F;
constexpr bool WireOrder = true; // most significant byte first

} // namespace

TarnelFunctionality::TarnelFunctionality(Generic::EventListener* listener, int deviceIndex)
{
    VANDREL_TRACED_BEGIN
    m_device = TarnelFunctionalityByte::Instance(listener, deviceIndex);
    try
    {
        // If the reset fails, the back end is released before the exception leaves, so no object
        // keeps a reference to an instrument that failed its reset.
        Reset(ResetOnOpen);
    }
    catch (...)
    {
        m_device = Vandrel::Utilities::Tools::SmartPointer<TarnelFunctionalityByte>();
        throw;
    }
    VANDREL_TRACED_END
}

TarnelFunctionality::~TarnelFunctionality()
{
    VANDREL_TRACED_BEGIN
    m_device = Vandrel::Utilities::Tools::SmartPointer<TarnelFunctionalityByte>();
    VANDREL_TRACED_DESTRUCTOR_END
}

void TarnelFunctionality::removeListener(Generic::EventListener* listener)
{
    VANDREL_TRACED_BEGIN
    m_device->RemoveListener(listener);
    VANDREL_TRACED_END
}

void TarnelFunctionality::MeasureRequest(std::uint8_t* buffer, int length, int timeoutSeconds)
{
    VANDREL_TRACED_BEGIN
    m_device->MeasureRequest(buffer, length, timeoutSeconds);
    VANDREL_TRACED_END
}

void TarnelFunctionality::SetMeasureParameters(std::uint16_t first, std::uint16_t second, std::uint16_t third,
                                               std::uint8_t fourth)
{
    VANDREL_TRACED_BEGIN
    std::uint8_t firstBytes[2];
    std::uint8_t secondBytes[2];
    std::uint8_t thirdBytes[2];
    // Each 16-bit value becomes two bytes, high byte first, so 0x1234 gives {0x12, 0x34}. The
    // fourth value is already one byte and passes through.
    ShortToByteArray(first, firstBytes, WireOrder);
    ShortToByteArray(second, secondBytes, WireOrder);
    ShortToByteArray(third, thirdBytes, WireOrder);
    m_device->SetMeasureParameters(firstBytes, secondBytes, thirdBytes, fourth);
    VANDREL_TRACED_END
}

void TarnelFunctionality::GetMeasureParameters(std::uint16_t* first, std::uint16_t* second,
                                               std::uint16_t* third, std::uint8_t* fourth,
                                               std::uint8_t* fifth)
{
    VANDREL_TRACED_BEGIN
    std::uint8_t firstBytes[2] = {};
    std::uint8_t secondBytes[2] = {};
    std::uint8_t thirdBytes[2] = {};
    m_device->GetMeasureParameters(firstBytes, secondBytes, thirdBytes, fourth, fifth);
    ByteArrayToShort(firstBytes, *first, WireOrder);
    ByteArrayToShort(secondBytes, *second, WireOrder);
    ByteArrayToShort(thirdBytes, *third, WireOrder);
    VANDREL_TRACED_END
}

void TarnelFunctionality::SetMeasureMode(int mode)
{
    VANDREL_TRACED_BEGIN
    m_device->SetMeasureMode(mode);
    VANDREL_TRACED_END
}

void TarnelFunctionality::GetMeasureMode(std::uint8_t* first, std::uint8_t* second, std::uint8_t* third,
                                         std::uint8_t* fourth, std::uint8_t* fifth, std::uint8_t* sixth)
{
    VANDREL_TRACED_BEGIN
    m_device->GetMeasureMode(first, second, third, fourth, fifth, sixth);
    VANDREL_TRACED_END
}

void TarnelFunctionality::WriteEEPROM(std::uint32_t address, const std::vector<std::uint8_t>& data)
{
    VANDREL_TRACED_BEGIN
    for (std::size_t start = 0; start < data.size(); start += EEPROMChunkBytes)
    {
        // For example, 1064 bytes at 2048 go out as four 256-byte chunks at 2048, 2304, 2560 and
        // 2816, then a last chunk of 40 bytes at 3072. Empty data sends nothing, and every chunk
        // fits the 16-bit length field.
        const std::size_t chunk = std::min(EEPROMChunkBytes, data.size() - start);
        std::uint8_t addressBytes[4];
        std::uint8_t lengthBytes[2];
        LongToByteArray(static_cast<std::uint32_t>(address + start), addressBytes, WireOrder);
        ShortToByteArray(static_cast<std::uint16_t>(chunk), lengthBytes, WireOrder);
        m_device->WriteEEPROM(addressBytes, lengthBytes, data.data() + start, static_cast<int>(chunk));
    }
    VANDREL_TRACED_END
}

void TarnelFunctionality::ReadEEPROM(std::uint32_t address, std::vector<std::uint8_t>& buffer)
{
    VANDREL_TRACED_BEGIN
    if (buffer.empty())
        return;
    // The whole buffer goes out as one request, so its size must fit the 16-bit length field.
    if (buffer.size() > MaxTransferBytes)
        VANDREL_THROW(LengthException, "EEPROM read of " + std::to_string(buffer.size()) +
                                           " bytes: one read carries at most 65535");
    std::uint8_t addressBytes[4];
    std::uint8_t lengthBytes[2];
    LongToByteArray(address, addressBytes, WireOrder);
    ShortToByteArray(static_cast<std::uint16_t>(buffer.size()), lengthBytes, WireOrder);
    m_device->ReadEEPROM(addressBytes, lengthBytes, buffer.data(), static_cast<int>(buffer.size()));
    VANDREL_TRACED_END
}

void TarnelFunctionality::WriteCPLD(std::uint16_t first, std::uint16_t second, std::uint16_t third)
{
    VANDREL_TRACED_BEGIN
    std::uint8_t firstBytes[2];
    std::uint8_t secondBytes[2];
    std::uint8_t thirdBytes[2];
    // The three values go out as big-endian pairs in argument order.
    ShortToByteArray(first, firstBytes, WireOrder);
    ShortToByteArray(second, secondBytes, WireOrder);
    ShortToByteArray(third, thirdBytes, WireOrder);
    m_device->WriteCPLD(firstBytes, secondBytes, thirdBytes);
    VANDREL_TRACED_END
}

void TarnelFunctionality::ReadCPLD(std::uint16_t* value)
{
    VANDREL_TRACED_BEGIN
    std::uint8_t bytes[2] = {};
    m_device->ReadCPLD(bytes);
    ByteArrayToShort(bytes, *value, WireOrder);
    VANDREL_TRACED_END
}

void TarnelFunctionality::DownloadFirmware(std::uint16_t address, const std::vector<std::uint8_t>& bytes,
                                           bool toEEPROM)
{
    VANDREL_TRACED_BEGIN
    if (bytes.empty())
        return;
    if (bytes.size() > MaxTransferBytes)
        VANDREL_THROW(LengthException, "firmware of " + std::to_string(bytes.size()) +
                                           " bytes: one download carries at most 65535");
    const auto count = static_cast<int>(bytes.size());
    if (!toEEPROM)
    {
        // The RAM path hands the 16-bit address and the count to the back end without any byte
        // conversion.
        m_device->DownloadRAMFirmware(address, bytes.data(), count);
        return;
    }
    std::uint8_t addressBytes[4];
    std::uint8_t lengthBytes[2];
    // The EEPROM path widens the 16-bit address to the 4-byte address field, so 0x1234 becomes
    // {0x00, 0x00, 0x12, 0x34}.
    LongToByteArray(std::uint32_t{address}, addressBytes, WireOrder);
    ShortToByteArray(static_cast<std::uint16_t>(count), lengthBytes, WireOrder);
    m_device->DownloadEEPROMFirmware(addressBytes, lengthBytes, bytes.data(), count);
    VANDREL_TRACED_END
}

void TarnelFunctionality::GetMISC(std::uint8_t* first, std::uint16_t* second, std::uint8_t* third,
                                  std::uint16_t* fourth, std::uint16_t* fifth)
{
    VANDREL_TRACED_BEGIN
    std::uint8_t secondBytes[2] = {};
    std::uint8_t fourthBytes[2] = {};
    std::uint8_t fifthBytes[2] = {};
    m_device->GetMISC(first, secondBytes, third, fourthBytes, fifthBytes);
    ByteArrayToShort(secondBytes, *second, WireOrder);
    ByteArrayToShort(fourthBytes, *fourth, WireOrder);
    ByteArrayToShort(fifthBytes, *fifth, WireOrder);
    VANDREL_TRACED_END
}

void TarnelFunctionality::Reset(std::uint16_t value)
{
    VANDREL_TRACED_BEGIN
    std::uint8_t bytes[2];
    // The value goes out as two big-endian bytes; the constructor sends 0x1F here.
    ShortToByteArray(value, bytes, WireOrder);
    m_device->Reset(bytes);
    VANDREL_TRACED_END
}

void TarnelFunctionality::StartScan(int recordLength, int timeoutSeconds, int totalBytes)
{
    // The scan calls pass straight to the back end, with no length check or conversion at this
    // level.
    VANDREL_TRACED_BEGIN
    m_device->StartScan(recordLength, timeoutSeconds, totalBytes);
    VANDREL_TRACED_END
}

void TarnelFunctionality::GetScanData(std::uint8_t* destination, int* length)
{
    VANDREL_TRACED_BEGIN
    m_device->GetScanData(destination, length);
    VANDREL_TRACED_END
}

} // namespace Vandrel::DeviceDriver::k7::LowLevel
