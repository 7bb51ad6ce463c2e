/*
 * A global switch set by SetVerboseWhat decides whether what() appends the trace after the
 * message, one tab-indented entry per line. The fixture turns it on for each test and back off
 * afterwards, so other tests see plain messages. Cause holds a copy of an exception and prints it
 * as a "caused by" block with type, message and trace.
 */
#include "Utilities/Exceptions/Exceptions.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace Vandrel::Utilities::Exceptions;

namespace
{

class VerboseWhat : public testing::Test
{
protected:
    void SetUp() override { SetVerboseWhat(true); }
    void TearDown() override { SetVerboseWhat(false); }
};

TEST_F(VerboseWhat, AppendsTheTraceOneTabbedEntryPerLine)
{
    RuntimeException e("failed", "a");
    e.GetTrace().push_back("b");
    EXPECT_STREQ(e.what(), "failed\n\ta\n\tb");

    RuntimeException emptyFirst("failed", "");
    emptyFirst.GetTrace().push_back("b");
    // An empty entry contributes a bare line break without the tab.
    EXPECT_STREQ(emptyFirst.what(), "failed\n\n\tb");

    EXPECT_STREQ(BadAllocException("ignored", "a").what(), "bad allocation\n\ta");
}

TEST_F(VerboseWhat, OffGivesTheMessageAlone)
{
    SetVerboseWhat(false);
    OutOfRangeException e("failed", "a");
    EXPECT_STREQ(e.what(), "failed");
    // GetStdText gives the plain message whatever the switch says.
    EXPECT_STREQ(e.GetStdText(), "failed");
}

TEST(Cause, PrintsTypeMessageAndTrace)
{
    EXPECT_TRUE(Cause().IsEmpty());

    LengthException traced("too long", "a");
    traced.GetTrace().push_back("");
    traced.GetTrace().push_back("b");
    const Cause cause(traced);
    EXPECT_FALSE(cause.IsEmpty());
    EXPECT_STREQ(cause.what(), "too long");
    std::ostringstream printed;
    cause.Print(printed);
    const std::string text = printed.str();
    EXPECT_EQ(text.rfind("\ncaused by: ", 0), 0u) << text;
    // In the printed form the empty entry is left out altogether, so only "a" and "b" follow the
    // message.
    EXPECT_NE(text.find("LengthException: too long\n\ta\n\tb\n"), std::string::npos) << text;

    std::ostringstream plain;
    Cause(std::runtime_error("plain")).Print(plain);
    // A plain standard exception has no trace, so only its type name and message are printed.
    EXPECT_TRUE(plain.str().ends_with("_error: plain\n")) << plain.str();
}

} // namespace
