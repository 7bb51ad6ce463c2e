#include "win32_test_support.h"

#include <sys/timeb.h>
#include <vistra/win32_testing.h>

#include <chrono>
#include <ctime>

using namespace win32_test;

namespace
{

struct TimeTest : ::testing::Test
{
    void TearDown() override { vistra::bench::reset(); }

    static void useTimeScale(double scale)
    {
        vistra::bench::BenchConfig config;
        config.windows.timeScale = scale;
        vistra::bench::configure(config);
    }
};

} // namespace

TEST_F(TimeTest, TheBenchTimeScaleShortensSleepsAndTimeOuts)
{
    useTimeScale(0.0001);
    const HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    const auto start = std::chrono::steady_clock::now();
    Sleep(600'000);                                                                   // ten minutes
    EXPECT_EQ(WaitForSingleObject(event, 600'000), static_cast<DWORD>(WAIT_TIMEOUT)); // ten minutes
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
    CloseHandle(event);
}

// A wait's time-out keeps at least half a second of the clock (or its own length when shorter): what is
// waited for runs at the machine's speed, whatever the bench's time scale. A sleep is scaled whole.
TEST_F(TimeTest, ScaledTimeOutsKeepHalfASecond)
{
    using namespace std::chrono;
    useTimeScale(0.001);
    const HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    auto start = steady_clock::now();
    EXPECT_EQ(WaitForSingleObject(event, 2000), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_GE(steady_clock::now() - start, milliseconds(500));
    start = steady_clock::now();
    EXPECT_EQ(WaitForSingleObject(event, 100), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_GE(steady_clock::now() - start, milliseconds(100));
    EXPECT_EQ(WaitForSingleObject(event, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    start = steady_clock::now();
    Sleep(100'000);
    EXPECT_LT(steady_clock::now() - start, milliseconds(500));
    CloseHandle(event);
}

TEST_F(TimeTest, BeepIsRecordedAndTakesItsDuration)
{
    useTimeScale(0.01);
    vistra::win32::testing::clearBeeps();
    const DWORD before = GetTickCount();
    ASSERT_TRUE(Beep(2000, 1000));
    EXPECT_GE(GetTickCount() - before, 10u) << "1000 ms at a time scale of 0.01";

    SetLastError(sentinel);
    EXPECT_FALSE(Beep(20, 100)) << "below the audible range Windows accepts";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

    const auto beeps = vistra::win32::testing::beeps();
    ASSERT_EQ(beeps.size(), 1u);
    EXPECT_EQ(beeps[0].frequency, 2000u);
    EXPECT_EQ(beeps[0].duration, 1000u);
}

TEST_F(TimeTest, PerformanceCounterAdvancesAtItsFrequency)
{
    LARGE_INTEGER frequency{};
    LARGE_INTEGER first{};
    LARGE_INTEGER second{};
    ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
    EXPECT_GT(frequency.QuadPart, 0);
    ASSERT_TRUE(QueryPerformanceCounter(&first));
    Sleep(20);
    ASSERT_TRUE(QueryPerformanceCounter(&second));
    EXPECT_GE(second.QuadPart - first.QuadPart, frequency.QuadPart * 20 / 1000);
}

TEST_F(TimeTest, FtimeReadsTheCalendarTimeWithMilliseconds)
{
    const time_t before = time(nullptr);
    struct _timeb reading
    {
    };
    _ftime(&reading);
    const time_t after = time(nullptr);
    EXPECT_GE(reading.time, before);
    EXPECT_LE(reading.time, after);
    EXPECT_LT(reading.millitm, 1000);
}
