/*
 * Traced methods are built with the VANDREL_TRACED_BEGIN/END macros, and the tests check what
 * happens to exceptions that leave them. In-house exceptions keep their type and gain one trace
 * entry per guard they cross. The twelve listed standard exceptions become their counterparts,
 * other standard ones become RuntimeException naming the type, and anything else becomes an
 * unknown-exception RuntimeException. The destructor variant lets nothing escape and reports to
 * stderr. Expected entries are built with this file's own path and the guard lines recorded beside
 * each method.
 */
#include "Utilities/Exceptions/TraceGuard.h"

#include <gtest/gtest.h>

#include <functional>
#include <ios>
#include <regex>
#include <typeindex>

using namespace Vandrel::Utilities::Exceptions;

namespace Vandrel::TraceCheck
{

// Traced methods as the instrument library writes them.
class Device
{
public:
    // Set at run time from inside Open, so it holds the line of the VANDREL_THROW itself.
    static inline int throwLine = 0;

    void Open()
    {
        VANDREL_TRACED_BEGIN
        throwLine = __LINE__ + 1;
        VANDREL_THROW(IOException, "cannot open");
        VANDREL_TRACED_END
    }
    // Two lines up from here is the VANDREL_TRACED_END line, which is the line the guard records.
    // The same "__LINE__ - 2" trick gives connectGuardLine and runGuardLine, so a blank line
    // inserted between the END and this declaration would break the expectations.
    static constexpr int openGuardLine = __LINE__ - 2;

    int Connect()
    {
        VANDREL_TRACED_BEGIN
        Open();
        return 1;
        VANDREL_TRACED_END
    }
    static constexpr int connectGuardLine = __LINE__ - 2;

    // Runs any callable inside one guard, so each conversion test sees exactly one entry at
    // runGuardLine.
    template <class Thrower> void Run(Thrower thrower)
    {
        VANDREL_TRACED_BEGIN
        thrower();
        VANDREL_TRACED_END
    }
    static constexpr int runGuardLine = __LINE__ - 2;
};

template <class Impl> class Holder
{
public:
    Impl Get() const
    {
        VANDREL_TRACED_BEGIN
        throw std::out_of_range("no value");
        VANDREL_TRACED_END
    }
};

struct Payload
{
};

// Its destructor fails.
class Fragile
{
public:
    ~Fragile()
    {
        VANDREL_TRACED_BEGIN
        throw std::runtime_error("cannot close");
        VANDREL_TRACED_DESTRUCTOR_END
    }
};

} // namespace Vandrel::TraceCheck

namespace
{

using Vandrel::TraceCheck::Device;

// Builds an entry the way the guard does for code in this file: empty prefix, this file's __FILE__
// and the given line.
std::string Entry(const char* function, int line)
{
    return FormatTraceEntry("", function, __FILE__, line);
}

// The throw site adds the first entry, then Open's guard and Connect's guard each add one,
// innermost first. The exception is caught by its base class to show its dynamic type is still
// IOException.
TEST(TraceGuard, InHouseExceptionKeepsItsTypeAndGainsOneEntryPerMethod)
{
    Device device;
    try
    {
        device.Connect();
        FAIL() << "no exception";
    }
    catch (const DeviceDriverException& e)
    {
        EXPECT_EQ(std::type_index(typeid(e)), std::type_index(typeid(IOException)));
        EXPECT_STREQ(e.what(), "cannot open");
        const Trace expected{Entry("Vandrel::TraceCheck::Device::Open", Device::throwLine),
                             Entry("Vandrel::TraceCheck::Device::Open", Device::openGuardLine),
                             Entry("Vandrel::TraceCheck::Device::Connect", Device::connectGuardLine)};
        EXPECT_EQ(e.GetTrace(), expected);
    }
}

TEST(TraceGuard, NormalReturnPassesUntouched)
{
    Device device;
    EXPECT_NO_THROW(device.Run([] {}));
}

// The standard out_of_range is converted at Get's guard, which adds the only entry. The regex
// allows any spelling of the template argument that ends in Payload, for example with its
// namespace.
TEST(TraceGuard, ClassTemplateEntryNamesItsArguments)
{
    Vandrel::TraceCheck::Holder<Vandrel::TraceCheck::Payload> holder;
    try
    {
        holder.Get();
        FAIL() << "no exception";
    }
    catch (const OutOfRangeException& e)
    {
        ASSERT_EQ(e.GetTrace().size(), 1u);
        EXPECT_TRUE(std::regex_match(
            e.GetTrace().front(),
            std::regex(R"(::Vandrel::TraceCheck::Holder<.*Payload>::Get\(\): .*trace_guard_test\.cpp:\d+)")))
            << e.GetTrace().front();
    }
}

struct ConversionCase
{
    std::function<void()> thrower;
    std::type_index converted;
    std::string message;
};

// Every standard exception of the twelve exact kinds becomes its counterpart with the same text; the
// three without a message carry their fixed texts.
TEST(TraceGuard, ConvertsEachStandardExceptionToItsCounterpart)
{
    const ConversionCase cases[] = {
        {[] { throw std::runtime_error("runtime"); }, typeid(RuntimeException), "runtime"},
        {[] { throw std::overflow_error("overflow"); }, typeid(OverflowException), "overflow"},
        {[] { throw std::underflow_error("underflow"); }, typeid(UnderflowException), "underflow"},
        {[] { throw std::range_error("range"); }, typeid(RangeException), "range"},
        {[] { throw std::logic_error("logic"); }, typeid(LogicException), "logic"},
        {[] { throw std::domain_error("domain"); }, typeid(DomainException), "domain"},
        {[] { throw std::invalid_argument("argument"); }, typeid(InvalidArgumentException), "argument"},
        {[] { throw std::length_error("length"); }, typeid(LengthException), "length"},
        {[] { throw std::out_of_range("out of range"); }, typeid(OutOfRangeException), "out of range"},
        {[] { throw std::bad_alloc(); }, typeid(BadAllocException), "bad allocation"},
        {[] { throw std::bad_typeid(); }, typeid(BadTypeidException), "bad typeid"},
        {[] { throw std::bad_cast(); }, typeid(BadCastException), "bad cast"},
    };
    // One Device serves every case. A converted standard exception gets a single entry at Run's
    // guard and none at its throw site, since that was outside any guard.
    Device device;
    for (const ConversionCase& c : cases)
    {
        try
        {
            device.Run(c.thrower);
            ADD_FAILURE() << "no exception for " << c.message;
        }
        catch (const std::exception& e)
        {
            EXPECT_EQ(std::type_index(typeid(e)), c.converted) << c.message;
            EXPECT_EQ(e.what(), c.message);
            // Every converted type must also be a TraceableException, reached here through a
            // cross-cast from std::exception.
            const auto* traceable = dynamic_cast<const TraceableException*>(&e);
            ASSERT_NE(traceable, nullptr) << c.message;
            EXPECT_EQ(traceable->GetTrace(),
                      Trace{Entry("Vandrel::TraceCheck::Device::Run", Device::runGuardLine)});
        }
    }
}

// Derives from std::out_of_range without being it. Conversion goes by exact type, so this lands in
// the "other standard exception" case rather than becoming OutOfRangeException.
struct CustomOutOfRange : std::out_of_range
{
    CustomOutOfRange() : std::out_of_range("custom") {}
};

// Any other standard exception becomes a RuntimeException naming its type and text.
TEST(TraceGuard, OtherStandardExceptionBecomesRuntimeExceptionWithTypeAndText)
{
    const std::pair<std::function<void()>, std::string> cases[] = {
        {[] { throw std::ios_base::failure("stream broke"); }, "failure"},
        {[] { throw CustomOutOfRange(); }, "CustomOutOfRange"},
        {[] { throw std::bad_array_new_length(); }, "bad_array_new_length"},
        {[] { throw std::exception(); }, "exception"},
    };
    Device device;
    for (const auto& [thrower, typeWord] : cases)
    {
        // The original what() is captured by throwing once outside the guard, because these four
        // types carry texts the library chooses; the test only requires the converted message to
        // end with " " plus that text.
        std::string originalText;
        try
        {
            thrower();
        }
        catch (const std::exception& original)
        {
            originalText = original.what();
        }
        try
        {
            device.Run(thrower);
            ADD_FAILURE() << "no exception for " << typeWord;
        }
        catch (const RuntimeException& e)
        {
            EXPECT_EQ(std::type_index(typeid(e)), std::type_index(typeid(RuntimeException)));
            const std::string message = e.what();
            const std::string tail = " " + originalText;
            // The message must be longer than the tail so that some text is left in front of it,
            // where the type word is expected.
            ASSERT_GT(message.size(), tail.size()) << message;
            EXPECT_EQ(message.substr(message.size() - tail.size()), tail);
            EXPECT_NE(message.substr(0, message.size() - tail.size()).find(typeWord), std::string::npos)
                << message;
            EXPECT_EQ(e.GetTrace().size(), 1u);
        }
    }
}

// Non-standard throws (an int, a string literal, a plain struct) all get one fixed text and the
// single Run guard entry.
TEST(TraceGuard, AnythingElseBecomesUnknownRuntimeException)
{
    const std::function<void()> throwers[] = {
        [] { throw 42; },
        [] { throw "text"; },
        [] { throw Vandrel::TraceCheck::Payload(); },
    };
    Device device;
    for (const auto& thrower : throwers)
    {
        try
        {
            device.Run(thrower);
            ADD_FAILURE() << "no exception";
        }
        catch (const RuntimeException& e)
        {
            EXPECT_EQ(std::type_index(typeid(e)), std::type_index(typeid(RuntimeException)));
            EXPECT_STREQ(e.what(), "unkown exception caught");
            EXPECT_EQ(e.GetTrace(), Trace{Entry("Vandrel::TraceCheck::Device::Run", Device::runGuardLine)});
        }
    }
}

TEST(TraceGuard, FixedTextsIgnoreTheMessage)
{
    // The first argument is the message and is ignored by these three types; the second becomes
    // the first trace entry.
    EXPECT_STREQ(BadAllocException("ignored", "e").what(), "bad allocation");
    EXPECT_STREQ(BadCastException("ignored", "e").what(), "bad cast");
    EXPECT_STREQ(BadTypeidException("ignored", "e").what(), "bad typeid");
}

// The first Fragile dies in normal scope exit. The second dies during unwinding of a logic_error,
// where an escaping exception would end the program. The logic_error must arrive intact, and
// stderr must hold two reports of the failure, each naming the destructor.
TEST(TraceGuard, DestructorLetsNothingOutAndReportsTheFailure)
{
    testing::internal::CaptureStderr();
    {
        Vandrel::TraceCheck::Fragile fragile;
    }
    try
    {
        Vandrel::TraceCheck::Fragile unwound;
        throw std::logic_error("first failure");
    }
    catch (const std::logic_error& e)
    {
        EXPECT_STREQ(e.what(), "first failure");
    }
    const std::string report = testing::internal::GetCapturedStderr();
    size_t reports = 0;
    // Counts every occurrence by restarting the search one character past the last match.
    for (size_t at = report.find("cannot close"); at != std::string::npos;
         at = report.find("cannot close", at + 1))
        ++reports;
    EXPECT_EQ(reports, 2u) << report;
    EXPECT_NE(report.find("::Vandrel::TraceCheck::Fragile::~Fragile(): "), std::string::npos) << report;
}

namespace Vandrel::DeviceDriver::k7::LowLevel
{
class TarnelLog
{
};
} // namespace Vandrel::DeviceDriver::k7::LowLevel

// A typed null pointer lets the exception name the pointee type. The regex accepts any
// qualification before k7::LowLevel::TarnelLog.
TEST(TraceGuard, NullPointerMessageNamesThePointeeType)
{
    Vandrel::DeviceDriver::k7::LowLevel::TarnelLog* none = nullptr;
    const std::string message = NullPointerException(none, "entry").what();
    EXPECT_TRUE(
        std::regex_match(message, std::regex(R"(accessed null pointer \(.*k7::LowLevel::TarnelLog\))")))
        << message;
}

} // namespace
