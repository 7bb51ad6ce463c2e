#pragma once

#include "Utilities/Exceptions/TraceableException.h"

#include <new>
#include <sstream>
#include <string>
#include <typeinfo>

namespace Vandrel::Utilities::Exceptions
{

// The fixed texts of the standard exceptions that carry no message of their own.
template <class T> struct FixedText
{
    static constexpr const char* text = nullptr;
};
template <> struct FixedText<std::bad_alloc>
{
    static constexpr const char* text = "bad allocation";
};
template <> struct FixedText<std::bad_cast>
{
    static constexpr const char* text = "bad cast";
};
template <> struct FixedText<std::bad_typeid>
{
    static constexpr const char* text = "bad typeid";
};

template <class T>
concept StandardExceptionWithMessage = (FixedText<T>::text == nullptr);

// A standard exception class T whose text is delivered by GetText.
template <class T> class StdExceptionAdapter : public T
{
public:
    explicit StdExceptionAdapter(const std::string& message) requires StandardExceptionWithMessage<T>
        : T(message.c_str())
    {
    }
    StdExceptionAdapter() requires(!StandardExceptionWithMessage<T>) = default;
    StdExceptionAdapter(const StdExceptionAdapter&) = default;
    ~StdExceptionAdapter() override = default;

    const char* what() const noexcept override { return GetText(); }
    virtual const char* GetText() const noexcept = 0;

protected:
    // The standard part's own text: T's message, or the fixed text of the classes without one.
    const char* StandardText() const noexcept
    {
        if constexpr (StandardExceptionWithMessage<T>)
            return T::what();
        else
            return FixedText<T>::text;
    }
};

// Joins the standard exception class T with a trace.
template <class T> class ExceptionAdapter : public StdExceptionAdapter<T>, public TraceableExceptionAdapter
{
public:
    ExceptionAdapter(const std::string& message,
                     const std::string& traceEntry) requires StandardExceptionWithMessage<T>
        : StdExceptionAdapter<T>(message), TraceableExceptionAdapter(traceEntry)
    {
    }
    explicit ExceptionAdapter(const std::string& traceEntry) requires(!StandardExceptionWithMessage<T>)
        : TraceableExceptionAdapter(traceEntry)
    {
    }
    ExceptionAdapter(const ExceptionAdapter&) = default;
    ~ExceptionAdapter() override = default;

    // The message; with verbose what() on, the message, a line feed and the trace.
    const char* what() const noexcept override
    {
        if (!IsVerboseWhat())
            return GetStdText();
        try
        {
            std::ostringstream text;
            text << GetStdText() << "\n";
            PrintTrace(text);
            whatBuffer = text.str();
            return whatBuffer.c_str();
        }
        catch (...)
        {
            return GetStdText();
        }
    }
    const char* GetText() const noexcept override { return what(); }
    const char* GetStdText() const noexcept override { return this->StandardText(); }

private:
    mutable std::string whatBuffer;
};

} // namespace Vandrel::Utilities::Exceptions
