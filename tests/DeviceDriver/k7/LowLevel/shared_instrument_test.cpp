// Two users of one instrument, on both back ends: two facades on two threads whose commands must not
// take each other's answers or cut each other's writes short, and another process holding the
// instrument's mutex, whose commands the back end waits for (also when that process is killed).

#include "../../../support/mutex_holder.h"
#include "../usb_bench.h"

#include "DeviceDriver/k7/LowLevel/TarnelFunctionality.h"
#include "DeviceDriver/k7/LowLevel/Win32/TarnelUSBDevice.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <numeric>
#include <string>
#include <utility>

using Vandrel::DeviceDriver::k7::LowLevel::TarnelFunctionality;
using Vandrel::DeviceDriver::k7::LowLevel::TarnelFunctionalityByte;
using vistra::testing::MutexHolder;
namespace usb = vistra::bench::usb;

namespace
{

constexpr std::uint32_t imageHalf = 4096;

// One user's work: a command and the check of what it brought; the failure's text, empty when it held.
using Work = std::function<std::string(TarnelFunctionality&)>;

std::string failureOf(const std::function<void()>& command)
{
    try
    {
        command();
        return {};
    }
    catch (const std::exception& error)
    {
        return error.what();
    }
}

// Reads the second half of the image and compares it with the instrument's memory.
std::string readSecondHalf(TarnelFunctionality& facade)
{
    std::vector<std::uint8_t> half(imageHalf);
    const std::string failure = failureOf([&] { facade.ReadEEPROM(imageHalf, half); });
    if (!failure.empty())
        return failure;
    const auto image = usb::eeprom(0);
    return std::equal(half.begin(), half.end(), image.begin() + imageHalf) ? "" : "read another answer";
}

// A dark reading: 128 words near the bench's level of 120, none of them the EEPROM's 0xFFFF or 0.
std::string measureDark(TarnelFunctionality& facade)
{
    std::vector<std::uint8_t> reading(256);
    const std::string failure = failureOf([&] { facade.MeasureRequest(reading.data(), 256, 1); });
    if (!failure.empty())
        return failure;
    for (std::size_t at = 0; at < reading.size(); at += 2)
    {
        const int word = reading[at] * 256 + reading[at + 1];
        if (word < 60 || word > 180)
            return "read another answer";
    }
    return {};
}

// Writes the first half of the image, a pattern of its own each round, and reads it back.
std::string writeFirstHalf(TarnelFunctionality& facade)
{
    static thread_local std::uint8_t round = 0;
    std::vector<std::uint8_t> pattern(imageHalf);
    std::iota(pattern.begin(), pattern.end(), ++round);
    std::string failure = failureOf([&] { facade.WriteEEPROM(0, pattern); });
    if (failure.empty() && !std::equal(pattern.begin(), pattern.end(), usb::eeprom(0).begin()))
        failure = "the write did not arrive whole";
    return failure;
}

// A counted scan of the bench's strip (25 records of 100 bytes, record r starting with r), fetched
// record by record.
std::string scan(TarnelFunctionality& facade)
{
    std::string failure = failureOf([&] { facade.StartScan(100, 5, 2500); });
    for (int record = 0; failure.empty(); ++record)
    {
        std::uint8_t bytes[100];
        int length = 100;
        facade.GetScanData(bytes, &length);
        if (length == 0)
            return record == 25 ? "" : "a scan of " + std::to_string(record) + " records";
        if (length != 100 || bytes[0] != 0 || bytes[1] != record || bytes[50] != record + 50)
            failure = "record " + std::to_string(record) + " is not the strip's";
    }
    return failure;
}

struct Pair
{
    const char* name;
    Work first;
    Work second;
    int measurementMode; // 1: 0xC0 answers with the scan strip
    int rounds;          // of each user: enough for their commands to meet
};

struct TwoUsersCase
{
    Pair pair;
    bool usbio;
};

class TwoUsers : public ::testing::TestWithParam<TwoUsersCase>
{
protected:
    void SetUp() override { vistra::bench::configure(vistra::testing::usbBench(GetParam().usbio)); }
    void TearDown() override { vistra::bench::reset(); }
};

// Each user runs its work on its own facade and thread, both opened before either starts.
TEST_P(TwoUsers, KeepTheirCommandsApart)
{
    const Pair& pair = GetParam().pair;
    TarnelFunctionality first(nullptr, 0);
    TarnelFunctionality second(nullptr, 0);
    first.SetMeasureMode(pair.measurementMode);
    const auto run = [&pair](TarnelFunctionality& facade, const Work& work)
    {
        std::vector<std::string> failures;
        for (int round = 0; round < pair.rounds; ++round)
            if (std::string failure = work(facade); !failure.empty())
                failures.push_back(std::to_string(round) + ": " + failure);
        return failures;
    };
    auto firstFailures = std::async(std::launch::async, run, std::ref(first), pair.first);
    auto secondFailures = std::async(std::launch::async, run, std::ref(second), pair.second);
    EXPECT_EQ(firstFailures.get(), std::vector<std::string>{});
    EXPECT_EQ(secondFailures.get(), std::vector<std::string>{});
    EXPECT_EQ(usb::state(0)->protocolErrors, 0u);
}

const Pair pairs[] = {
    {"EEPROMReadsAndMeasurements", readSecondHalf, measureDark, 0, 400},
    {"EEPROMWritesAndReads", writeFirstHalf, readSecondHalf, 0, 60},
    {"ScansAndEEPROMReads", scan, readSecondHalf, 1, 60},
};

void PrintTo(const TwoUsersCase& testCase, std::ostream* stream)
{
    *stream << testCase.pair.name << (testCase.usbio ? " on USBIO" : " on the maker's driver");
}

std::vector<TwoUsersCase> twoUsersCases()
{
    std::vector<TwoUsersCase> cases;
    for (const bool usbio : {false, true})
        for (const Pair& pair : pairs)
            cases.push_back({pair, usbio});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(BothBackEnds, TwoUsers, ::testing::ValuesIn(twoUsersCases()),
                         [](const ::testing::TestParamInfo<TwoUsersCase>& testCase) {
                             return std::string(testCase.param.pair.name) +
                                    (testCase.param.usbio ? "_USBIO" : "_MakersDriver");
                         });

// A scan on USBIO holds the instrument from before its bulk read is posted: another user's command, which
// holds the instrument's mutex while the scan starts, cannot have its answer taken by the scan's read.
TEST(UsbIoScan, AnotherUsersCommandNeverMeetsTheScansPostedRead)
{
    vistra::bench::configure(vistra::testing::usbBench(true));
    {
        TarnelFunctionality scanning(nullptr, 0);
        TarnelFunctionality reading(nullptr, 0);
        scanning.SetMeasureMode(1);
        const std::string name = Vandrel::DeviceDriver::k7::LowLevel::TarnelUSBDevice::StripStrangeChars(
            usb::devices().at(0).usbioPath);
        const HANDLE mutex = CreateMutexA(nullptr, FALSE, name.c_str());
        ASSERT_EQ(WaitForSingleObject(mutex, INFINITE), WAIT_OBJECT_0);
        std::atomic<DWORD> scanningThread{0};
        auto scanned = std::async(std::launch::async,
                                  [&]
                                  {
                                      scanningThread = GetCurrentThreadId();
                                      return scan(scanning);
                                  });
        while (scanningThread == 0)
            std::this_thread::yield();
        ASSERT_TRUE(vistra::testing::awaitBlocked(scanningThread)) << "the scan waits for the instrument";
        EXPECT_EQ(readSecondHalf(reading), ""); // this thread owns the mutex: its command goes ahead
        ReleaseMutex(mutex);
        EXPECT_EQ(scanned.get(), "");
        CloseHandle(mutex);
    }
    vistra::bench::reset();
}

// Both back ends name the instrument's mutex by this helper: the path's ASCII letters and digits, in order;
// anything else, bytes of other alphabets and control characters too, goes.
TEST(InstrumentMutexName, IsThePathsAsciiLettersAndDigitsInOrder)
{
    const std::pair<std::string, std::string> cases[] = {
        {R"(\\?\usb#vid_0a7e&pid_2001#1041233#{a5dcbf10-6530-11d2-901f-00c04fb951ed})",
         "usbvid0a7epid20011041233a5dcbf10653011d2901f00c04fb951ed"},
        {"", ""},
        {"Gr\xc3\xbcn-\xc3\x84 7", "Grn7"},
        {"\x80\xff"
         "a\x7f\x01Z~9",
         "aZ9"},
        {"azAZ09", "azAZ09"},
        {"@[`{/:", ""},
    };
    for (const auto& [path, name] : cases)
        EXPECT_EQ(Vandrel::DeviceDriver::k7::LowLevel::TarnelUSBDevice::StripStrangeChars(path), name)
            << path;
}

class AnotherProcess : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override { vistra::bench::configure(vistra::testing::usbBench(GetParam())); }
    void TearDown() override { vistra::bench::reset(); }

    // The name of the instrument's mutex: its device path's letters and digits.
    static std::string InstrumentMutexName()
    {
        const usb::DeviceInfo device = usb::devices().at(0);
        return Vandrel::DeviceDriver::k7::LowLevel::TarnelUSBDevice::StripStrangeChars(
            GetParam() ? device.usbioPath : device.driverPath);
    }
};

TEST_P(AnotherProcess, HoldingTheInstrumentsMutexHoldsBackEveryCommandUntilItLetsGoOrDies)
{
    TarnelFunctionality facade(nullptr, 0);
    // Opening the instrument, which configures it (USBIO) or sets up its listener (the maker's driver), and
    // a command on the instrument already open.
    const std::pair<const char*, std::function<std::string()>> uses[] = {
        {"opening", [] { return failureOf([] { TarnelFunctionalityByte::Instance(nullptr, 0); }); }},
        {"reading", [&] { return readSecondHalf(facade); }}};
    for (const auto& [name, use] : uses)
        for (const bool killed : {false, true})
        {
            SCOPED_TRACE(std::string(name) + (killed ? ", holder killed" : ", holder let go"));
            MutexHolder holder(InstrumentMutexName(), killed ? "exit" : "release");
            ASSERT_EQ(holder.waitUntilOwned(), WAIT_OBJECT_0);
            auto work = std::async(std::launch::async, use);
            EXPECT_EQ(work.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout)
                << "it went ahead";
            killed ? holder.kill() : holder.end();
            ASSERT_EQ(work.wait_for(std::chrono::seconds(5)), std::future_status::ready);
            EXPECT_EQ(work.get(), "");
        }
}

INSTANTIATE_TEST_SUITE_P(BothBackEnds, AnotherProcess, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& backEnd)
                         { return backEnd.param ? "USBIO" : "MakersDriver"; });

} // namespace
