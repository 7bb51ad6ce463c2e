// Events: manual-reset events stay signalled until reset; auto-reset events are reset by the wait that
// they end. An event once used to complete device I/O is waited for in the instrument's time.

#include "synch/event.h"

#include "handle/handle_table.h"
#include "synch/kernel_lock.h"
#include "synch/named_objects.h"
#include "vistra/win32_testing.h"

#include <atomic>

namespace vistra::win32
{
namespace
{

class EventObject : public KernelObject
{
public:
    EventObject(bool manual, bool initiallySignalled) : manualReset(manual), signalled(initiallySignalled) {}

    bool isWaitable() const override { return true; }

    Acquired tryAcquire(ThreadObject&) override
    {
        if (!signalled)
            return Acquired::No;
        if (!manualReset)
            signalled = false;
        return Acquired::Yes;
    }

    bool waitsOnInstrumentTime() const override { return completesDeviceIo.load(); }
    void markCompletesDeviceIo() { completesDeviceIo.store(true); }

    // Kernel lock held.
    void set(bool isSignalled)
    {
        signalled = isSignalled;
        if (signalled)
            notifyWaiters();
    }

private:
    const bool manualReset;
    bool signalled;
    std::atomic<bool> completesDeviceIo{false}; // never cleared
};

// Creations to let succeed before the one that fails (testing::failNextEventCreation); -1: none fails.
std::atomic<long> creationsBeforeFailure{-1};

bool creationFails()
{
    long left = creationsBeforeFailure.load();
    while (left >= 0 && !creationsBeforeFailure.compare_exchange_weak(left, left - 1))
    {
    }
    return left == 0;
}

BOOL setEventState(HANDLE handle, bool signalled)
{
    const auto event = lookupHandleAs<EventObject>(handle);
    if (event == nullptr)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    KernelLock lock(kernelMutex());
    event->set(signalled);
    return TRUE;
}

} // namespace

void markCompletesDeviceIo(HANDLE handle)
{
    if (const auto event = lookupHandleAs<EventObject>(handle))
        event->markCompletesDeviceIo();
}

} // namespace vistra::win32

namespace vistra::win32::testing
{

void failNextEventCreation(unsigned succeeding)
{
    creationsBeforeFailure.store(static_cast<long>(succeeding));
}

} // namespace vistra::win32::testing

using namespace vistra::win32;

extern "C" HANDLE WINAPI CreateEventA(LPSECURITY_ATTRIBUTES, BOOL bManualReset, BOOL bInitialState,
                                      LPCSTR lpName)
{
    if (creationFails())
    {
        SetLastError(ERROR_NO_SYSTEM_RESOURCES);
        return nullptr;
    }
    const auto make = [&]
    { return NamedCreation{std::make_shared<EventObject>(bManualReset != FALSE, bInitialState != FALSE)}; };
    return handleToCreated(findOrCreate<EventObject>(lpName, make));
}

extern "C" BOOL WINAPI SetEvent(HANDLE hEvent)
{
    return setEventState(hEvent, true);
}

extern "C" BOOL WINAPI ResetEvent(HANDLE hEvent)
{
    return setEventState(hEvent, false);
}
