// Device detection: which suite the connected instrument gets, and how the SDK library is asked.

#include "TestSuites.h"
#include "bench_support.h"
#include "test_support.h"

#include <VistraTrax.h>

#include <memory>

namespace
{

using vistra::bench::InstrumentKind;

// Each test attaches its own bench before it calls detect.
class Detection : public BenchTest
{
protected:
    // createSuiteForConnectedDevice sets the pointer through its reference parameter, and the
    // unique_ptr then owns and deletes the suite.
    std::unique_ptr<k7TestSuite> detect()
    {
        k7TestSuite* suite = nullptr;
        createSuiteForConnectedDevice(suite);
        return std::unique_ptr<k7TestSuite>(suite);
    }
};

TEST_F(Detection, NoInstrumentAsksTableDisplayAndSpectrophotometerInOrder)
{
    // With no instrument, detection asks the table, then tries the Display type and then the plain
    // type, checking the connection after each. DeviceType stays "Vistra" afterwards.
    attach(std::vector<vistra::bench::InstrumentConfig>{});
    const auto suite = detect();
    EXPECT_EQ(suite->logName(), "No Devices Found");
    ASSERT_EQ(suite->testCount(), 2);
    EXPECT_EQ(suite->test(1)->logTitle(), "No Device");
    EXPECT_EQ(sdkCalls(),
              (std::vector<std::string>{"getTableStatus()", R"(setOption("DeviceType", "VistraDisplay"))",
                                        "checkDeviceConnected()", R"(setOption("DeviceType", "Vistra"))",
                                        "checkDeviceConnected()"}));
    EXPECT_STREQ(getOption("DeviceType"), "Vistra");
}

TEST_F(Detection, ScanningTableAnswersFirst)
{
    // The table answers getTableStatus, so detection stops after that single call.
    attach(InstrumentKind::Trax);
    EXPECT_EQ(detect()->logName(), "Vistra Trax Tests");
    EXPECT_EQ(sdkCalls(), std::vector<std::string>{"getTableStatus()"});
}

TEST_F(Detection, EachInstrumentGetsItsSuite)
{
    const std::pair<InstrumentKind, QString> cases[] = {{InstrumentKind::Display, "Vistra Display Tests"},
                                                        {InstrumentKind::Monitor, "Vistra Monitor Tests"},
                                                        {InstrumentKind::Pro, "Vistra Pro Tests"}};
    for (const auto& [kind, suiteName] : cases)
    {
        attach(kind);
        EXPECT_EQ(detect()->logName(), suiteName);
        // Detection leaves DeviceType at "VistraDisplay" only for the Display; every other kind
        // ends at "Vistra".
        EXPECT_STREQ(getOption("DeviceType"), kind == InstrumentKind::Display ? "VistraDisplay" : "Vistra");
    }
}

TEST_F(Detection, ReflectanceModeMakesTheProCaseSensitively)
{
    // All four rows attach a Pro config. The Pro suite is chosen when the mode list contains
    // "SingleReflectance" case-sensitively, even inside a longer word. Lower-case, upper-case or
    // an empty list gives the Monitor suite.
    const std::pair<const char*, QString> cases[] = {
        {"SingleEmission MySingleReflectanceMode", "Vistra Pro Tests"},
        {"SingleReflectance", "Vistra Pro Tests"},
        {"SingleEmission singlereflectance SINGLEREFLECTANCE", "Vistra Monitor Tests"},
        {"", "Vistra Monitor Tests"}};
    for (const auto& [modes, suiteName] : cases)
    {
        auto pro = instrument(InstrumentKind::Pro);
        pro.options["AvailableMeasurementModes"] = modes;
        attach({pro});
        EXPECT_EQ(detect()->logName(), suiteName) << modes;
    }
}

} // namespace
