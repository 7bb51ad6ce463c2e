#include "DeviceDriver/Generic/Utilities/Timing.h"

#include <gtest/gtest.h>

#include <ctime>

using namespace Vandrel::DeviceDriver::Generic::Utilities;

TEST(Timing, InstanceMakesANewServiceEachTime)
{
    auto first = Timing::Instance();
    auto second = Timing::Instance();
    EXPECT_NE(&*first, &*second);
}

TEST(Timing, ActualTimeIsTheLocalTimeOfItsCalendarSeconds)
{
    auto timing = Timing::Instance();
    const std::int32_t before = timing->GetActualTimeStamp();
    const TimeRecord now = timing->GetActualTime();
    EXPECT_GE(now.seconds, before);
    EXPECT_LE(now.seconds, timing->GetActualTimeStamp());

    const time_t seconds = now.seconds;
    tm local{};
    localtime_s(&local, &seconds);
    EXPECT_EQ(now.year, local.tm_year + 1900);
    EXPECT_EQ(now.month, local.tm_mon + 1);
    EXPECT_EQ(now.day, local.tm_mday);
    EXPECT_EQ(now.hour, local.tm_hour);
    EXPECT_EQ(now.minute, local.tm_min);
    EXPECT_EQ(now.second, local.tm_sec);
    EXPECT_LT(now.milliseconds, 1000);
}

TEST(Timing, DiffTimeAddsASignedMillisecondDifferenceToTheSeconds)
{
    auto timing = Timing::Instance();
    TimeRecord start = timing->GetActualTime();
    // One calendar second earlier but 200 ms later on the millisecond clock, as from 10.900 s to 11.100 s:
    // 1 s from the calendar times, -0.2 s from the milliseconds. (Near the end of a second, the same
    // 0.8 s from the milliseconds alone.)
    if (start.milliseconds < 800)
    {
        timing->SetSeconds(timing->GetSeconds(start) - 1, start);
        start.milliseconds += 200;
    }
    else
        start.milliseconds -= 800;
    const double difference = timing->GetDiffTime(start);
    EXPECT_GE(difference, 0.8);
    EXPECT_LT(difference, 0.8 + 0.5);
}
