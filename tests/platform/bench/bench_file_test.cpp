/*
 * Checks the bench file reader: parseBenchText turns JSON text and a file name into a BenchConfig,
 * filling each absent section from its defaults, while loadBenchFile first reads a path. Each
 * refusal throws BenchFileError, whose message opens with "bench file", the name and a colon, then
 * gives the key path of the offending value. Further tests cover the file size and type limits,
 * the cap on instruments, the example benches in VISTRA_BENCHES_DIR, and that the time scale set
 * through configure shortens durations until reset.
 */
#include "bench/bench.h"
#include "bench/bench_file.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <stdlib.h>

using namespace vistra::bench;

TEST(BenchFile, EmptyDocumentGivesWindowsXpSp2On64Bit)
{
    // With no sections at all, one Pro instrument is attached and the time scale is 1, so
    // durations run unscaled.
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
    // An explicit empty array is kept as no instruments, whereas an absent key gives the single
    // default Pro; the order of the array is kept.
    EXPECT_TRUE(parseBenchText(R"({"instruments": []})", "none.json").instruments.empty());
    const auto config =
        parseBenchText(R"({"instruments": [{"kind": "trax"}, {"kind": "display"}]})", "two.json");
    ASSERT_EQ(config.instruments.size(), 2u);
    EXPECT_EQ(config.instruments[0].kind, InstrumentKind::Trax);
    EXPECT_EQ(config.instruments[1].kind, InstrumentKind::Display);
}

TEST(BenchFile, InstrumentPropertiesOverrideTheDefaultsOfTheirKind)
{
    // Each instrument starts from InstrumentConfig::forKind of its kind and only the keys given
    // replace fields; nested sections such as lamp and table are merged key by key, so a
    // lamp.burningTime or table.flash id left out keeps its default.
    const auto config = parseBenchText(R"({
        "screen": {"red": [0.65, 0.32], "whiteLuminance": 200, "channelGains": [0.3, 1, 1],
                   "patches": [[255, 255, 255]]},
        "faults": [{"call": "tableMoveHome", "status": 9, "from": 2}],
        "instruments": [
          {"kind": "display", "subType": "DisplayLt", "modes": ["SingleEmission"], "buttonPressAfter": "never"},
          {"kind": "trax", "mounting": "whenAsked", "serialNumber": "", "lamp": {"intensity": 0.5},
           "drift": 0.004, "stopsAnsweringAfter": 7, "options": {"2013": "abc"},
           "table": {"blocked": true, "moveSpeed": 80, "flash": {"1001": "7"}}}]})",
                                       "full.json");
    EXPECT_DOUBLE_EQ(config.screen.red.x, 0.65);
    EXPECT_DOUBLE_EQ(config.screen.whiteLuminance, 200.0);
    EXPECT_DOUBLE_EQ(config.screen.channelGains[0], 0.3);
    ASSERT_EQ(config.screen.patches.size(), 1u);
    ASSERT_EQ(config.faults.size(), 1u);
    EXPECT_EQ(config.faults[0].call, "tableMoveHome");
    EXPECT_EQ(config.faults[0].status, 9);
    EXPECT_EQ(config.faults[0].from, 2u);

    ASSERT_EQ(config.instruments.size(), 2u);
    const auto& display = config.instruments[0];
    EXPECT_EQ(display.subType, "DisplayLt");
    EXPECT_EQ(display.modes, std::vector<std::string>{"SingleEmission"});
    // The string "never" leaves buttonPressAfter empty; a display has no lamp at all, since lamp
    // does not apply to that kind.
    EXPECT_FALSE(display.buttonPressAfter);
    EXPECT_FALSE(display.lamp);
    EXPECT_EQ(display.serialNumber, InstrumentConfig::forKind(InstrumentKind::Display).serialNumber);

    const auto& trax = config.instruments[1];
    EXPECT_EQ(trax.mounting, Mounting::WhenAsked);
    // An empty serial number in the file is kept empty rather than replaced by the kind's default.
    EXPECT_EQ(trax.serialNumber, "");
    ASSERT_TRUE(trax.lamp);
    EXPECT_DOUBLE_EQ(trax.lamp->intensity, 0.5);
    EXPECT_EQ(trax.lamp->burningTime, LampSettings{}.burningTime);
    EXPECT_DOUBLE_EQ(trax.drift, 0.004);
    EXPECT_EQ(trax.stopsAnsweringAfter, 7u);
    EXPECT_EQ(trax.options.at("2013"), "abc");
    ASSERT_TRUE(trax.table);
    EXPECT_TRUE(trax.table->blocked);
    EXPECT_EQ(trax.table->moveSpeed, 80u);
    EXPECT_EQ(trax.table->flash.at(1001), "7");
    EXPECT_EQ(trax.table->flash.at(3102), "1"); // the other ids keep their defaults
}

TEST(BenchFile, WindowsSectionIsRead)
{
    // The version string "6.1" is split at its dot into major 6 and minor 1; a string without that
    // form, such as "XP", is refused.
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
    // A few pairs show where the checks fall: 1e400 overflows a double while the text is parsed,
    // so its message has no key path, whereas 1e300 parses and then fails its key's range;
    // statuses 99999999999 and -2147483649 lie outside a 32-bit int; timeScale 0 fails because the
    // scale must be greater than 0.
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
        {R"({"instruments": [{"kind": "pro", "colour": 1}]})",
         "bench file b.json: unknown key \"instruments\"[0].colour"},
        {R"({"instruments": [{"kind": "display", "lamp": {}}]})",
         "bench file b.json: \"instruments\"[0].lamp does not apply to a \"display\""},
        {R"({"instruments": [{"kind": "pro", "table": {}}]})",
         "bench file b.json: \"instruments\"[0].table does not apply to a \"pro\""},
        {R"({"instruments": [{"kind": "pro", "modes": ["Reflectance"]}]})",
         "bench file b.json: \"instruments\"[0].modes \"Reflectance\" is not one of"},
        {R"({"instruments": [{"kind": "pro", "buttonPressAfter": "soon"}]})",
         "bench file b.json: \"instruments\"[0].buttonPressAfter must be a whole number of milliseconds or"},
        {R"({"instruments": [{"kind": "pro", "whiteTile": [0.9]}]})",
         "bench file b.json: \"instruments\"[0].whiteTile must be a reflectance factor or an array of 36"},
        {R"({"instruments": [{"kind": "pro", "lamp": {"intensity": 3}}]})",
         "bench file b.json: \"instruments\"[0].lamp.intensity must be a number from 0 to 2"},
        {R"({"instruments": [{"kind": "pro", "options": {"ScreenType": "CRT"}}]})",
         "bench file b.json: \"instruments\"[0].options.ScreenType is set through the SDK"},
        {R"({"instruments": [{"kind": "trax", "mounting": "loose"}]})",
         "bench file b.json: \"instruments\"[0].mounting \"loose\" is not one of onTable, direct, whenAsked"},
        {R"({"instruments": [{"kind": "trax", "table": {"flash": {"x1": "2"}}}]})",
         "bench file b.json: \"instruments\"[0].table.flash key \"x1\" must be a decimal id"},
        {R"({"screen": {"red": [0.7, 0.4]}})", "bench file b.json: \"screen\".red is not a chromaticity"},
        {R"({"screen": {"patches": [[255, 0]]}})",
         "bench file b.json: \"screen\".patches[0] must be an array of three levels"},
        {R"({"screen": {"patches": [[256, 0, 0]]}})",
         "bench file b.json: \"screen\".patches[0] must be a whole number from 0 to 255"},
        {R"({"faults": [{"call": "getOption", "status": 1}]})",
         "bench file b.json: \"faults\"[0].call \"getOption\" is not an SDK operation that returns a status"},
        {R"({"faults": [{"call": "calibrate"}]})",
         "bench file b.json: \"faults\"[0] needs a \"call\" and a \"status\""},
        {R"({"faults": [{"call": "calibrate", "status": 99999999999}]})",
         "bench file b.json: \"faults\"[0].status must be a whole number from -2147483648 to 2147483647"},
        {R"({"faults": [{"call": "calibrate", "status": -2147483649}]})",
         "bench file b.json: \"faults\"[0].status must be a whole number from"},
        {R"({"screen": {"gamma": 1e400}})", "bench file b.json: holds a number out of range"},
        {R"({"screen": {"whiteLuminance": 1e308}})",
         "bench file b.json: \"screen\".whiteLuminance must be a number greater than 0 and at most 1e+06"},
        {R"({"screen": {"gamma": 1e300}})",
         "bench file b.json: \"screen\".gamma must be a number greater than 0"},
        {R"({"windows": {"timeScale": 1e300}})",
         "bench file b.json: \"windows\".timeScale must be a number greater than 0 and at most 1000"},
        {R"({"faults": [{"call": "calibrate", "status": 3, "from": 0}]})",
         "bench file b.json: \"faults\"[0].from must be greater than 0"},
    };
    for (const auto& c : cases)
    {
        try
        {
            parseBenchText(c.text, "b.json");
            // Reaching this line means nothing was thrown, so the case fails.
            ADD_FAILURE() << "accepted " << c.text;
        }
        catch (const BenchFileError& error)
        {
            // rfind from position 0 only matches at index 0, so each expected text is a prefix and
            // may stop before a long tail such as the list of allowed kinds.
            EXPECT_EQ(std::string(error.what()).rfind(c.message, 0), 0u) << error.what();
        }
    }
}

TEST(BenchFile, OnlyARegularFileOfAtMost16MiBIsRead)
{
    std::string pattern = (std::filesystem::temp_directory_path() / "bench-file-XXXXXX").string();
    // mkdtemp fills in the XXXXXX in place, so the pattern must be a writable buffer; data() of a
    // non-const string gives one.
    const std::string folder = mkdtemp(pattern.data());
    // An empty document padded with blanks to the size.
    const auto padded = [&folder](const std::string& name, std::size_t size)
    {
        // The size counts the two bytes of "{}", so a size below 2 would wrap around.
        std::ofstream(folder + "/" + name) << "{}" << std::string(size - 2, ' ');
        return folder + "/" + name;
    };
    // 16u << 20 is 16777216, the largest size accepted; one byte more is refused with both counts
    // in the message, and a nonexistent path gives just "cannot be read".
    const struct
    {
        std::string bench;
        std::string problem; // empty: accepted
    } cases[] = {
        {"/nonexistent/bench.json", "cannot be read"},
        {folder, "cannot be read: a folder, not a regular file"},
        {"/dev/null", "cannot be read: a device, not a regular file"},
        {padded("large.json", (16u << 20) + 1), "holds 16777217 bytes; a bench file holds at most 16777216"},
        {padded("largest.json", 16u << 20), ""},
    };
    for (const auto& c : cases)
    {
        try
        {
            loadBenchFile(c.bench);
            // An accepted file passes only when the case expected no problem.
            EXPECT_EQ(c.problem, "") << "accepted " << c.bench;
        }
        catch (const BenchFileError& error)
        {
            // Here the whole message is compared, so each problem is the exact text after the
            // path.
            EXPECT_EQ(error.what(), "bench file " + c.bench + ": " + c.problem);
        }
    }
    std::filesystem::remove_all(folder);
}

TEST(BenchFile, ABenchHoldsAtMost1000Instruments)
{
    const auto benchOf = [](std::size_t count)
    {
        // The first entry is written before the loop, so a count of 0 still yields one instrument.
        std::string text = R"({"instruments": [{"kind": "pro"})";
        for (std::size_t index = 1; index < count; ++index)
            text += R"(, {"kind": "pro"})";
        return text + "]}";
    };
    // 1000 is accepted and 1001 refused, so the cap includes 1000 itself.
    EXPECT_EQ(parseBenchText(benchOf(1000), "b.json").instruments.size(), 1000u);
    try
    {
        parseBenchText(benchOf(1001), "b.json");
        ADD_FAILURE() << "accepted 1001 instruments";
    }
    catch (const BenchFileError& error)
    {
        EXPECT_STREQ(error.what(),
                     "bench file b.json: \"instruments\" lists 1001 instruments; a bench holds at most 1000");
    }
}

TEST(Bench, TimeScaleShortensDurations)
{
    BenchConfig config;
    config.windows.timeScale = 0.01;
    // scaledMilliseconds takes no configuration, so configure sets state it reads; reset
    // afterwards keeps the 0.01 scale from reaching later tests.
    configure(config);
    EXPECT_EQ(scaledMilliseconds(1000), 10ul);
    // 10 × 0.01 is 0.1 yet gives 1, so a nonzero duration is not scaled down to 0, while 0 stays
    // 0.
    EXPECT_EQ(scaledMilliseconds(10), 1ul);
    EXPECT_EQ(scaledMilliseconds(0), 0ul);
    reset();
}

TEST(BenchFile, DocumentedExamplesAreValid)
{
    std::size_t examples = 0;
    for (const auto& entry : std::filesystem::directory_iterator(VISTRA_BENCHES_DIR))
    {
        // Only files ending in .json are loaded and counted; files of other kinds in the folder
        // are ignored.
        if (entry.path().extension() != ".json")
            continue;
        ++examples;
        EXPECT_NO_THROW(loadBenchFile(entry.path().string())) << entry.path();
    }
    // Requiring at least 11 makes a wrong folder or a lost example fail instead of passing with
    // nothing checked.
    EXPECT_GE(examples, 11u);
}
