#pragma once

#include "Utilities/Exceptions/TraceGuard.h"
#include "Utilities/Tools/ReferenceCounter.h"

namespace Vandrel::Utilities::Tools
{

// Owning pointer shared by reference counting: the holder that drops the last reference deletes the
// object. Hand a raw pointer to one smart pointer only, once. Not thread-safe (see ReferenceCounter).
template <class T> class SmartPointer
{
public:
    SmartPointer() = default;

    // Takes ownership of object (nothing when it is null). Should the counter not be allocated, the
    // object is deleted and std::bad_alloc thrown.
    explicit SmartPointer(T* object)
    {
        if (object == nullptr)
            return;
        try
        {
            counter = new ReferenceCounter;
        }
        catch (...)
        {
            delete object;
            throw;
        }
        counter->Increment();
        pointer = object;
    }

    SmartPointer(const SmartPointer& other) : counter(other.counter)
    {
        if (counter != nullptr)
        {
            counter->Increment();
            pointer = other.pointer;
        }
    }

    // Takes the new reference before dropping the old one, so that assigning a pointer reached through
    // the old object (p = p->next) is safe. Changes nothing when the count of other cannot grow.
    SmartPointer& operator=(const SmartPointer& other)
    {
        if (&other == this)
            return *this;
        ReferenceCounter* const otherCounter = other.counter;
        T* const otherPointer = other.pointer;
        if (otherCounter != nullptr)
            otherCounter->Increment();
        if (otherCounter == counter)
        {
            // Another holder of the same object: the count is as it was, and nothing is released.
            if (otherCounter != nullptr)
                otherCounter->Decrement();
            return *this;
        }
        Release();
        counter = otherCounter;
        pointer = otherPointer;
        return *this;
    }

    ~SmartPointer() { Release(); }

    T* operator->() const
    {
        VANDREL_TRACED_BEGIN
        if (pointer == nullptr)
            throw Exceptions::NullPointerException(pointer, VANDREL_TRACE_ENTRY());
        return pointer;
        VANDREL_TRACED_END
    }

    T& operator*() const
    {
        VANDREL_TRACED_BEGIN
        if (pointer == nullptr)
            throw Exceptions::NullPointerException(pointer, VANDREL_TRACE_ENTRY());
        return *pointer;
        VANDREL_TRACED_END
    }

private:
    // Drops this holder's reference and leaves this smart pointer empty; the last holder deletes the
    // object, then the counter.
    void Release()
    {
        ReferenceCounter* const releasedCounter = counter;
        T* const releasedPointer = pointer;
        counter = nullptr;
        pointer = nullptr;
        if (releasedCounter != nullptr && releasedCounter->Decrement() == 0)
        {
            delete releasedPointer;
            delete releasedCounter;
        }
    }

    ReferenceCounter* counter = nullptr;
    T* pointer = nullptr;
};

} // namespace Vandrel::Utilities::Tools
