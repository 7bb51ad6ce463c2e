#include "bench/bench.h"
#include "bench/bench_file.h"

#include <gtest/gtest.h>

using namespace vistra::bench;

TEST(BenchFile, EmptyDocumentGivesWindowsXpSp2On64Bit)
{
    const auto config = parseBenchText("{}", "empty.json");
    EXPECT_EQ(config.windows.majorVersion(), 5u);
    EXPECT_EQ(config.windows.minorVersion(), 1u);
    EXPECT_EQ(config.windows.build, 2600u);
    EXPECT_EQ(config.windows.servicePack, "Service Pack 2");
    EXPECT_EQ(config.windows.platformId, 2u);
    EXPECT_TRUE(config.windows.wow64);
    EXPECT_DOUBLE_EQ(config.windows.timeScale, 1.0);
    ASSERT_EQ(config.instruments.size(), 1u);
    EXPECT_EQ(config.instruments[0].kind, InstrumentKind::Pro);
}

TEST(BenchFile, InstrumentsListWhatIsAttached)
{
    EXPECT_TRUE(parseBenchText(R"({"instruments": []})", "none.json").instruments.empty());
    const auto config = parseBenchText(R"({"instruments": [{"kind": "trax"}, {"kind": "display"}]})", "two.json");
    ASSERT_EQ(config.instruments.size(), 2u);
    EXPECT_EQ(config.instruments[0].kind, InstrumentKind::Trax);
    EXPECT_EQ(config.instruments[1].kind, InstrumentKind::Display);
}

TEST(BenchFile, WindowsSectionIsRead)
{
    const auto config = parseBenchText(R"({"windows": {"version": "6.1", "build": 7601,
        "servicePack": "Service Pack 1", "platformId": 2, "wow64": false, "timeScale": 0.01,
        "root": "/srv/c", "registry": "/srv/hklm.reg"}})",
                                       "win7.json");
    EXPECT_EQ(config.windows.majorVersion(), 6u);
    EXPECT_EQ(config.windows.minorVersion(), 1u);
    EXPECT_EQ(config.windows.build, 7601u);
    EXPECT_FALSE(config.windows.wow64);
    EXPECT_DOUBLE_EQ(config.windows.timeScale, 0.01);
    EXPECT_EQ(config.windows.root, "/srv/c");
    EXPECT_EQ(config.windows.registry, "/srv/hklm.reg");
}

TEST(BenchFile, ProblemsNameTheFileAndTheProblem)
{
    const struct
    {
        const char* text;
        const char* message;
    } cases[] = {
        {"{", "bench file b.json: not valid JSON"},
        {"[]", "bench file b.json: the document must be an object"},
        {R"({"window": {}})", "bench file b.json: unknown key \"window\""},
        {R"({"windows": {"wow": true}})", "bench file b.json: unknown key \"windows\".wow"},
        {R"({"windows": {"version": "XP"}})", "bench file b.json: \"windows\".version must read major.minor"},
        {R"({"windows": {"build": -1}})", "bench file b.json: \"windows\".build must be a whole number"},
        {R"({"windows": {"wow64": "yes"}})", "bench file b.json: \"windows\".wow64 must be true or false"},
        {R"({"windows": {"timeScale": 0}})", "bench file b.json: \"windows\".timeScale must be a number"},
        {R"({"instruments": {}})", "bench file b.json: \"instruments\" must be an array"},
        {R"({"instruments": [{}]})", "bench file b.json: \"instruments\"[0] has no \"kind\""},
        {R"({"instruments": [{"kind": "pro"}, {"kind": "scanner"}]})",
         "bench file b.json: \"instruments\"[1].kind \"scanner\" is not one of"},
    };
    for (const auto& c : cases)
    {
        try
        {
            parseBenchText(c.text, "b.json");
            ADD_FAILURE() << "accepted " << c.text;
        }
        catch (const BenchFileError& error)
        {
            EXPECT_EQ(std::string(error.what()).rfind(c.message, 0), 0u) << error.what();
        }
    }
}

TEST(BenchFile, UnreadableFileIsNamed)
{
    EXPECT_THROW(
        {
            try
            {
                loadBenchFile("/nonexistent/bench.json");
            }
            catch (const BenchFileError& error)
            {
                EXPECT_STREQ(error.what(), "bench file /nonexistent/bench.json: cannot be read");
                throw;
            }
        },
        BenchFileError);
}

TEST(Bench, TimeScaleShortensDurations)
{
    BenchConfig config;
    config.windows.timeScale = 0.01;
    configure(config);
    EXPECT_EQ(scaledMilliseconds(1000), 10ul);
    EXPECT_EQ(scaledMilliseconds(10), 1ul);
    EXPECT_EQ(scaledMilliseconds(0), 0ul);
    reset();
}
