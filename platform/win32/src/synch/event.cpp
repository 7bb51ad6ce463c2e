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

std::atomic<bool> nextCreationFails{false};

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

void failNextEventCreation()
{
    nextCreationFails.store(true);
}

} // namespace vistra::win32::testing

using namespace vistra::win32;

extern "C" HANDLE WINAPI CreateEventA(LPSECURITY_ATTRIBUTES, BOOL bManualReset, BOOL bInitialState,
                                      LPCSTR lpName)
{
    if (nextCreationFails.exchange(false))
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
