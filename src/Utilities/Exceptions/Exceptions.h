#pragma once

#include "Utilities/Exceptions/ExceptionAdapter.h"
#include "Utilities/Exceptions/TypeName.h"

#include <new>
#include <stdexcept>
#include <string>
#include <typeinfo>

namespace Vandrel::Utilities::Exceptions
{

// The in-house counterparts of the standard exceptions. A throwing site passes the message first
// and its trace entry second.

class LogicException : public ExceptionAdapter<std::logic_error>
{
public:
    using ExceptionAdapter::ExceptionAdapter;
};

class DomainException : public ExceptionAdapter<std::domain_error>
{
public:
    using ExceptionAdapter::ExceptionAdapter;
};

class InvalidArgumentException : public ExceptionAdapter<std::invalid_argument>
{
public:
    using ExceptionAdapter::ExceptionAdapter;
};

class LengthException : public ExceptionAdapter<std::length_error>
{
public:
    using ExceptionAdapter::ExceptionAdapter;
};

class OutOfRangeException : public ExceptionAdapter<std::out_of_range>
{
public:
    using ExceptionAdapter::ExceptionAdapter;
};

class RuntimeException : public ExceptionAdapter<std::runtime_error>
{
public:
    using ExceptionAdapter::ExceptionAdapter;
};

class OverflowException : public ExceptionAdapter<std::overflow_error>
{
public:
    using ExceptionAdapter::ExceptionAdapter;
};

class UnderflowException : public ExceptionAdapter<std::underflow_error>
{
public:
    using ExceptionAdapter::ExceptionAdapter;
};

class RangeException : public ExceptionAdapter<std::range_error>
{
public:
    using ExceptionAdapter::ExceptionAdapter;
};

// The three below keep their fixed text; the message handed to them is ignored.

class BadAllocException : public ExceptionAdapter<std::bad_alloc>
{
public:
    BadAllocException(const std::string& /*message*/, const std::string& traceEntry)
        : ExceptionAdapter(traceEntry)
    {
    }
};

class BadCastException : public ExceptionAdapter<std::bad_cast>
{
public:
    BadCastException(const std::string& /*message*/, const std::string& traceEntry)
        : ExceptionAdapter(traceEntry)
    {
    }
};

class BadTypeidException : public ExceptionAdapter<std::bad_typeid>
{
public:
    BadTypeidException(const std::string& /*message*/, const std::string& traceEntry)
        : ExceptionAdapter(traceEntry)
    {
    }
};

template <class T> std::string MakeNullPointerMessage()
{
    return "accessed null pointer (" + TypeName<T>() + ")";
}

// Access through a null pointer to a T.
class NullPointerException : public RuntimeException
{
public:
    template <class T>
    NullPointerException(T* /*pointer*/, const std::string& traceEntry)
        : RuntimeException(MakeNullPointerMessage<T>(), traceEntry)
    {
    }
};

// A resource of the memory model that is missing, locked or too small.
class ResourceException : public RuntimeException
{
public:
    using RuntimeException::RuntimeException;
};

} // namespace Vandrel::Utilities::Exceptions

// Failures of the instrument library's device drivers; never thrown as DeviceDriverException itself.
struct DeviceDriverException : public Vandrel::Utilities::Exceptions::RuntimeException
{
    using RuntimeException::RuntimeException;
};

// Invalid or corrupt data.
struct DataException : public DeviceDriverException
{
    using DeviceDriverException::DeviceDriverException;
};

// USB transfer, open and listener failures.
struct IOException : public DeviceDriverException
{
    using DeviceDriverException::DeviceDriverException;
};

// Waits that time out or are abandoned.
struct TimeoutException : public DeviceDriverException
{
    using DeviceDriverException::DeviceDriverException;
};
