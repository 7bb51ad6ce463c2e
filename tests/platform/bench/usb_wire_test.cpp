// The instrument's USB command set as the device model answers it, request by request: setup packets,
// data stages, the bulk phases of the EEPROM commands, the dark reading and the scan strip.

#include "usb_test_support.h"

#include <cmath>
#include <numeric>
#include <thread>

using namespace vistra::bench;
using namespace vistra::bench::usb;
using vistra::testing::Bytes;

namespace
{

// Each test starts with one Pro attached and opened; tests that need a different bench release
// device before attaching again.
class Wire : public vistra::testing::UsbBench
{
protected:
    void SetUp() override
    {
        attach({pro()});
        device = openDevice();
        ASSERT_TRUE(device);
    }

    std::unique_ptr<Device> device;
};

TEST_F(Wire, SettersAreReadBackAndReadersAnswerTheInstrumentsValues)
{
    // 0xC1 takes 8 parameter bytes, which 0xC2 returns unchanged.
    EXPECT_EQ(vendorOut(*device, 0xC1, {0x01, 0x26, 0x00, 0x00, 0x00, 0x01, 0x06, 0x00}).status, Status::ok);
    EXPECT_EQ(vendorIn(*device, 0xC2, 8).data, (Bytes{0x01, 0x26, 0x00, 0x00, 0x00, 0x01, 0x06, 0x00}));
    // The byte given to 0xCF comes back as the first of the six bytes 0xD1 answers; the rest are
    // zero.
    EXPECT_EQ(vendorOut(*device, 0xCF, {0x07}).status, Status::ok);
    EXPECT_EQ(vendorIn(*device, 0xD1, 6).data, (Bytes{0x07, 0, 0, 0, 0, 0}));
    // 0xC7 accepts six bytes, and 0xC8 answers two.
    EXPECT_EQ(vendorOut(*device, 0xC7, {1, 2, 3, 4, 5, 6}).status, Status::ok);
    EXPECT_EQ(vendorIn(*device, 0xC8, 2).data, (Bytes{0x00, 0x03})) << "CPLD version 3";
    // MISC: firmware version 517, CPLD version 3, then zeros.
    EXPECT_EQ(vendorIn(*device, 0xC9, 8).data, (Bytes{0x02, 0x05, 0x00, 0x03, 0, 0, 0, 0}));
    // An answer never exceeds the data stage asked for.
    const Result shortened = vendorIn(*device, 0xC9, 3);
    // Asking for 3 bytes of the 8-byte MISC answer yields its first 3, and transferred says 3.
    EXPECT_EQ(shortened.data, (Bytes{0x02, 0x05, 0x00}));
    EXPECT_EQ(shortened.transferred, 3u);
    // Reset: back to measurement mode 0.
    EXPECT_EQ(vendorOut(*device, 0xCA, {0x1F}).status, Status::ok);
    // After the reset, the mode byte set by 0xCF above reads 0 again.
    EXPECT_EQ(vendorIn(*device, 0xD1, 6).data[0], 0);
    // value is the address: 300 bytes at 0x1000 are accepted, unlike the 0x101 bytes at 0xFF00 in
    // the stall cases, which would end at 0x10001.
    EXPECT_EQ(vendorOut(*device, 0xA0, Bytes(300, 0x5A), 0x1000).status, Status::ok);
}

TEST_F(Wire, RequestsOutsideTheCommandSetStall)
{
    struct Case
    {
        const char* what;
        SetupPacket setup;
        Bytes data;
    };
    // bmRequestType 0x40 means a vendor request from host to device with the device as recipient,
    // and 0xC0 the same toward the host; each case changes one thing: type, recipient, direction,
    // data length or address range.
    const std::vector<Case> cases{
        {"unknown vendor request", {0x40, 0xD0, 3, 0, 0}, {}},
        {"standard request", {0x00, 0x01, 0x84, 0, 0}, {}},
        {"class request", {0x21, 0xCA, 0, 0, 1}, {0x1F}},
        {"to an interface", {0x41, 0xCA, 0, 0, 1}, {0x1F}},
        {"0xC1 with 7 bytes", {0x40, 0xC1, 0, 0, 7}, Bytes(7, 0)},
        {"0xCA without its byte", {0x40, 0xCA, 0, 0, 0}, {}},
        {"0xC2 to the device", {0x40, 0xC2, 0, 0, 8}, Bytes(8, 0)},
        {"0xC1 to the host", {0xC0, 0xC1, 0, 0, 8}, {}},
        {"0xC0 with data", {0x40, 0xC0, 0, 0, 1}, {0x00}},
        {"0xC4 past the EEPROM", {0x40, 0xC4, 0, 0, 8}, addressAndLength(8000, 193)},
        {"0xC4 far past the EEPROM", {0x40, 0xC4, 0, 0, 8}, addressAndLength(0xFFFFFF00, 0x200)},
        {"0xC3 past the EEPROM", {0x40, 0xC3, 0, 0, 8}, addressAndLength(8192, 1)},
        {"0xA0 past the RAM", {0x40, 0xA0, 0xFF00, 0, 0x101}, Bytes(0x101, 0)},
    };
    // 8000 + 193 ends at 8193, one past the 8192-byte EEPROM, and 0xFFFFFF00 + 0x200 wraps to
    // 0x100 in 32 bits, yet both must stall.
    for (const auto& example : cases)
    {
        const Result result = finished(device->control(example.setup, example.data));
        EXPECT_EQ(result.status, Status::stall) << example.what;
        EXPECT_EQ(result.transferred, 0u) << example.what;
    }
    EXPECT_EQ(state(0)->queuedAnswers, 0u) << "a stalled request answers nothing";
}

TEST_F(Wire, EepromReadAnswersWaitInTheBulkInQueueUntilRead)
{
    // Each byte is at * 7 plus its 256-byte page number, so both offset and page show in the data;
    // offset 4096 gives 28672 + 16, which truncates to 0x10.
    Bytes image(eepromSize);
    for (std::size_t at = 0; at < image.size(); ++at)
        image[at] = static_cast<std::uint8_t>(at * 7 + at / 256);
    ASSERT_TRUE(setEeprom(0, image));

    ASSERT_EQ(vendorOut(*device, 0xC4, addressAndLength(4096, 4096)).status, Status::ok);
    ASSERT_EQ(vendorOut(*device, 0xC4, addressAndLength(10, 3)).status, Status::ok);
    // Two answers wait in order: 4096 bytes from address 4096, then 3 bytes from address 10.
    EXPECT_EQ(state(0)->queuedAnswers, 2u);
    // A read never delivers more than asked, nor reaches into the next answer.
    const Result first = bulkIn(*device, 100);
    EXPECT_EQ(first.data, Bytes(image.begin() + 4096, image.begin() + 4196));
    // The 8192-byte read gets only the 3996 bytes left of the first answer.
    const Result rest = bulkIn(*device, 8192);
    EXPECT_EQ(rest.data, Bytes(image.begin() + 4196, image.end()));
    EXPECT_EQ(bulkIn(*device, 8).data, Bytes(image.begin() + 10, image.begin() + 13));
    EXPECT_EQ(state(0)->queuedAnswers, 0u);

    // A read issued before the request completes when the answer arrives.
    const TransferPtr early = device->read(bulkInEndpoint, 4);
    // With nothing queued the read waits through 20 ms. The 0xC4 request issued after it then
    // completes it with the last four bytes, since 8188 + 4 = 8192.
    EXPECT_FALSE(early->waitFor(std::chrono::milliseconds(20)));
    ASSERT_EQ(vendorOut(*device, 0xC4, addressAndLength(8188, 4)).status, Status::ok);
    EXPECT_EQ(finished(early).data, Bytes(image.end() - 4, image.end()));
}

TEST_F(Wire, EepromWriteTakesItsDataThenTwoMarkerBytes)
{
    const Bytes before = eeprom(0);
    const Bytes chunk(256, 0xA5);
    // 0xC3 announces 256 bytes at address 100; the data follow in bulk out, then two single zero
    // bytes.
    ASSERT_EQ(vendorOut(*device, 0xC3, addressAndLength(100, 256)).status, Status::ok);
    EXPECT_EQ(bulkOut(*device, chunk).transferred, 256u);
    EXPECT_EQ(bulkOut(*device, {0x00}).transferred, 1u);
    EXPECT_EQ(bulkOut(*device, {0x00}).transferred, 1u);
    Bytes expected = before;
    std::copy(chunk.begin(), chunk.end(), expected.begin() + 100);
    EXPECT_EQ(eeprom(0), expected) << "the markers are not image data";
    EXPECT_EQ(state(0)->protocolErrors, 0u);

    // Data in several bulk transfers; 0xCB downloads firmware the same way and leaves the EEPROM alone.
    ASSERT_EQ(vendorOut(*device, 0xC3, addressAndLength(8190, 2)).status, Status::ok);
    // The two bytes for address 8190 arrive in separate bulk transfers before the markers.
    bulkOut(*device, {0x11});
    bulkOut(*device, {0x22});
    bulkOut(*device, {0x00});
    bulkOut(*device, {0x00});
    // 0xCB takes its 300 bytes and the two markers but leaves the EEPROM unchanged.
    ASSERT_EQ(vendorOut(*device, 0xCB, addressAndLength(0, 300)).status, Status::ok);
    bulkOut(*device, Bytes(300, 0x77));
    bulkOut(*device, {0x00});
    bulkOut(*device, {0x00});
    expected[8190] = 0x11;
    expected[8191] = 0x22;
    EXPECT_EQ(eeprom(0), expected);
    EXPECT_EQ(state(0)->protocolErrors, 0u);
}

TEST_F(Wire, BytesTheDeviceDoesNotExpectAreProtocolErrors)
{
    const Bytes before = eeprom(0);
    bulkOut(*device, {0x00}); // no command waits for data
    EXPECT_EQ(state(0)->protocolErrors, 1u);

    // Data cut short by the next command: nothing is written.
    ASSERT_EQ(vendorOut(*device, 0xC3, addressAndLength(0, 256)).status, Status::ok);
    // Only 100 of the 256 announced bytes arrive before 0xCA; the interrupted write is the second
    // error and writes nothing.
    bulkOut(*device, Bytes(100, 0x55));
    ASSERT_EQ(vendorOut(*device, 0xCA, {0x1F}).status, Status::ok);
    EXPECT_EQ(state(0)->protocolErrors, 2u);
    EXPECT_EQ(eeprom(0), before);

    // A marker that is not a single zero byte.
    ASSERT_EQ(vendorOut(*device, 0xC3, addressAndLength(0, 1)).status, Status::ok);
    // The single data byte completes the write, so 0x42 lands; the marker 0x01 is the third error.
    bulkOut(*device, {0x42});
    bulkOut(*device, {0x01});
    EXPECT_EQ(state(0)->protocolErrors, 3u);
    EXPECT_EQ(eeprom(0)[0], 0x42) << "the data were complete before the bad marker";
}

// The dark reading decoded as the dark-signal tests decode it.
std::vector<int> darkValues(const Bytes& answer)
{
    // 128 positions from 127 words, so the answer's last two bytes are never read; entries 0 and
    // 127 are then filled from their neighbours.
    std::vector<int> values(128);
    for (std::size_t index = 0; index < 127; ++index)
    {
        const int word = answer[2 * index] * 256 + answer[2 * index + 1];
        // Above 0xF800 a word counts as negative: 0xFFFF gives -1 and 0xF801 gives -2047, while
        // 0xF800 stays 63488.
        values[index] = word > 0xF800 ? word - 65536 : word;
    }
    values[127] = values[126];
    // Position 0 loses its own word and takes position 1's; position 127 takes position 126's.
    values[0] = values[1];
    return values;
}

struct DarkJudgement
{
    double mean = 0.0;  // of one reading
    double noise = 0.0; // mean over the positions of the standard deviation over ten readings
};

DarkJudgement judgeDarkSignal(const std::vector<std::vector<int>>& readings)
{
    DarkJudgement judgement;
    // The level is the mean of the first reading only.
    judgement.mean = std::accumulate(readings[0].begin(), readings[0].end(), 0.0) / 128.0;
    for (std::size_t position = 0; position < 128; ++position)
    {
        double sum = 0.0;
        for (const auto& reading : readings)
            sum += reading[position];
        // The factor 0.1 and the divisor 9 hold only for exactly ten readings: first the mean at
        // each position, then the sample standard deviation with n - 1 = 9.
        const double mean = 0.1 * sum;
        double squares = 0.0;
        for (const auto& reading : readings)
            squares += (reading[position] - mean) * (reading[position] - mean);
        // Each position adds its 1/128 share, so the sum ends as the mean over positions.
        judgement.noise += std::sqrt(squares / 9.0) / 128.0;
    }
    return judgement;
}

// Ten dark readings of the first instrument, as the noise tests take them: parameters, request, 256 bytes.
std::vector<std::vector<int>> tenDarkReadings(Device& device, std::vector<Bytes>* answers = nullptr)
{
    std::vector<std::vector<int>> readings;
    for (int reading = 0; reading < 10; ++reading)
    {
        // Each reading sends the measurement parameters with 0xC1 again, starts the measurement
        // with 0xC0 and takes 256 bytes from bulk in.
        vistra::testing::UsbBench::vendorOut(device, 0xC1, {0x01, 0x26, 0x00, 0x00, 0x00, 0x01, 0x06, 0x00});
        EXPECT_EQ(vistra::testing::UsbBench::vendorOut(device, 0xC0).status, Status::ok);
        const Result answer = vistra::testing::UsbBench::bulkIn(device, 256);
        EXPECT_EQ(answer.data.size(), 256u);
        // When answers is given, it collects the raw bytes so that runs can be compared byte for
        // byte.
        if (answers)
            answers->push_back(answer.data);
        readings.push_back(darkValues(answer.data));
    }
    return readings;
}

TEST_F(Wire, DarkReadingsFollowLevelAndNoiseAndRepeatFromTheirSeed)
{
    std::vector<Bytes> firstRun;
    // With the default Pro, the readings land near level 120 and noise 2.
    const DarkJudgement healthy = judgeDarkSignal(tenDarkReadings(*device, &firstRun));
    EXPECT_NEAR(healthy.mean, 120.0, 1.0);
    EXPECT_NEAR(healthy.noise, 2.0, 0.3);
    EXPECT_NE(firstRun[0], firstRun[1]) << "every reading draws new noise";

    // Releasing the open and attaching the same configuration again restarts the noise from the
    // same seed, which gives identical bytes.
    device.reset();
    attach({pro()}); // the same bench again
    device = openDevice();
    std::vector<Bytes> secondRun;
    tenDarkReadings(*device, &secondRun);
    EXPECT_EQ(secondRun, firstRun);

    InstrumentConfig reseeded = pro();
    // Only the seed changes, so the bytes differ.
    reseeded.usb.dark.seed = 2;
    device.reset();
    attach({reseeded});
    device = openDevice();
    std::vector<Bytes> otherSeed;
    tenDarkReadings(*device, &otherSeed);
    EXPECT_NE(otherSeed, firstRun);
}

TEST_F(Wire, DarkWordsStayWithinWhatTheDecodingReads)
{
    // Levels far below and far above the range: each word is held at -2047 at the low end and at
    // 63488, which is 0xF800, at the high end.
    InstrumentConfig low = pro();
    low.usb.dark = {-3000.0, 0.0, 1};
    InstrumentConfig high = pro();
    high.usb.dark = {70000.0, 0.0, 1};
    device.reset();
    attach({low, high});
    for (std::size_t instrument = 0; instrument < 2; ++instrument)
    {
        auto opened = openDevice(instrument);
        vendorOut(*opened, 0xC0);
        const std::vector<int> values = darkValues(bulkIn(*opened, 256).data);
        for (const int value : values)
        {
            EXPECT_GE(value, -2047);
            EXPECT_LE(value, 63488);
        }
        // Position 5 is an ordinary word, not one of the copied ends.
        EXPECT_EQ(values[5], instrument == 0 ? -2047 : 63488);
    }
}

TEST_F(Wire, ExampleBenchesPassOrFailTheDarkTests)
{
    struct Case
    {
        const char* file;
        bool levelPasses;
        bool noisePasses;
    };
    // pro.json passes both checks; each fail file fails only the check its name gives.
    for (const Case& example : {Case{"pro.json", true, true}, Case{"fail-dark-level.json", false, true},
                                Case{"fail-dark-noise.json", true, false}})
    {
        device.reset();
        // configure replaces the bench with the one the file describes, as attach does.
        configure(loadBenchFile(std::string(VISTRA_BENCHES_DIR) + "/" + example.file));
        device = openDevice();
        const DarkJudgement judgement = judgeDarkSignal(tenDarkReadings(*device));
        // The level passes if the absolute mean is under 300, and the noise passes if it is under
        // 10.
        EXPECT_EQ(std::abs(judgement.mean) < 300.0, example.levelPasses)
            << example.file << " " << judgement.mean;
        EXPECT_EQ(judgement.noise < 10.0, example.noisePasses) << example.file << " " << judgement.noise;
    }
}

TEST_F(Wire, ScanModeStreamsTheStripAsOneAnswer)
{
    InstrumentConfig scanner = pro();
    // 25 records of 100 bytes, 2500 bytes in all, streamed after 0xC0 once 0xCF with 1 has set
    // scan mode.
    scanner.usb.scan = {100, 25};
    device.reset();
    attach({scanner});
    device = openDevice();
    ASSERT_EQ(vendorOut(*device, 0xCF, {0x01}).status, Status::ok);
    // The reads of a strip reader: two records, then ten at a time, until a shorter answer.
    const TransferPtr first = device->read(bulkInEndpoint, 200);
    // Both reads are issued before 0xC0 and are filled in order, 200 bytes and then 1000.
    const TransferPtr second = device->read(bulkInEndpoint, 1000);
    ASSERT_EQ(vendorOut(*device, 0xC0).status, Status::ok);
    Bytes strip = finished(first).data;
    EXPECT_EQ(strip.size(), 200u);
    const Bytes next = finished(second).data;
    EXPECT_EQ(next.size(), 1000u);
    strip.insert(strip.end(), next.begin(), next.end());
    // Of the 2500 bytes, 1200 are already taken; the next read gets 1000, and the last gets only
    // the 300 left, which ends the strip.
    for (std::size_t read : {1000u, 300u})
    {
        const Bytes more = bulkIn(*device, 1000).data;
        EXPECT_EQ(more.size(), read);
        strip.insert(strip.end(), more.begin(), more.end());
    }
    ASSERT_EQ(strip.size(), 2500u);
    // Each record starts with its index as two big-endian bytes, and byte 50 holds the index plus
    // 50.
    for (unsigned record = 0; record < 25; ++record)
    {
        EXPECT_EQ(strip[record * 100], record >> 8);
        EXPECT_EQ(strip[record * 100 + 1], record & 0xFF);
        EXPECT_EQ(strip[record * 100 + 50], static_cast<std::uint8_t>(record + 50));
    }

    // One read of the whole expected size takes the strip at once; the next measurement is a dark reading
    // again after a reset.
    ASSERT_EQ(vendorOut(*device, 0xC0).status, Status::ok);
    // 1280000 bytes is far beyond 2500, yet the read returns the one strip answer without waiting
    // for more.
    EXPECT_EQ(bulkIn(*device, 1280000).data.size(), 2500u);
    // After 0xCA the instrument is out of scan mode, and 0xC0 yields a 256-byte dark reading
    // again.
    ASSERT_EQ(vendorOut(*device, 0xCA, {0x1F}).status, Status::ok);
    ASSERT_EQ(vendorOut(*device, 0xC0).status, Status::ok);
    EXPECT_EQ(bulkIn(*device, 1280000).data.size(), 256u);
}

TEST_F(Wire, ADelayedStripArrivesAfterItsDelayUnlessTheInstrumentIsResetMeanwhile)
{
    InstrumentConfig scanner = pro();
    scanner.usb.scan = {100, 25, 300000}; // 300 ms at the fixture's time scale
    device.reset();
    attach({scanner});
    device = openDevice();
    ASSERT_EQ(vendorOut(*device, 0xCF, {0x01}).status, Status::ok);
    // Timing starts before the read, so the measured gap includes the strip's delay.
    const auto start = std::chrono::steady_clock::now();
    const TransferPtr strip = device->read(bulkInEndpoint, 1280000);
    ASSERT_EQ(vendorOut(*device, 0xC0).status, Status::ok);
    // Right after 0xC0 the strip has not arrived yet.
    EXPECT_FALSE(strip->isComplete());
    EXPECT_EQ(finished(strip).data.size(), 2500u);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));

    // A second measurement, then a reset before its delay ends; the 400 ms wait is longer than the
    // 300 ms delay, so an empty queue shows the strip was dropped.
    ASSERT_EQ(vendorOut(*device, 0xC0).status, Status::ok);
    ASSERT_EQ(vendorOut(*device, 0xCA, {0x1F}).status, Status::ok);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_EQ(vistra::bench::usb::state(0)->queuedAnswers, 0u) << "the reset dropped the strip to come";
}

} // namespace
