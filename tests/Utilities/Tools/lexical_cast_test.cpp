/*
 * Checks lexical_cast. Numbers are written in decimal, and only the leading readable part of a
 * string is converted. Input with nothing readable throws std::invalid_argument, whose message
 * quotes the value and names the target type. A traced caller turns that failure into
 * InvalidArgumentException with one trace entry.
 */
#include "Utilities/Tools/lexical_cast.h"

#include "Utilities/Exceptions/TraceGuard.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <typeindex>

using Vandrel::Utilities::Tools::lexical_cast;

namespace
{

TEST(LexicalCast, WritesNumbersInDecimal)
{
    EXPECT_EQ(lexical_cast<std::string>(std::uint16_t{65535}), "65535");
    EXPECT_EQ(lexical_cast<std::string>(std::uint16_t{0}), "0");
    EXPECT_EQ(lexical_cast<std::string>(std::int32_t{-5}), "-5");
}

TEST(LexicalCast, ReadsTheLeadingPartOnly)
{
    EXPECT_EQ(lexical_cast<int>(std::string("12abc")), 12);
    EXPECT_EQ(lexical_cast<std::string>(std::string("two words")), "two");
}

TEST(LexicalCast, NothingReadableThrowsInvalidArgumentNamingTheValue)
{
    const std::pair<std::string, std::string> cases[] = {{"", "''"}, {"   ", "'   '"}, {"abc", "'abc'"}};
    for (const auto& [text, quoted] : cases)
    {
        try
        {
            lexical_cast<int>(text);
            ADD_FAILURE() << "no exception for " << quoted;
        }
        catch (const std::exception& e)
        {
            // Compares the exact dynamic type, so a class derived from std::invalid_argument would
            // not pass.
            EXPECT_EQ(std::type_index(typeid(e)), std::type_index(typeid(std::invalid_argument)));
            const std::string message = e.what();
            // rfind from position 0 checks that the message starts with this prefix; the source
            // type after 'from' is left unchecked.
            EXPECT_EQ(message.rfind("lexical_cast(): fail to convert " + quoted + " from ", 0), 0u)
                << message;
            EXPECT_NE(message.find(" to int"), std::string::npos) << message;
        }
    }
    // Whitespace alone holds no word to read, so even a string target throws.
    EXPECT_THROW(lexical_cast<std::string>(std::string(" \t")), std::invalid_argument);
}

std::uint16_t ParsePipe(const std::string& text)
{
    VANDREL_TRACED_BEGIN
    return lexical_cast<std::uint16_t>(text);
    VANDREL_TRACED_END
}

TEST(LexicalCast, TracedCallerTurnsFailureIntoInvalidArgumentException)
{
    try
    {
        ParsePipe("pipe");
        FAIL() << "no exception";
    }
    catch (const Vandrel::Utilities::Exceptions::InvalidArgumentException& e)
    {
        EXPECT_EQ(std::string(e.what()).rfind("lexical_cast(): fail to convert 'pipe' from ", 0), 0u);
        EXPECT_EQ(e.GetTrace().size(), 1u);
    }
}

} // namespace
