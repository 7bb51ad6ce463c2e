/*
 * Checks that the performance counter advances at its reported rate, that _ftime's second lies
 * between two time() readings, and which errors localtime_s gives on input it cannot convert.
 */
#include "win32_test_support.h"

#include <sys/timeb.h>

#include <cerrno>
#include <ctime>

using namespace win32_test;

using TimeTest = BenchRestored;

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
    // Worked number: at a frequency of 10,000,000 per second, a 20 ms sleep must advance the
    // counter by at least 200,000.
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

TEST_F(TimeTest, LocaltimeSRefusesWhatItCannotConvert)
{
    const time_t beforeTheEpoch = -1;
    const struct
    {
        const time_t* source;
    } cases[] = {{nullptr}, {&beforeTheEpoch}};
    for (const auto& example : cases)
    {
        tm local{};
        local.tm_year = 99;
        EXPECT_EQ(localtime_s(&local, example.source), EINVAL);
        // On failure every field is set to -1, overwriting the 99 placed in tm_year beforehand.
        EXPECT_EQ(local.tm_year, -1);
        EXPECT_EQ(local.tm_mday, -1);
        EXPECT_EQ(local.tm_isdst, -1);
    }
    const time_t now = time(nullptr);
    // A null destination is refused with EINVAL as well.
    EXPECT_EQ(localtime_s(nullptr, &now), EINVAL);
}
