// The EEPROM image of a new instrument: the layout the memory model's image dump gives the default model.

#include "usb_test_support.h"

#include <cstring>

using namespace vistra::bench;
using namespace vistra::bench::usb;
using vistra::testing::Bytes;

namespace
{

std::uint32_t at32(const Bytes& image, std::size_t offset)
{
    return (std::uint32_t{image[offset]} << 24) | (std::uint32_t{image[offset + 1]} << 16) |
           (std::uint32_t{image[offset + 2]} << 8) | image[offset + 3];
}

std::uint16_t at16(const Bytes& image, std::size_t offset)
{
    return static_cast<std::uint16_t>((image[offset] << 8) | image[offset + 1]);
}

bool allBytes(const Bytes& image, std::size_t from, std::size_t to, std::uint8_t value)
{
    for (std::size_t offset = from; offset < to; ++offset)
        if (image[offset] != value)
            return false;
    return true;
}

// The address the allocation table gives an id; 0xFFFFFFFF when it has none.
std::uint32_t tableAddress(const Bytes& image, std::uint16_t id)
{
    const std::size_t size = at16(image, 4098);
    for (std::size_t record = 4100; record < 4096 + size; record += 6)
        if (at16(image, record) == id)
            return at32(image, record + 2);
    return 0xFFFFFFFFu;
}

TEST(EepromImage, DefaultLayoutAsTheImageDumpWritesIt)
{
    const Bytes image = defaultEepromImage(1041233);
    ASSERT_EQ(image.size(), 8192u);

    // Both usage-log copies: 1064 zero bytes, so the checksum item 10000 (0) holds; 0xFF behind each.
    EXPECT_TRUE(allBytes(image, 0, 1064, 0x00));
    EXPECT_TRUE(allBytes(image, 1064, 2048, 0xFF));
    EXPECT_TRUE(allBytes(image, 2048, 3112, 0x00));
    EXPECT_TRUE(allBytes(image, 3112, 4096, 0xFF));

    // The allocation table: version 1, size 334 (55 records), 0xFF after it up to the calibration values.
    EXPECT_EQ(at16(image, 4096), 1);
    EXPECT_EQ(at16(image, 4098), 334);
    EXPECT_TRUE(allBytes(image, 4096 + 334, 4608, 0xFF));
    const std::vector<std::pair<std::uint16_t, std::uint32_t>> records{
        {10000, 0},    {10010, 24}, {10011, 536}, {10021, 1060}, {1, 1064},    {11000, 2048}, {11010, 2072},
        {11021, 3108}, {3, 3112},   {1000, 4608}, {3001, 4648},  {1211, 4708}, {3013, 4752},  {2, 4756}};
    for (const auto& [id, address] : records)
        EXPECT_EQ(tableAddress(image, id), address) << "id " << id;
    EXPECT_EQ(at16(image, 4100), 10000) << "the main log's section comes first";
    EXPECT_EQ(at16(image, 4096 + 334 - 6), 2) << "the calibration section's end is last";

    // Calibration values: -1.0 floats, -1 integers, the serial number in 1211's place; 0xFF after them.
    EXPECT_EQ(at32(image, 4608), 0xBF800000u); // 1000, FloatVector
    EXPECT_EQ(at32(image, 4612), 0xBF800000u);
    EXPECT_EQ(at32(image, 4624), 0xFFFFFFFFu); // 1002, LongVector
    EXPECT_EQ(at32(image, 4680), 0xBF800000u); // 1221, Float
    EXPECT_EQ(at32(image, 4708), 1041233u);    // 1211
    EXPECT_EQ(at32(image, 4724), 0xBF800000u); // 3014, Float
    EXPECT_EQ(at32(image, 4752), 0xFFFFFFFFu); // 3013
    EXPECT_TRUE(allBytes(image, 4756, 8192, 0xFF));

    // Without a serial number 1211 keeps -1.
    EXPECT_EQ(at32(defaultEepromImage(std::nullopt), 4708), 0xFFFFFFFFu);
}

class InstrumentEeprom : public vistra::testing::UsbBench
{
};

TEST_F(InstrumentEeprom, ComesFromTheBenchFileOrTheSerialNumber)
{
    InstrumentConfig numbered = pro();
    numbered.serialNumber = "2030418";
    InstrumentConfig named = pro();
    named.serialNumber = "A-17";
    InstrumentConfig overridden = pro();
    overridden.usb.eepromSerialNumber = 77;
    InstrumentConfig given = pro();
    given.usb.eepromImage = Bytes(8192, 0x3C);
    attach({numbered, named, overridden, given});

    EXPECT_EQ(eeprom(0), defaultEepromImage(2030418));
    EXPECT_EQ(eeprom(1), defaultEepromImage(std::nullopt)) << "a serial number that is no number";
    EXPECT_EQ(eeprom(2), defaultEepromImage(77));
    EXPECT_EQ(eeprom(3), Bytes(8192, 0x3C));
    EXPECT_TRUE(eeprom(4).empty());

    EXPECT_THROW(setEeprom(0, Bytes(8191, 0)), std::invalid_argument);
    EXPECT_TRUE(setEeprom(0, Bytes(8192, 1)));
    EXPECT_EQ(eeprom(0), Bytes(8192, 1));
    EXPECT_FALSE(setEeprom(9, Bytes(8192, 1)));
}

} // namespace
