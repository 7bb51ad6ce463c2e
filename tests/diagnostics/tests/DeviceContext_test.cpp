// Handing the instrument over from the SDK library to direct USB access.

#include "DeviceContext.h"
#include "bench/sdk.h"
#include "bench_support.h"

#include <VistraTrax.h>

namespace
{

class DeviceContextTest : public BenchTest
{
};

TEST_F(DeviceContextTest, SdkLetsGoOfTheInstrument)
{
    attachDetected(instrument(vistra::bench::InstrumentKind::Pro));
    triggerMeasurement();
    ASSERT_TRUE(vistra::bench::sdk::instrumentState(0)->heldBySdk);
    sdkCalls();
    DeviceContext context;
    EXPECT_EQ(sdkCalls(), std::vector<std::string>{R"(setOption("Reset", "All"))"});
    EXPECT_FALSE(vistra::bench::sdk::instrumentState(0)->heldBySdk);
}

} // namespace
