// The USB side of the bench file: an instrument's "usb" section and the USB entries of "faults".

#include "bench/bench_file.h"
#include "bench/usb.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace vistra::bench;

namespace
{

// Each test gets its own folder from mkdtemp; a relative eeprom name in a bench resolves against
// the bench file's folder, as the expected messages show, so images written here are found and
// tests never share files.
class UsbBenchFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "usb-bench-XXXXXX").string();
        folder = mkdtemp(pattern.data());
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    // Writes size copies of fill in binary mode, so the file holds exactly size bytes.
    void writeImage(const std::string& name, std::size_t size, char fill = 'x') const
    {
        std::ofstream(folder + "/" + name, std::ios::binary) << std::string(size, fill);
    }

    // Loads a bench file written into the folder.
    BenchConfig load(const std::string& text) const
    {
        // Every load overwrites the same bench.json, which is why expected messages name folder +
        // "/bench.json".
        std::ofstream(folder + "/bench.json") << text;
        return loadBenchFile(folder + "/bench.json");
    }

    // Returns the BenchFileError text, or "(accepted)" when loading succeeds, so a test compares
    // one string either way; any other exception is left to propagate.
    std::string problem(const std::string& text) const
    {
        try
        {
            load(text);
        }
        catch (const BenchFileError& error)
        {
            return error.what();
        }
        return "(accepted)";
    }

    std::string folder;
};

TEST_F(UsbBenchFile, UsbSectionGivesEepromDarkSignalScanAndMisc)
{
    writeImage("image.bin", 8192, 'E');
    // eeprom takes either a file name, read as the whole image, or a number, kept as a serial
    // number; misc gives eight bytes as spaced hexadecimal pairs.
    const BenchConfig config = load(R"({"instruments": [
        {"kind": "pro", "usb": {"eeprom": "image.bin", "dark": {"level": -20.5, "noise": 7, "seed": 42},
                                "scan": {"recordLength": 64, "records": 3, "delay": 250}, "misc": "00 01 00 02 00 03 04 05"}},
        {"kind": "monitor", "usb": {"eeprom": 1041233}},
        {"kind": "display"}]})");
    const UsbSettings& first = config.instruments[0].usb;
    ASSERT_TRUE(first.eepromImage);
    EXPECT_EQ(*first.eepromImage, std::vector<std::uint8_t>(8192, 'E'));
    EXPECT_DOUBLE_EQ(first.dark.level, -20.5);
    EXPECT_DOUBLE_EQ(first.dark.noise, 7.0);
    EXPECT_EQ(first.dark.seed, 42u);
    EXPECT_EQ(first.scan.recordLength, 64u);
    EXPECT_EQ(first.scan.records, 3u);
    EXPECT_EQ(first.scan.delay, 250u);
    EXPECT_EQ(first.misc, (std::vector<std::uint8_t>{0, 1, 0, 2, 0, 3, 4, 5}));
    // A numeric eeprom sets only the serial number and leaves the image empty; without a usb
    // section both stay empty.
    EXPECT_EQ(config.instruments[1].usb.eepromSerialNumber, 1041233);
    EXPECT_FALSE(config.instruments[1].usb.eepromImage);
    EXPECT_FALSE(config.instruments[2].usb.eepromImage);
    EXPECT_FALSE(config.instruments[2].usb.eepromSerialNumber);
}

// Only a regular file of exactly 8192 bytes is read as the image; a FIFO and an endless device are
// refused from outside (bench_exit_test), where a hang or an endless read cannot stop the test run.
TEST_F(UsbBenchFile, EepromFileMustBeARegularFileOfTheImageSize)
{
    // The folder and the too-long file are refused; /dev/null is refused as a device even though
    // reading it would end at once.
    std::filesystem::create_directory(folder + "/a-folder");
    writeImage("long.bin", 8193);
    writeImage("image.bin", 8192);
    const struct
    {
        std::string eeprom;
        std::string problem; // empty: accepted
    } cases[] = {
        {folder + "/a-folder", "cannot be read: a folder, not a regular file"},
        {"/dev/null", "cannot be read: a device, not a regular file"},
        {folder + "/long.bin", "holds 8193 bytes; an EEPROM image holds exactly 8192"},
        {folder + "/image.bin", ""},
    };
    for (const auto& c : cases)
    {
        // The refused path is quoted as given, here absolute, between the key path and the
        // problem; an accepted image yields "(accepted)" from problem.
        const std::string expected = c.problem.empty() ? "(accepted)"
                                                       : "bench file " + folder +
                                                             "/bench.json: \"instruments\"[0].usb.eeprom \"" +
                                                             c.eeprom + "\" " + c.problem;
        // Each case builds a bench whose only instrument names c.eeprom as its image.
        EXPECT_EQ(problem(R"({"instruments": [{"kind": "pro", "usb": {"eeprom": ")" + c.eeprom + "\"}}]}"),
                  expected);
    }
}

TEST_F(UsbBenchFile, FaultsHoldSdkAndUsbEntriesSideBySide)
{
    // Entries with "call" go to faults and those with "fault" to usbFaults, each in its own order,
    // so usbFaults[0] is the stall though it is the second entry.
    const BenchConfig config = load(R"({"faults": [
        {"call": "calibrate", "status": 8},
        {"fault": "stall", "request": "0xC4"},
        {"fault": "short", "endpoint": "0x82", "bytes": 100, "at": 2, "instrument": 1},
        {"fault": "unplug", "from": 5},
        {"fault": "silence", "request": 202},
        {"fault": "unopenable"}]})");
    ASSERT_EQ(config.faults.size(), 1u);
    EXPECT_EQ(config.faults[0].call, "calibrate");
    ASSERT_EQ(config.usbFaults.size(), 5u);
    EXPECT_EQ(config.usbFaults[0].kind, UsbFault::Kind::Stall);
    // A request may be hexadecimal text such as "0xC4" or a plain number: 202 at index 3 becomes
    // 0xCA.
    EXPECT_EQ(config.usbFaults[0].request, 0xC4);
    // No instrument given leaves the optional empty.
    EXPECT_FALSE(config.usbFaults[0].instrument);
    const UsbFault& shortRead = config.usbFaults[1];
    EXPECT_EQ(shortRead.kind, UsbFault::Kind::Short);
    EXPECT_EQ(shortRead.endpoint, 0x82);
    EXPECT_EQ(shortRead.bytes, 100u);
    // at 2 is stored as from 2 with once set, while from 5 alone leaves once false.
    EXPECT_EQ(shortRead.from, 2u);
    EXPECT_TRUE(shortRead.once);
    EXPECT_EQ(shortRead.instrument, 1u);
    EXPECT_EQ(config.usbFaults[2].from, 5u);
    EXPECT_FALSE(config.usbFaults[2].once);
    EXPECT_EQ(config.usbFaults[3].request, 0xCA);
    // unopenable takes neither request nor endpoint, as the refusal cases below show.
    EXPECT_EQ(config.usbFaults[4].kind, UsbFault::Kind::Unopenable);
}

TEST_F(UsbBenchFile, WrongUsbEntriesNameTheFileAndTheProblem)
{
    // One byte short of the 8192-byte image size.
    writeImage("short.bin", 8191);
    const std::string bench = folder + "/bench.json";
    struct Case
    {
        const char* text;
        std::string problem;
    };
    // Each problem text begins with the colon that follows "bench file" and the bench path. The
    // scan case streams 65535 × 300 = 19660500 bytes, above the 16777216 allowed; 196 in the
    // request-and-endpoint case is 0xC4 given as a number.
    const std::vector<Case> cases{
        {R"({"instruments": [{"kind": "pro", "usb": {"eeprom": "short.bin"}}]})",
         ": \"instruments\"[0].usb.eeprom \"" + folder +
             "/short.bin\" holds 8191 bytes; an EEPROM image holds "
             "exactly 8192"},
        {R"({"instruments": [{"kind": "pro", "usb": {"eeprom": "missing.bin"}}]})",
         ": \"instruments\"[0].usb.eeprom \"" + folder + "/missing.bin\" cannot be read"},
        {R"({"instruments": [{"kind": "pro", "usb": {"eeprom": -1}}]})",
         ": \"instruments\"[0].usb.eeprom must name an image file or be a serial number from 0 to "
         "2147483647"},
        {R"({"instruments": [{"kind": "pro", "usb": {"dark": {"level": 70000}}}]})",
         ": \"instruments\"[0].usb.dark.level must be a number from -2047 to 63488"},
        {R"({"instruments": [{"kind": "pro", "usb": {"scan": {"recordLength": 0}}}]})",
         ": \"instruments\"[0].usb.scan.recordLength must be a whole number from 1 to 65535"},
        {R"({"instruments": [{"kind": "pro", "usb": {"scan": {"recordLength": 65535, "records": 300}}}]})",
         ": \"instruments\"[0].usb.scan streams more than 16777216 bytes"},
        {R"({"instruments": [{"kind": "pro", "usb": {"misc": "0102"}}]})",
         ": \"instruments\"[0].usb.misc must be 8 bytes in hexadecimal, such as \"02 05 00 03 00 00 00 00\""},
        {R"({"instruments": [{"kind": "pro", "usb": {"speed": 12}}]})",
         ": unknown key \"instruments\"[0].usb.speed"},
        {R"({"faults": [{"fault": "explode"}]})",
         ": \"faults\"[0].fault must be one of stall, silence, short, unplug, unopenable"},
        {R"({"faults": [{"call": "calibrate", "status": 8}, {"fault": "stall", "endpoint": "0x81"}]})",
         ": \"faults\"[1].endpoint must be \"0x03\", \"0x82\" or \"0x84\""},
        {R"({"faults": [{"fault": "stall", "request": "C4"}]})",
         ": \"faults\"[0].request must be a byte, such as \"0xC4\""},
        {R"({"faults": [{"fault": "stall", "request": 196, "endpoint": "0x82"}]})",
         ": \"faults\"[0] takes \"request\" or \"endpoint\", not both"},
        {R"({"faults": [{"fault": "stall", "from": 2, "at": 3}]})",
         ": \"faults\"[0] takes \"from\" or \"at\", not both"},
        {R"({"faults": [{"fault": "unopenable", "request": 196}]})",
         ": \"faults\"[0]: \"unopenable\" counts opens; it takes no \"request\" or \"endpoint\""},
        {R"({"faults": [{"fault": "stall", "bytes": 3}]})",
         ": \"faults\"[0].bytes applies to a \"short\" fault only"},
        {R"({"faults": [{"fault": "stall", "at": 0}]})",
         ": \"faults\"[0].at must be a whole number from 1 to 4294967295"},
    };
    // The whole message is compared, with the failing bench text printed beside a mismatch.
    for (const auto& example : cases)
        EXPECT_EQ(problem(example.text), "bench file " + bench + example.problem) << example.text;
}

} // namespace
