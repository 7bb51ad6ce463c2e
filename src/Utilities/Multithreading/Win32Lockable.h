#pragma once

#include "Utilities/Exceptions/TraceGuard.h"

#include <windows.h>

#include <cstdint>
#include <string>

namespace Vandrel::Utilities::Multithreading
{

// A lock over a Windows kernel synchronisation object, which it closes when it goes.
template <class Base> class Win32Lockable : public Base
{
public:
    Win32Lockable(HANDLE objectHandle, const std::string& objectName) : handle(objectHandle), name(objectName)
    {
        VANDREL_TRACED_BEGIN
        if (handle == nullptr)
            VANDREL_THROW(Exceptions::InvalidArgumentException, "handle is NULL");
        VANDREL_TRACED_END
    }

    ~Win32Lockable() override
    {
        CloseHandle(handle);
        handle = nullptr;
    }

    Win32Lockable(const Win32Lockable&) = delete;
    Win32Lockable& operator=(const Win32Lockable&) = delete;

    // A wait that fails is reported; an abandoned mutex is taken like a free one.
    void Lock() override
    {
        VANDREL_TRACED_BEGIN
        const DWORD result = WaitForSingleObject(handle, INFINITE);
        if (result != WAIT_OBJECT_0 && result != WAIT_ABANDONED)
            VANDREL_THROW(Exceptions::InvalidArgumentException, "invalid mutex");
        VANDREL_TRACED_END
    }

    // Negative milliseconds wait without limit, 0 does not wait. True when the object is now held,
    // also when its previous owner ended without releasing it (the wait then handed it to the caller).
    bool TryLock(std::int32_t milliseconds) override
    {
        VANDREL_TRACED_BEGIN
        const DWORD wait = milliseconds < 0 ? INFINITE : static_cast<DWORD>(milliseconds);
        switch (WaitForSingleObject(handle, wait))
        {
        case WAIT_OBJECT_0:
        case WAIT_ABANDONED:
            return true;
        case WAIT_TIMEOUT:
            return false;
        default:
            VANDREL_THROW(Exceptions::InvalidArgumentException, "invalid mutex");
        }
        VANDREL_TRACED_END
    }

    HANDLE GetHandle() override { return handle; }

protected:
    HANDLE handle;
    std::string name;
};

} // namespace Vandrel::Utilities::Multithreading
