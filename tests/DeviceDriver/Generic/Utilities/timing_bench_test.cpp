// Timing's sleep on the bench's time scale (the stand-in's Sleep).

#include "DeviceDriver/Generic/Utilities/Timing.h"

#include <bench/bench.h>

#include <gtest/gtest.h>

using namespace Vandrel::DeviceDriver::Generic::Utilities;

TEST(Timing, DeviceDriverSleepSleepsOnTheBenchTimeScale)
{
    vistra::bench::BenchConfig config;
    config.windows.timeScale = 0.001;
    vistra::bench::configure(config);
    auto timing = Timing::Instance();
    const std::int32_t before = timing->GetActualTimeStamp();
    timing->DeviceDriverSleep(370'000); // 370 ms at this scale
    EXPECT_LE(timing->GetActualTimeStamp() - before, 2);
    vistra::bench::reset();
}
