#pragma once

// Tracing of the instrument library's methods.
//
// Every traced method wraps its body in VANDREL_TRACED_BEGIN ... VANDREL_TRACED_END and throws its own
// failures with VANDREL_THROW:
//
//     void TarnelLog::Parse(const Buffer& image)
//     {
//         VANDREL_TRACED_BEGIN
//         if (image.empty())
//             VANDREL_THROW(DataException, "empty usage log");
//         ...
//         VANDREL_TRACED_END
//     }
//
// On the way out an in-house exception gets the method's entry appended to its trace, a standard
// exception becomes its in-house counterpart and anything else a RuntimeException. Destructors end
// with VANDREL_TRACED_DESTRUCTOR_END instead, which lets nothing out.

#include "Utilities/Exceptions/Exceptions.h"

#include <exception>
#include <string>

namespace Vandrel::Utilities::Exceptions
{

// prefix + "::" + function + "(): " + file from its last "\src\" or "/src/" on + ":" + line.
std::string FormatTraceEntry(const char* prefix, const char* function, const char* file, int line);

// The qualified name of a function (namespaces, class with its template arguments, and the function)
// from the compiler's full signature, without return type, parameters and qualifiers.
std::string QualifiedFunctionName(const char* signature);

// Throws the in-house counterpart of the exact type of e (message e.what(), trace entry traceEntry), or a
// RuntimeException naming e's type and text when e is of any other type.
[[noreturn]] void RethrowAsTraceable(const std::string& traceEntry, const std::exception& e);

// For the destructor guard: appends traceEntry to the exception being handled and writes it with its
// trace to the standard error stream. Never throws.
void ReportDestructorException(const std::string& traceEntry) noexcept;

} // namespace Vandrel::Utilities::Exceptions

#if defined(__GNUC__)
#define VANDREL_FUNCTION_SIGNATURE __PRETTY_FUNCTION__
#else
#define VANDREL_FUNCTION_SIGNATURE __FUNCTION__
#endif

// The trace entry of the current function at the current line.
#define VANDREL_TRACE_ENTRY()                                                                                \
    ::Vandrel::Utilities::Exceptions::FormatTraceEntry(                                                      \
        "", ::Vandrel::Utilities::Exceptions::QualifiedFunctionName(VANDREL_FUNCTION_SIGNATURE).c_str(),     \
        __FILE__, __LINE__)

// Throws an in-house exception with message and the entry of this line.
#define VANDREL_THROW(ExceptionType, message) throw ExceptionType((message), VANDREL_TRACE_ENTRY())

#define VANDREL_TRACED_BEGIN                                                                                 \
    try                                                                                                      \
    {

#define VANDREL_TRACED_END VANDREL_TRACED_END_AS(VANDREL_TRACE_ENTRY())

// As VANDREL_TRACED_END, with the entry given: code that one class runs for several others traces under
// the name of the one it serves.
#define VANDREL_TRACED_END_AS(traceEntry)                                                                    \
    }                                                                                                        \
    catch (::Vandrel::Utilities::Exceptions::TraceableException & vandrelTraceable)                          \
    {                                                                                                        \
        vandrelTraceable.GetTrace().push_back(traceEntry);                                                   \
        throw;                                                                                               \
    }                                                                                                        \
    catch (const std::exception& vandrelStandard)                                                            \
    {                                                                                                        \
        ::Vandrel::Utilities::Exceptions::RethrowAsTraceable(traceEntry, vandrelStandard);                   \
    }                                                                                                        \
    catch (...)                                                                                              \
    {                                                                                                        \
        throw ::Vandrel::Utilities::Exceptions::RuntimeException("unkown exception caught", traceEntry);     \
    }

#define VANDREL_TRACED_DESTRUCTOR_END                                                                        \
    }                                                                                                        \
    catch (...)                                                                                              \
    {                                                                                                        \
        ::Vandrel::Utilities::Exceptions::ReportDestructorException(VANDREL_TRACE_ENTRY());                  \
    }
