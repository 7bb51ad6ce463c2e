#pragma once

#include <exception>
#include <iosfwd>
#include <string>
#include <typeinfo>
#include <vector>

namespace Vandrel::Utilities::Exceptions
{

// The entries of a trace: the throw site first, then every traced method passed on the way out.
using Trace = std::vector<std::string>;

// Describes an exception that caused another one.
class Cause : public std::exception
{
public:
    Cause() = default;
    explicit Cause(const std::exception& causing);
    Cause(const Cause&) = default;
    ~Cause() override = default;

    const char* what() const noexcept override { return message.c_str(); }

    bool IsEmpty() const { return empty; }
    void Print(std::ostream& stream) const;

private:
    const std::type_info* type = nullptr;
    Trace trace;
    std::string message;
    bool empty = true;
};

// Base of every in-house exception: carries the trace of the methods the exception passed.
class TraceableException
{
public:
    explicit TraceableException(const std::string& traceEntry) : trace{traceEntry} {}
    TraceableException(const TraceableException&) = default;
    virtual ~TraceableException() = default;

    virtual const char* what() const noexcept = 0;

    Trace& GetTrace() { return trace; }
    const Trace& GetTrace() const { return trace; }

protected:
    const Cause& GetCause() const { return cause; }

private:
    Trace trace;
    Cause cause;
};

class TraceableExceptionAdapter : public TraceableException
{
public:
    explicit TraceableExceptionAdapter(const std::string& traceEntry) : TraceableException(traceEntry) {}
    TraceableExceptionAdapter(const TraceableExceptionAdapter&) = default;
    ~TraceableExceptionAdapter() override = default;

    const char* what() const noexcept override { return GetStdText(); }
    virtual const char* GetStdText() const noexcept = 0;

    // Writes the trace: a tab before each entry, the entries separated by line feeds, then the cause.
    void PrintTrace(std::ostream& stream) const;
};

// Whether what() adds the trace to the message. Off at start; nothing in the program turns it on.
void SetVerboseWhat(bool verbose);
bool IsVerboseWhat();

} // namespace Vandrel::Utilities::Exceptions
