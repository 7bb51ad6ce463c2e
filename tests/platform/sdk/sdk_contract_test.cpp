// What callers of the SDK library rely on, through its C interface over configured benches.

#include "VistraTrax.h"

#include "bench/bench.h"
#include "bench/sdk.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <unistd.h>

using namespace vistra::bench;
namespace status = vistra::bench::sdk::status;

namespace
{

// Fixture for the C entry points. Each test configures its own bench through attach, and the
// shared SDK state is cleared after every test.
class Sdk : public ::testing::Test
{
protected:
    // reset runs after each test so the next one inherits no bench, options or instrument state
    // from this one.
    void TearDown() override { reset(); }

    // Builds a bench holding only the given instruments. The default timeScale 0.001 shrinks the
    // bench's waits, so a delay of 20000 in an instrument's settings passes in about 20 ms of real
    // time.
    static void attach(std::vector<InstrumentConfig> instruments, double timeScale = 0.001)
    {
        BenchConfig config;
        config.windows.timeScale = timeScale;
        config.instruments = std::move(instruments);
        configure(config);
    }

    static InstrumentConfig instrument(InstrumentKind kind) { return InstrumentConfig::forKind(kind); }

    // Copies the returned C string into a std::string so EXPECT_EQ compares text rather than
    // pointer values.
    static std::string option(const char* key) { return getOption(key); }
};

TEST_F(Sdk, DetectionSeesWhatIsAttached)
{
    // Each case lists the attached instruments, the expected table status, and what
    // checkDeviceConnected returns once DeviceType is set to VistraDisplay and then to Vistra.
    const struct
    {
        std::vector<InstrumentKind> attached;
        int tableStatus;
        int displayConnected;
        int vistraConnected;
    } cases[] = {
        {{}, sdk::tableStatus::nothingConnected, status::noDevice, status::noDevice},
        {{InstrumentKind::Pro}, sdk::tableStatus::spectrophotometerDirect, status::noDevice, status::ok},
        {{InstrumentKind::Monitor}, sdk::tableStatus::spectrophotometerDirect, status::noDevice, status::ok},
        {{InstrumentKind::Display}, sdk::tableStatus::colorimeterDirect, status::ok, status::noDevice},
        {{InstrumentKind::Trax}, sdk::tableStatus::tableWithInstrument, status::noDevice, status::ok},
        {{InstrumentKind::Display, InstrumentKind::Pro},
         sdk::tableStatus::spectrophotometerDirect,
         status::ok,
         status::ok},
    };
    // Setting DeviceType succeeds even with nothing attached; only checkDeviceConnected shows
    // whether an instrument of that type is there. In the last case a Display sits beside a Pro:
    // the table status is spectrophotometerDirect and both device types report ok.
    for (const auto& c : cases)
    {
        std::vector<InstrumentConfig> instruments;
        for (const auto kind : c.attached)
            instruments.push_back(instrument(kind));
        attach(instruments);
        SCOPED_TRACE(c.attached.size());
        EXPECT_EQ(getTableStatus(), c.tableStatus);
        EXPECT_EQ(setOption("DeviceType", "VistraDisplay"), 0);
        EXPECT_EQ(checkDeviceConnected(), c.displayConnected);
        EXPECT_EQ(option("DeviceType"), "VistraDisplay");
        EXPECT_EQ(setOption("DeviceType", "Vistra"), 0);
        EXPECT_EQ(checkDeviceConnected(), c.vistraConnected);
        EXPECT_EQ(option("DeviceType"), "Vistra");
    }
}

TEST_F(Sdk, IdentityOfTheInstrumentOfTheCurrentDeviceType)
{
    // The Display is altered to carry its own subtype, serial and single mode, so the answers
    // below prove they come from this instrument and not from defaults.
    auto lite = instrument(InstrumentKind::Display);
    lite.subType = "DisplayLt";
    lite.serialNumber = "3100999";
    lite.modes = {"SingleEmission"};
    attach({lite, instrument(InstrumentKind::Monitor)});

    // DeviceType decides which attached instrument the identity options describe: VistraDisplay
    // reads the altered Display, and Vistra reads the Monitor.
    setOption("DeviceType", "VistraDisplay");
    EXPECT_EQ(option("SerialNumber"), "3100999");
    EXPECT_EQ(option("DeviceSubType"), "DisplayLt");
    EXPECT_EQ(option("AvailableMeasurementModes"), "SingleEmission");

    setOption("DeviceType", "Vistra");
    EXPECT_EQ(option("DeviceSubType"), "Monitor");
    // The Monitor offers no SingleReflectance mode, so that name is absent from its mode list.
    EXPECT_EQ(option("AvailableMeasurementModes").find("SingleReflectance"), std::string::npos);
    EXPECT_EQ(option("2013"), "517");
    EXPECT_EQ(option("10004"), ""); // no lamp
    // Unknown keys read as an empty string rather than an error, and a null key still yields a
    // non-null pointer that a caller may print.
    EXPECT_EQ(option("NoSuchKey"), "");
    EXPECT_EQ(option("Version"), sdk::sdkVersion);
    EXPECT_NE(getOption(nullptr), nullptr);
}

TEST_F(Sdk, OptionsEchoTheLastValueSetAndSurviveReset)
{
    attach({instrument(InstrumentKind::Display)});
    setOption("DeviceType", "VistraDisplay");
    // Accepted values are echoed back by getOption. A refused value, an unknown key or a read-only
    // key such as SerialNumber returns refused, while a null key returns invalidArgument instead.
    EXPECT_EQ(setOption("ScreenType", "CRT"), 0);
    EXPECT_EQ(option("ScreenType"), "CRT");
    EXPECT_EQ(setOption("ScreenType", "Plasma"), status::refused);
    EXPECT_EQ(setOption("NoSuchKey", "1"), status::refused);
    EXPECT_EQ(setOption("SerialNumber", "1"), status::refused);
    EXPECT_EQ(setOption(nullptr, "1"), status::invalidArgument);

    // Reset All releases the instrument the SDK holds but keeps every option; the getOption calls
    // that follow take hold of the instrument again.
    EXPECT_TRUE(sdk::instrumentState(0)->heldBySdk);
    EXPECT_EQ(setOption("Reset", "All"), 0);
    EXPECT_FALSE(sdk::instrumentState(0)->heldBySdk);
    EXPECT_EQ(option("DeviceType"), "VistraDisplay");
    EXPECT_EQ(option("ScreenType"), "CRT");
    EXPECT_TRUE(sdk::instrumentState(0)->heldBySdk);
}

TEST_F(Sdk, AMeasurementModeTheInstrumentLacksIsRefused)
{
    // A Monitor starts in SingleEmission. Refusing SingleReflectance leaves that mode in place,
    // while SingleAmbientLight is accepted.
    attach({instrument(InstrumentKind::Monitor)});
    EXPECT_EQ(setOption("MeasurementMode", "SingleReflectance"), status::refused);
    EXPECT_EQ(option("MeasurementMode"), "SingleEmission");
    EXPECT_EQ(setOption("MeasurementMode", "SingleAmbientLight"), 0);
    EXPECT_EQ(option("MeasurementMode"), "SingleAmbientLight");
}

TEST_F(Sdk, ButtonPressIsReportedOnceAfterItsDelay)
{
    auto pro = instrument(InstrumentKind::Pro);
    pro.buttonPressAfter = 20000; // 20 ms at the test's time scale
    attach({pro});
    // The first poll starts the delay. After 30 ms the 20 ms delay has passed, the press is
    // reported once, and later polls see none.
    EXPECT_EQ(checkKeyPressed(), status::notPressed); // polling starts
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(checkKeyPressed(), 0);
    EXPECT_EQ(checkKeyPressed(), status::notPressed);

    // Without buttonPressAfter no press ever comes; with no instrument attached, polling reports
    // noDevice.
    pro.buttonPressAfter.reset();
    attach({pro});
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(checkKeyPressed(), status::notPressed);

    attach({});
    EXPECT_EQ(checkKeyPressed(), status::noDevice);
}

TEST_F(Sdk, CallsFromSeveralThreadsSeeOneBenchAtATime)
{
    auto first = instrument(InstrumentKind::Pro);
    auto second = instrument(InstrumentKind::Pro);
    second.serialNumber = "2222222";
    attach({first});
    // A second thread calls the SDK while the main thread keeps reconfiguring the bench between
    // two Pro instruments. Every serial it reads must belong to one of them, so no call sees a
    // bench that is half replaced.
    std::thread caller(
        []
        {
            for (int call = 0; call < 500; ++call)
            {
                const std::string serial = getOption("SerialNumber");
                EXPECT_TRUE(serial == "1041233" || serial == "2222222") << serial;
                checkKeyPressed();
            }
        });
    for (int round = 0; round < 100; ++round)
    {
        attach({round % 2 == 0 ? second : first});
        EXPECT_TRUE(sdk::instrumentState(0).has_value());
    }
    caller.join();
}

TEST_F(Sdk, BadBenchFileStopsTheProcessNamingFileAndProblem)
{
    // The process id in the name keeps concurrent runs from sharing the file; lamp.hours is a key
    // the bench file does not accept.
    const std::string path = ::testing::TempDir() + "bad-bench-" + std::to_string(getpid()) + ".json";
    std::ofstream(path) << R"({"instruments": [{"kind": "pro", "lamp": {"hours": 3}}]})";
    ASSERT_EQ(setenv("VISTRA_BENCH", path.c_str(), 1), 0);
    // reset drops the configured bench so the next SDK call loads the file named in VISTRA_BENCH.
    reset();
    // EXPECT_EXIT runs the call in a child process, which must exit with code 2 and print the file
    // path and the offending key. Brackets and dots are escaped because the message is matched as
    // a regular expression.
    EXPECT_EXIT(getTableStatus(), ::testing::ExitedWithCode(2),
                "bench file " + path + ": unknown key \"instruments\"\\[0\\]\\.lamp\\.hours");
    unsetenv("VISTRA_BENCH");
    std::filesystem::remove(path);
}

TEST_F(Sdk, CallLogHoldsOneLinePerCall)
{
    const std::string path = ::testing::TempDir() + "sdk-call-log-" + std::to_string(getpid()) + ".txt";
    // Removes any earlier log so the comparison sees only this test's lines.
    std::filesystem::remove(path);
    ASSERT_EQ(setenv("VISTRA_BENCH_LOG", path.c_str(), 1), 0);
    // configure is not an SDK call, so attaching writes nothing; each SDK call after it adds one
    // line with its arguments and result.
    attach({instrument(InstrumentKind::Pro)});
    setOption("DeviceType", "Vistra");
    getOption("SerialNumber");
    getTableStatus();
    unsetenv("VISTRA_BENCH_LOG");
    // The variable is read per call, so once it is unset this call leaves no line.
    checkDeviceConnected(); // not logged any more

    std::ifstream file(path);
    std::string lines, line;
    while (std::getline(file, line))
        lines += line + "\n";
    EXPECT_EQ(lines, "sdk setOption(\"DeviceType\", \"Vistra\") = 0\n"
                     "sdk getOption(\"SerialNumber\") = \"1041233\"\n"
                     "sdk getTableStatus() = 2\n");
    std::filesystem::remove(path);
}

} // namespace
