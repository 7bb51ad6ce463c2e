/*
 * Tests the Windows system helpers against a simulated machine. Each test sets the platform id,
 * version, service-pack text, build number and WOW64 support through the bench configuration. It
 * then checks the OS name, version, service-pack text and 64-bit answer derived from them. The
 * fixture resets the bench after each test. The TimeValue tests cover carry and borrow between
 * seconds and microseconds, ordering, and Now advancing with the performance counter.
 */
#include "Utilities/Tools/SystemHelperWin.h"
#include "Utilities/Tools/TimeValue.h"

#include <bench/bench.h>

#include <gtest/gtest.h>

using namespace Vandrel::Utilities::Tools;

namespace
{

class SystemHelperTest : public ::testing::Test
{
protected:
    void TearDown() override { vistra::bench::reset(); }

    // By default the machine has build 2600 and a kernel32 that offers IsWow64Process.
    static void Machine(unsigned platformId, const std::string& version, const std::string& servicePack,
                        unsigned build = 2600, bool wow64 = true)
    {
        vistra::bench::BenchConfig config;
        config.windows.platformId = platformId;
        config.windows.version = version;
        config.windows.servicePack = servicePack;
        config.windows.build = build;
        config.windows.wow64 = wow64;
        vistra::bench::configure(config);
    }
};

} // namespace

TEST_F(SystemHelperTest, WindowsXpServicePack2IsDescribedInFull)
{
    Machine(2, "5.1", "Service Pack 2");
    EXPECT_EQ(GetOSName(), "XP");
    EXPECT_EQ(GetOSVersion(), "5.1");
    EXPECT_EQ(GetServicePack(), "Service Pack 2 (Build 2600)");
    EXPECT_EQ(GetOSDescription(), "Microsoft Windows XP Service Pack 2 (Build 2600)");
}

TEST_F(SystemHelperTest, NamesFollowPlatformAndVersion)
{
    struct Case
    {
        unsigned platformId;
        const char* version;
        const char* name;
    };
    // Platform 2 with version 6.0 expects "2000", with 6.1 "XP" and with 5.3 "?"; platform 3 has
    // no name at all.
    const Case cases[] = {
        {0, "3.1", "3.1 / Win32s"},
        {1, "4.0", "95"},
        {1, "4.10", "98"},
        {1, "4.90", "Me"},
        {2, "4.0", "NT"},
        {2, "5.0", "2000"},
        {2, "5.2", "2003"},
        {2, "5.3", "?"},
        {2, "6.0", "2000"},
        {2, "6.1", "XP"},
        {3, "5.1", "Unknown Windows version"},
    };
    for (const Case& machine : cases)
    {
        Machine(machine.platformId, machine.version, "");
        EXPECT_EQ(GetOSName(), machine.name) << machine.platformId << " " << machine.version;
    }
}

TEST_F(SystemHelperTest, ServicePackTextTakesTheLowWordOfTheBuildNumber)
{
    Machine(2, "5.1", "", 0x12A28); // 76328: its low word is 10792
    EXPECT_EQ(GetServicePack(), " (Build 10792)") << "an empty service pack text leaves the blank first";
    Machine(1, "4.10", "", 2222); // Windows 9x keeps the version in the high word
    EXPECT_EQ(GetServicePack(), " (Build 2222)");
}

TEST_F(SystemHelperTest, Is64BitOSFollowsIsWow64Process)
{
    Machine(2, "5.1", "Service Pack 2", 2600, true);
    EXPECT_TRUE(Is64BitOS());
    Machine(2, "5.1", "Service Pack 2", 2600, false); // kernel32 without IsWow64Process
    EXPECT_FALSE(Is64BitOS());
}

TEST(TimeValue, CarriesAndBorrowsMicroseconds)
{
    TimeValue sum(5, 999999);
    sum += TimeValue(0, 1);
    EXPECT_EQ(sum, TimeValue(6, 0));
    TimeValue difference(5, 0);
    difference -= TimeValue(0, 1);
    EXPECT_EQ(difference, TimeValue(4, 999999));
    // 1.6 s plus 1.5 s gives 2 s and 1100000 µs, carried to 3 s and 100000 µs; the subtraction
    // borrows the second back.
    EXPECT_EQ(TimeValue(1, 600000) + TimeValue(1, 500000), TimeValue(3, 100000));
    EXPECT_EQ(TimeValue(3, 100000) - TimeValue(1, 500000), TimeValue(1, 600000));
    // 123456 µs truncates to 123 ms, and the 3 whole seconds are not counted in.
    EXPECT_EQ(TimeValue(3, 123456).Milliseconds(), 123);
}

TEST(TimeValue, OrdersBySecondsThenMicroseconds)
{
    EXPECT_LT(TimeValue(5, 10), TimeValue(6, 0));
    EXPECT_GT(TimeValue(5, 10), TimeValue(5, 9));
    EXPECT_LE(TimeValue(5, 10), TimeValue(5, 10));
    EXPECT_GE(TimeValue(5, 10), TimeValue(5, 10));
    EXPECT_NE(TimeValue(5, 10), TimeValue(10, 5));
}

TEST(TimeValue, NowAdvancesWithTheCounter)
{
    ASSERT_GT(GetPerformanceFrequency(), 0);
    const TimeValue start = TimeValue::Now();
    SleepMilliseconds(20);
    const TimeValue elapsed = TimeValue::Now() - start;
    // After a 20 ms sleep at least 20000 µs must have passed, while the microsecond part stays
    // below one second.
    EXPECT_GE(elapsed, TimeValue(0, 20000));
    EXPECT_GE(elapsed.Microseconds(), 0);
    EXPECT_LT(elapsed.Microseconds(), 1000000);
}
