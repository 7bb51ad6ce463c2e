// The test and suite base classes: defaults, how results are built, ownership.

#include "ApplicationInfo.h"
#include "InformationTests.h"
#include "TestSuites.h"
#include "k7TestSuite.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

// A test that keeps every default and counts its destruction.
class PlainTest : public k7Test
{
public:
    // destroyed is optional; without it the test records nothing when it is deleted.
    PlainTest(std::vector<int>* destroyed = nullptr, int id = 0)
        : k7Test(QStringLiteral("Titel"), QStringLiteral("Title")), destroyed_(destroyed), id_(id)
    {
    }
    // Appends its id when deleted, so a test can check which tests were deleted and in what order.
    ~PlainTest() override
    {
        if (destroyed_)
            destroyed_->push_back(id_);
    }
    // One step that does nothing; only the base-class defaults are under test.
    unsigned short stepCount() override { return 1; }
    void runStep(unsigned short) override {}

private:
    std::vector<int>* destroyed_;
    int id_;
};

// getResult returns false and empties both strings even though they held "old" text, so a caller
// never sees stale text.
TEST(k7Test, DefaultsLeaveTheRunControllerNothingToDo)
{
    PlainTest test;
    QString text = "old", logText = "old";
    EXPECT_FALSE(test.getResult(text, logText));
    EXPECT_TRUE(text.isEmpty());
    EXPECT_TRUE(logText.isEmpty());
    EXPECT_EQ(test.title(), "Titel");
    EXPECT_EQ(test.logTitle(), "Title");
    EXPECT_FALSE(test.stepColor(1).isValid());
    EXPECT_FALSE(test.usesEmissionDialog());
    EXPECT_FALSE(test.usesButtonDialog());
    EXPECT_FALSE(test.hasInstruction());
    EXPECT_TRUE(test.instruction().isEmpty());
    EXPECT_FALSE(test.hasQuestion());
    EXPECT_FALSE(test.omitFromLog());
    EXPECT_TRUE(test.askRepeatOnFailure());

    // question also empties both button texts it is handed.
    QString first = "Ja", second = "Nein";
    EXPECT_TRUE(test.question(first, second).isEmpty());
    EXPECT_TRUE(first.isEmpty());
    EXPECT_TRUE(second.isEmpty());
}

// An empty or null English piece makes the log repeat the first piece. appendLabel wraps the label
// in angle brackets only in the shown text, and appendPlain adds the same text to both.
TEST(k7Test, AppendResultUsesTheFirstPieceForBothLogsWhenTheEnglishOneIsEmpty)
{
    PlainTest test;
    test.appendResult("Seriennummer", "Serial number");
    test.appendResult(": ", "");
    test.appendResult("1041233", QString());
    test.appendLabel(QT_TRANSLATE_NOOP("QObject", "unknown"));
    test.appendPlain(" (");
    QString text, logText;
    test.getResult(text, logText);
    EXPECT_EQ(text, "Seriennummer: 1041233<unknown> (");
    EXPECT_EQ(logText, "Serial number: 1041233unknown (");
}

// Running step 0 twice still yields one message, so each step starts from empty results instead of
// appending to the last run.
TEST(k7Test, StepStartsFromEmptyResults)
{
    MissingTest test;
    runStep(test, 0);
    const auto again = runStep(test, 0);
    EXPECT_EQ(again.text, "<No device connected>");
    EXPECT_EQ(again.logText, "No device connected");
}

// The suite takes the raw pointers it is given and deletes them when it is destroyed, in the order
// they were added. Nothing is deleted while it lives.
TEST(k7TestSuite, OwnsItsTestsAndDeletesThemInOrder)
{
    std::vector<int> destroyed;
    {
        k7TestSuite suite("Prüfungen", "Tests");
        for (int id = 0; id < 3; ++id)
            suite.addTest(new PlainTest(&destroyed, id));
        ASSERT_EQ(suite.testCount(), 3);
        EXPECT_EQ(suite.title(), "Prüfungen");
        EXPECT_EQ(suite.logName(), "Tests");
        EXPECT_TRUE(destroyed.empty());
    }
    EXPECT_EQ(destroyed, (std::vector<int>{0, 1, 2}));
}

// Collects each test's log title in suite order, for comparing whole suites at once.
std::vector<QString> logTitles(k7TestSuite& suite)
{
    std::vector<QString> titles;
    for (unsigned short i = 0; i < suite.testCount(); ++i)
        titles.push_back(suite.test(i)->logTitle());
    return titles;
}

// Each suite's shown title is bracketed while its log name is plain, and the test lists fix the
// order in which tests run for each instrument.
TEST(k7TestSuite, EachInstrumentHasItsSuite)
{
    VistraDisplaySuite display;
    EXPECT_EQ(display.title(), "<Vistra Display Tests>");
    EXPECT_EQ(display.logName(), "Vistra Display Tests");
    EXPECT_EQ(logTitles(display),
              (std::vector<QString>{"General Information", "Device Information", "Calibration", "Preparation",
                                    "Emission Test", "Finishing"}));

    VistraMonitorSuite monitor;
    EXPECT_EQ(monitor.logName(), "Vistra Monitor Tests");
    EXPECT_EQ(logTitles(monitor),
              (std::vector<QString>{"General Information", "Device Information", "Prepare Button",
                                    "Button Test", "Calibration", "Preparation", "Emission Test",
                                    "Dark Measurement", "Noise Measurement"}));

    VistraProSuite pro;
    EXPECT_EQ(pro.logName(), "Vistra Pro Tests");
    EXPECT_EQ(logTitles(pro), (std::vector<QString>{"General Information", "Device Information",
                                                    "Prepare Button", "Button Test", "Calibration",
                                                    "Preparation", "Emission Test", "Dark Measurement",
                                                    "Noise Measurement", "Lamptest", "Reflectance Test"}));

    TraxSuite trax;
    EXPECT_EQ(trax.logName(), "Vistra Trax Tests");
    EXPECT_EQ(logTitles(trax), (std::vector<QString>{"General Information", "Device Information"}));

    MissingDeviceSuite missing;
    EXPECT_EQ(missing.title(), "<No Devices Found>");
    EXPECT_EQ(logTitles(missing), (std::vector<QString>{"General Information", "No Device"}));
}

// The shown platform name is bracketed and the log name is plain, as for suite titles.
TEST(ApplicationInfo, VersionAndPlatform)
{
    EXPECT_EQ(applicationVersion(), " 2.4.1");
    EXPECT_EQ(platformName(), "<Microsoft Windows>");
    EXPECT_EQ(platformLogName(), "Microsoft Windows");
}

} // namespace
