/*
 * Two helpers that shape trace entries are checked against tables of inputs. FormatTraceEntry
 * joins a prefix, "::", the function name, "(): ", a shortened file path and the line number.
 * QualifiedFunctionName turns a compiler's full function signature into the bare qualified name.
 */
#include "Utilities/Exceptions/TraceGuard.h"

#include <gtest/gtest.h>

namespace
{

using Vandrel::Utilities::Exceptions::FormatTraceEntry;
using Vandrel::Utilities::Exceptions::QualifiedFunctionName;

// One row of the path table: the three parts and line passed to FormatTraceEntry, and the exact
// text it must return.
struct EntryCase
{
    const char* prefix;
    const char* function;
    const char* file;
    int line;
    const char* expected;
};

// The path is cut at the last folder named exactly "src", keeping the separator before it. Paths
// that mix slashes keep whichever separator stood there, and paths with no such folder stay whole.
// "mysrc" and "srcs" do not count as "src". An empty prefix still yields the leading "::".
TEST(TraceEntry, CutsThePathAtTheLastSourceFolder)
{
    const EntryCase cases[] = {
        {"", "Vandrel::Utilities::Tools::Is64BitOS",
         "C:\\build\\src\\k7\\src\\Vandrel\\Utilities\\SystemHelperWin.cpp", 163,
         "::Vandrel::Utilities::Tools::Is64BitOS(): \\src\\Vandrel\\Utilities\\SystemHelperWin.cpp:163"},
        {"", "A::B", "/home/dev/src/k7/src/Utilities/Tools/X.cpp", 46,
         "::A::B(): /src/Utilities/Tools/X.cpp:46"},
        {"", "A::B", "C:\\src\\k7/src/X.cpp", 7, "::A::B(): /src/X.cpp:7"},
        {"", "A::B", "/work/src/k7\\src\\X.cpp", 7, "::A::B(): \\src\\X.cpp:7"},
        {"", "A::B", "../../../../../Vandrel/Utilities/Tools/SmartPointer.h", 227,
         "::A::B(): ../../../../../Vandrel/Utilities/Tools/SmartPointer.h:227"},
        {"", "A::B", "/work/mysrc/srcs/X.cpp", 1, "::A::B(): /work/mysrc/srcs/X.cpp:1"},
        {"Outer", "A::B", "X.cpp", 0, "Outer::A::B(): X.cpp:0"},
    };
    for (const EntryCase& c : cases)
        EXPECT_EQ(FormatTraceEntry(c.prefix, c.function, c.file, c.line), c.expected) << c.file;
}

// The name keeps its namespaces and class but loses the return type, "static"/"virtual", the
// parameters and any cv or reference qualifiers. Operator names are kept whole even when they
// contain "<", ">>" or "()", and the conversion operator keeps its type word. Template parameters
// are replaced from the "[with ...]" clause, so "Ring<T, N>" becomes "Ring<std::pair<int, long
// int>, 4>". Substitutions that appear nowhere in the name, such as std::string's, are ignored. A
// bare name passes through unchanged.
TEST(TraceEntry, QualifiedNameDropsReturnTypeParametersAndQualifiers)
{
    const std::pair<const char*, const char*> cases[] = {
        {"bool Vandrel::Utilities::Tools::Is64BitOS()", "Vandrel::Utilities::Tools::Is64BitOS"},
        {"static std::map<int, std::pair<int, int> > Vandrel::A::Table(int, const char*)",
         "Vandrel::A::Table"},
        {"Vandrel::A::A(const std::string&)", "Vandrel::A::A"},
        {"virtual Vandrel::A::~A()", "Vandrel::A::~A"},
        {"virtual void Vandrel::A::Run() const volatile &&", "Vandrel::A::Run"},
        {"bool Vandrel::A::operator<(const Vandrel::A&) const", "Vandrel::A::operator<"},
        {"int Vandrel::A::operator>>(int)", "Vandrel::A::operator>>"},
        {"void Vandrel::A::operator()(int)", "Vandrel::A::operator()"},
        {"Vandrel::A::operator bool() const", "Vandrel::A::operator bool"},
        {"T* Vandrel::Utilities::Tools::SmartPointer<T>::operator->() const [with T = Vandrel::Sync::Impl]",
         "Vandrel::Utilities::Tools::SmartPointer<Vandrel::Sync::Impl>::operator->"},
        {"Vandrel::Win32Lockable<Impl>::Win32Lockable(const std::string&) [with Impl = Vandrel::MutexImpl; "
         "std::string = std::__cxx11::basic_string<char>]",
         "Vandrel::Win32Lockable<Vandrel::MutexImpl>::Win32Lockable"},
        {"T& Vandrel::Ring<T, N>::At(int) [with T = std::pair<int, long int>; int N = 4]",
         "Vandrel::Ring<std::pair<int, long int>, 4>::At"},
        {"Vandrel::A::Run", "Vandrel::A::Run"},
    };
    for (const auto& [signature, expected] : cases)
        EXPECT_EQ(QualifiedFunctionName(signature), expected) << signature;
}

} // namespace
