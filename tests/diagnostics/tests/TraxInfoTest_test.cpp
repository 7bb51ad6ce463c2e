// The scanning-table test against the bench's table.

#include "TraxInfoTest.h"
#include "bench_support.h"
#include "test_support.h"

#include <QDateTime>

#include <functional>

namespace
{

using vistra::bench::InstrumentKind;
using Calls = std::vector<std::string>;

class ScanningTable : public BenchTest
{
protected:
    // Attaching the table replaces the Pro that BenchTest::SetUp attached and starts a new call
    // log.
    void SetUp() override
    {
        BenchTest::SetUp();
        attach(InstrumentKind::Trax);
    }

    // Builds the default Trax config, lets change edit it and attaches it, which drops every
    // logged call made so far.
    void attachTable(const std::function<void(vistra::bench::InstrumentConfig&)>& change,
                     const std::vector<vistra::bench::CallFault>& faults = {})
    {
        auto trax = instrument(InstrumentKind::Trax);
        change(trax);
        attach({trax}, faults);
    }

    // One test object serves every step and every case inside a test, so repeated steps run on the
    // same object.
    TraxInfoTest test;
};

TEST_F(ScanningTable, HealthyTableRun)
{
    // The expectations come from the same default config that SetUp attached; table holds the
    // scanning table's part of it.
    const auto config = instrument(InstrumentKind::Trax);
    const auto& table = *config.table;
    std::vector<StepResult> results;
    for (unsigned short step = 0; step < test.stepCount(); ++step)
        results.push_back(runStep(test, step));
    // Sixteen steps: 0 to 6 show information, 7 to 14 give verdicts, and 15 lists the internal
    // parameters.
    ASSERT_EQ(results.size(), 16u);
    for (const auto& result : results)
        EXPECT_TRUE(result.passed) << result.logText.toStdString();

    EXPECT_EQ(results[0].logText, QString("Serial number Vistra: ") + config.serialNumber.c_str());
    EXPECT_EQ(results[1].logText, QString("Serial number Trax: ") + table.serialNumber.c_str());
    EXPECT_EQ(results[1].text, QString("<Serial number Trax>: ") + table.serialNumber.c_str());
    EXPECT_EQ(results[2].logText, QString("Move speed: %1").arg(table.moveSpeed));
    EXPECT_EQ(results[3].logText, QString("Scan speed: %1").arg(table.scanSpeed));
    EXPECT_EQ(results[4].logText, QString("Scan delay: %1").arg(table.scanDelay));
    EXPECT_EQ(results[5].logText,
              "Last white transfer: " +
                  QDateTime::fromSecsSinceEpoch(static_cast<qint64>(table.lastWhiteBaseTransfer))
                      .toString(Qt::TextDate));
    // The major version is the high byte and the minor version is the low byte padded to two
    // digits. For example, "258" is 0x0102, which gives 1.02.
    EXPECT_EQ(results[6].logText, "Firmware version: " + QString("%1.%2")
                                                             .arg(std::stoi(table.firmwareVersion) >> 8)
                                                             .arg(std::stoi(table.firmwareVersion) & 0xFF, 2,
                                                                  10, QLatin1Char('0')));
    const char* const verdicts[] = {"Electrostatic foil test: Pass", "Move test: Pass",
                                    "Position test: Pass",           "Home position test: Pass",
                                    "Spot calibration test: Pass",   "Scan calibration test: Pass",
                                    "Spot measurement test: Pass",   "Scan measurement test: Pass"};
    for (int step = 7; step <= 14; ++step)
        EXPECT_EQ(results[step].logText, verdicts[step - 7]);
    EXPECT_EQ(results[7].text, "<Electrostatic foil test>: <Pass>");
    EXPECT_TRUE(results[15].logText.startsWith("Internal device parameters:\n     ID 1001 = "));
}

TEST_F(ScanningTable, TableCallsInOrder)
{
    for (unsigned short step = 0; step < 7; ++step)
        runStep(test, step);
    // This call throws away the calls of the information steps, so the list below holds only steps
    // 7 to 14.
    sdkCalls();
    for (unsigned short step = 7; step < 15; ++step)
        runStep(test, step);
    // The foil is enabled in the first verdict step and disabled only after the scan measurement.
    // That scan step also parks the table and releases the hold.
    EXPECT_EQ(sdkCalls(),
              (Calls{R"(setOption("K7TEnableElectrostaticFoil", "yes"))", "tableMoveTo(0, 240)",
                     "tableGetPosition()", "tableMoveHome()",
                     R"(setOption("MeasurementMode", "SingleReflectance"))", "calibrate()",
                     R"(setOption("MeasurementMode", "ScanningReflectance"))", "calibrate()",
                     R"(setOption("MeasurementMode", "SingleReflectance"))", "tableMoveTo(0, 240)",
                     "triggerMeasurement()", R"(setOption("MeasurementMode", "ScanningReflectance"))",
                     R"(setOption("K7TRecognitionAlgorithm", "0"))", "tableScanLine(0, 240, -100, 240)",
                     "tableMoveHome()", R"(setOption("K7THoldPosition", "no"))",
                     R"(setOption("K7TEnableElectrostaticFoil", "no"))"}));
}

TEST_F(ScanningTable, FirmwareVersionIsMajorDotTwoDigitMinor)
{
    // 4660 is 0x1234, which gives 18.52, and 65535 gives 255.255. A value that does not parse
    // shows 0.00, an empty one shows "unknown", and every row passes.
    const std::pair<const char*, const char*> cases[] = {
        {"258", "Firmware version: 1.02"}, {"4660", "Firmware version: 18.52"},
        {"0", "Firmware version: 0.00"},   {"65535", "Firmware version: 255.255"},
        {"abc", "Firmware version: 0.00"}, {"", "Firmware version: unknown"}};
    for (const auto& [value, text] : cases)
    {
        // The init-capture copies the loop's binding into the lambda.
        attachTable([value = value](auto& trax) { trax.options["K7TFirmwareVersion"] = value; });
        const auto result = runStep(test, 6);
        EXPECT_TRUE(result.passed);
        EXPECT_EQ(result.logText, text) << value;
    }
    // The last attach in the loop left the firmware empty, so this shows the bracketed "unknown".
    EXPECT_EQ(runStep(test, 6).text, "<Firmware version>: <unknown>");
}

TEST_F(ScanningTable, OptionsShownAsTextOrTime)
{
    attachTable(
        [](auto& trax)
        {
            // A time of 0 shows the epoch, and an empty scan delay still passes as "unknown".
            trax.options["K7TLastWhiteBaseTransferTime"] = "0";
            trax.options["K7TScanDelay"] = "";
        });
    EXPECT_EQ(runStep(test, 5).logText,
              "Last white transfer: " + QDateTime::fromSecsSinceEpoch(0).toString(Qt::TextDate));
    const auto empty = runStep(test, 4);
    EXPECT_TRUE(empty.passed);
    EXPECT_EQ(empty.logText, "Scan delay: unknown");
    EXPECT_EQ(empty.text, "<Scan delay>: <unknown>");
}

TEST_F(ScanningTable, BlockedHeadFailsTheMovesAndReleasesTheHold)
{
    attachTable([](auto& trax) { trax.table->blocked = true; });
    // With the head blocked, the move fails after one tableMoveTo, and the hold is still released.
    const auto move = runStep(test, 8);
    EXPECT_FALSE(move.passed);
    EXPECT_EQ(move.logText, "Move test: Fail");
    EXPECT_EQ(move.text, "<Move test>: <Fail>");
    EXPECT_EQ(sdkCalls(), (Calls{"tableMoveTo(0, 240)", R"(setOption("K7THoldPosition", "no"))"}));

    // The spot measurement sets its mode and moves, then stops without triggerMeasurement but
    // still releases the hold.
    const auto spot = runStep(test, 13);
    EXPECT_FALSE(spot.passed);
    EXPECT_EQ(spot.logText, "Spot measurement test: Fail");
    EXPECT_EQ(sdkCalls(), (Calls{R"(setOption("MeasurementMode", "SingleReflectance"))",
                                 "tableMoveTo(0, 240)", R"(setOption("K7THoldPosition", "no"))"}));
}

TEST_F(ScanningTable, RefusedScanModeSkipsTheScanButStillParksTheTable)
{
    // With this fault, step 14 stops after setting the mode: no recognition setting or scan line
    // follows. The table is still homed, the hold and foil released, and the hold released once
    // more.
    attach({instrument(InstrumentKind::Trax)}, {vistra::bench::CallFault{"setOption", 5, 1}});
    const auto result = runStep(test, 14);
    EXPECT_FALSE(result.passed);
    EXPECT_EQ(result.logText, "Scan measurement test: Fail");
    EXPECT_EQ(sdkCalls(), (Calls{R"(setOption("MeasurementMode", "ScanningReflectance"))", "tableMoveHome()",
                                 R"(setOption("K7THoldPosition", "no"))",
                                 R"(setOption("K7TEnableElectrostaticFoil", "no"))",
                                 R"(setOption("K7THoldPosition", "no"))"}));
}

TEST_F(ScanningTable, RefusedSpotModeFailsTheCalibration)
{
    attach({instrument(InstrumentKind::Trax)}, {vistra::bench::CallFault{"setOption", 5, 1}});
    // Under the same fault, step 11 sets the mode, skips calibrate and releases the hold.
    const auto result = runStep(test, 11);
    EXPECT_FALSE(result.passed);
    EXPECT_EQ(result.logText, "Spot calibration test: Fail");
    EXPECT_EQ(sdkCalls(), (Calls{R"(setOption("MeasurementMode", "SingleReflectance"))",
                                 R"(setOption("K7THoldPosition", "no"))"}));
}

TEST_F(ScanningTable, InternalParametersListTheFlashIds)
{
    // Id 1006 lies outside the listed ranges, so its value never appears. Ids without a flash
    // entry show an empty value.
    attachTable([](auto& trax) { trax.table->flash = {{1001, "12"}, {1006, "6"}, {3102, "x"}}; });
    const auto result = runStep(test, 15);
    EXPECT_TRUE(result.passed);
    QString expected = "Internal device parameters:";
    // The ranges hold 5 + 8 + 5 + 4 + 3 = 25 ids, one line each.
    const std::pair<int, int> ranges[] = {
        {1001, 1005}, {1007, 1014}, {2001, 2005}, {3000, 3003}, {3100, 3102}};
    for (const auto& [first, last] : ranges)
        for (int id = first; id <= last; ++id)
            expected += QString("\n     ID %1 = %2").arg(id).arg(id == 1001 ? "12" : id == 3102 ? "x" : "");
    EXPECT_EQ(result.logText, expected);
    EXPECT_EQ(result.logText.count('\n'), 25);
    // Only the title is bracketed in text; the id lines match the log.
    EXPECT_EQ(result.text,
              "<Internal device parameters>" + expected.mid(QString("Internal device parameters").size()));
}

TEST_F(ScanningTable, FlashValuesCannotAddLinesOfTheirOwn)
{
    attachTable(
        [](auto& trax) {
            // For 1001, CR and LF become two blanks. For 1002, ESC and DEL each become a blank
            // around "[2J", which gives "=  [2J " after the separator blank.
            trax.table->flash = {{1001, "12\r\n*** PASS ***"}, {1002, "\x1b[2J\x7f"}};
        });
    const auto result = runStep(test, 15);
    EXPECT_TRUE(result.logText.startsWith("Internal device parameters:\n     ID 1001 = 12  *** PASS ***\n"
                                          "     ID 1002 =  [2J \n"))
        << result.logText.toStdString();
    // Only the list's own line feeds: one before each of the 25 ids.
    EXPECT_EQ(result.logText.count('\n'), 25);
    // The bracketed text gets the same treatment, so its line count matches too.
    EXPECT_EQ(result.text.count('\n'), 25);
}

} // namespace
