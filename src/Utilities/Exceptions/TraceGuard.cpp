/*
 * Builds the trace entries that the tracing macros attach to exceptions and converts exceptions
 * that leave traced code into in-house ones. QualifiedFunctionName reduces the compiler's full
 * signature to a qualified name with the helper scanners in the anonymous namespace, and
 * FormatTraceEntry joins that name with a shortened file path and line. RethrowAsTraceable maps a
 * standard exception by its exact type to its in-house class, and ReportDestructorException runs
 * the same conversion inside a catch handler but writes the result to the standard error stream
 * instead of letting it out.
 */
#include "Utilities/Exceptions/TraceGuard.h"

#include <algorithm>
#include <cctype>
#include <iostream>
#include <map>
#include <sstream>
#include <typeindex>

namespace Vandrel::Utilities::Exceptions
{

std::string FormatTraceEntry(const char* prefix, const char* function, const char* file, int line)
{
    std::string path(file);
    // The later of the two separators wins, so a path mixing both styles is cut at its deepest src
    // folder, e.g. C:\b\src\x/src/y.cpp becomes /src/y.cpp; with neither separator present the
    // full path is kept.
    const std::size_t windowsSrc = path.rfind("\\src\\");
    const std::size_t posixSrc = path.rfind("/src/");
    std::size_t cut = std::string::npos;
    if (windowsSrc != std::string::npos && posixSrc != std::string::npos)
        cut = std::max(windowsSrc, posixSrc);
    else if (windowsSrc != std::string::npos)
        cut = windowsSrc;
    else
        cut = posixSrc;
    if (cut != std::string::npos)
        path.erase(0, cut);
    return std::string(prefix) + "::" + function + "(): " + path + ":" +
           std::to_string(static_cast<unsigned>(line));
}

namespace
{

bool IsIdentifierChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

// Position just past the last blank outside brackets, or 0.
std::size_t StartOfLastWord(const std::string& text)
{
    // Scans from the end, counting closing brackets up and opening ones down, so a blank inside
    // template arguments, e.g. in std::map<int, int>::f, is not taken as the word break.
    int depth = 0;
    for (std::size_t i = text.size(); i-- > 0;)
    {
        const char c = text[i];
        if (c == '>' || c == ')' || c == ']')
            ++depth;
        else if (c == '<' || c == '(' || c == '[')
            --depth;
        else if (c == ' ' && depth == 0)
            return i + 1;
    }
    // No blank outside brackets: the whole text is one word.
    return 0;
}

// Position of the keyword "operator" as a whole word, or npos.
std::size_t FindOperatorKeyword(const std::string& text)
{
    static const std::string keyword = "operator";
    // Every occurrence is tested, so names such as operatorCount or my_operator are skipped and a
    // later real keyword is still found.
    for (std::size_t at = text.find(keyword); at != std::string::npos; at = text.find(keyword, at + 1))
    {
        const bool wordStart = at == 0 || !IsIdentifierChar(text[at - 1]);
        const std::size_t end = at + keyword.size();
        const bool wordEnd = end == text.size() || !IsIdentifierChar(text[end]);
        if (wordStart && wordEnd)
            return at;
    }
    return std::string::npos;
}

// "T = Foo; U = Bar" -> {T: Foo, U: Bar}, for parameters named by a plain identifier.
std::map<std::string, std::string> TemplateArguments(const std::string& bindings)
{
    std::map<std::string, std::string> arguments;
    std::size_t begin = 0;
    int depth = 0;
    for (std::size_t i = 0; i <= bindings.size(); ++i)
    {
        // A ';' is fed after the last character so the final binding is handled like the others.
        const char c = i < bindings.size() ? bindings[i] : ';';
        // Semicolons inside brackets do not split bindings.
        if (c == '<' || c == '(' || c == '[')
            ++depth;
        else if (c == '>' || c == ')' || c == ']')
            --depth;
        else if (c == ';' && depth <= 0)
        {
            const std::string binding = bindings.substr(begin, i - begin);
            const std::size_t equals = binding.find(" = ");
            if (equals != std::string::npos)
            {
                // "T = Foo", or "int N = 4" for a value parameter.
                std::string name = binding.substr(0, equals);
                // Keeps only the last word, so "int N = 4" yields N; with no blank, find_last_of
                // gives npos, npos + 1 wraps to 0 and nothing is erased.
                name.erase(0, name.find_last_of(' ') + 1);
                bool plain = !name.empty();
                for (char n : name)
                    plain = plain && IsIdentifierChar(n);
                // A binding whose name holds any other character is left out and so is never
                // substituted.
                if (plain)
                    arguments.emplace(name, binding.substr(equals + 3));
            }
            begin = i + 1;
        }
    }
    return arguments;
}

// Replaces every identifier of name that is a template parameter by its argument.
std::string SubstituteArguments(const std::string& name, const std::map<std::string, std::string>& arguments)
{
    if (arguments.empty())
        return name;
    std::string result;
    // Punctuation is copied as is and only whole identifiers are replaced, so with T = int the
    // name Foo<T>::TT becomes Foo<int>::TT.
    for (std::size_t i = 0; i < name.size();)
    {
        if (!IsIdentifierChar(name[i]))
        {
            result += name[i++];
            continue;
        }
        std::size_t end = i;
        while (end < name.size() && IsIdentifierChar(name[end]))
            ++end;
        const std::string word = name.substr(i, end - i);
        const auto argument = arguments.find(word);
        result += argument != arguments.end() ? argument->second : word;
        i = end;
    }
    return result;
}

} // namespace

std::string QualifiedFunctionName(const char* signature)
{
    std::string text(signature);

    // Template arguments, which the compiler lists after the signature.
    std::map<std::string, std::string> arguments;
    // The bindings follow the signature as " [with T = int; U = char]"; first skips the 7
    // characters of " [with ".
    const std::size_t with = text.find(" [with ");
    if (with != std::string::npos)
    {
        const std::size_t close = text.rfind(']');
        const std::size_t first = with + 7;
        // Without a ']' after first, the length npos takes the rest of the text.
        arguments = TemplateArguments(text.substr(
            first, close != std::string::npos && close > first ? close - first : std::string::npos));
        text.erase(with);
    }

    // The parameter list and whatever qualifies it.
    const std::size_t lastClose = text.rfind(')');
    // Walks back from the last ')' matching parentheses, so "void A::f(void (*)(int)) const" is
    // cut at f's own '(' together with its trailing qualifiers, leaving "void A::f"; operator()
    // survives because its '(' is never matched first.
    if (lastClose != std::string::npos)
    {
        int depth = 0;
        for (std::size_t i = lastClose + 1; i-- > 0;)
        {
            if (text[i] == ')')
                ++depth;
            else if (text[i] == '(' && --depth == 0)
            {
                text.erase(i);
                break;
            }
        }
    }

    // The return type and specifiers in front of the name.
    std::string name;
    // Operator names contain brackets that would upset the word scan, so only the text before the
    // keyword is scanned: "bool A::operator<" gives scope "bool A::", last word "A::", name
    // "A::operator<".
    const std::size_t keyword = FindOperatorKeyword(text);
    if (keyword != std::string::npos)
    {
        const std::string scope = text.substr(0, keyword);
        name = scope.substr(StartOfLastWord(scope)) + text.substr(keyword);
    }
    else
    {
        name = text.substr(StartOfLastWord(text));
    }
    // E.g. Box<T>::get with T = int becomes Box<int>::get.
    return SubstituteArguments(name, arguments);
}

[[noreturn]] void RethrowAsTraceable(const std::string& traceEntry, const std::exception& e)
{
    // Compared by exact dynamic type, so a class derived from a standard exception does not get
    // its base's counterpart but falls through to the final RuntimeException.
    const std::type_index type(typeid(e));
    const std::string message(e.what());

    if (type == typeid(std::runtime_error))
        throw RuntimeException(message, traceEntry);
    if (type == typeid(std::overflow_error))
        throw OverflowException(message, traceEntry);
    if (type == typeid(std::underflow_error))
        throw UnderflowException(message, traceEntry);
    if (type == typeid(std::range_error))
        throw RangeException(message, traceEntry);

    if (type == typeid(std::logic_error))
        throw LogicException(message, traceEntry);
    if (type == typeid(std::domain_error))
        throw DomainException(message, traceEntry);
    if (type == typeid(std::invalid_argument))
        throw InvalidArgumentException(message, traceEntry);
    if (type == typeid(std::length_error))
        throw LengthException(message, traceEntry);
    if (type == typeid(std::out_of_range))
        throw OutOfRangeException(message, traceEntry);

    // These three receive the message too, but their constructors drop it and keep the fixed text.
    if (type == typeid(std::bad_alloc))
        throw BadAllocException(message, traceEntry);
    if (type == typeid(std::bad_typeid))
        throw BadTypeidException(message, traceEntry);
    if (type == typeid(std::bad_cast))
        throw BadCastException(message, traceEntry);

    // Any other type gets its demangled type name in front of its message.
    throw RuntimeException(TypeName(typeid(e)) + " " + message, traceEntry);
}

void ReportDestructorException(const std::string& traceEntry) noexcept
{
    try
    {
        try
        {
            try
            {
                // Rethrows the exception being handled, so this may run only inside a catch
                // handler, as the destructor guard's catch (...) does; the three handlers convert
                // it as VANDREL_TRACED_END_AS would.
                throw;
            }
            catch (TraceableException& traceable)
            {
                traceable.GetTrace().push_back(traceEntry);
                throw;
            }
            catch (const std::exception& standard)
            {
                RethrowAsTraceable(traceEntry, standard);
            }
            catch (...)
            {
                throw RuntimeException("unkown exception caught", traceEntry);
            }
        }
        catch (const TraceableExceptionAdapter& traced)
        {
            // Catches what the conversion throws; a TraceableException that is not a
            // TraceableExceptionAdapter passes this handler and is dropped by the outer one
            // without a report.
            std::ostringstream report;
            report << "exception leaving a destructor ignored: " << traced.GetStdText() << "\n";
            traced.PrintTrace(report);
            std::cerr << report.str() << std::endl;
        }
    }
    catch (...)
    {
        // Nothing more can be done for an exception that leaves a destructor.
    }
}

} // namespace Vandrel::Utilities::Exceptions
