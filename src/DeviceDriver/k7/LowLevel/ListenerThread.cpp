/*
 * Runs the shared life cycle of an interrupt listener on a Windows thread. Start creates the
 * thread, handing it a heap-held shared_ptr to the object, then waits for the started event. The
 * variant's Listen drives ReadUntilStopped, and Stop repeatedly marks the state Stopping and ends
 * the pending read until the thread exits. Everything except the start event is read and written
 * under the one lock, and each read's outcome is dispatched to the receiver while that lock is
 * held.
 */
#include "DeviceDriver/k7/LowLevel/ListenerThread.h"

#include "Utilities/Exceptions/TraceGuard.h"
#include "Utilities/Multithreading/ScopedLock.h"

namespace Vandrel::DeviceDriver::k7::LowLevel
{
namespace
{

using Vandrel::Utilities::Exceptions::FormatTraceEntry;
using Vandrel::Utilities::Multithreading::ScopedLock;

// Start waits at most 2000 ms for the started event. Stop waits 1000 ms per try for up to 10
// tries, then once more.
constexpr DWORD StartWaitMilliseconds = 2000;
constexpr DWORD StopWaitMilliseconds = 1000;
constexpr int StopTries = 10;

bool Ended(DWORD waitResult)
{
    // Both results count as a joined thread; a time-out or a failed wait does not.
    return waitResult == WAIT_OBJECT_0 || waitResult == WAIT_ABANDONED;
}

} // namespace

ListenerThread::ListenerThread(std::string listenerName) : name(std::move(listenerName)), lock("")
{
    // The event is auto-reset and starts unsignalled. A null handle is not thrown here;
    // HasStartedEvent reports it instead.
    startedEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
}

ListenerThread::~ListenerThread()
{
    if (startedEvent != nullptr)
        CloseHandle(startedEvent);
}

bool ListenerThread::HasStartedEvent() const
{
    return startedEvent != nullptr;
}

std::string ListenerThread::TraceEntry(const char* operation, const char* callerFile, int callerLine) const
{
    return FormatTraceEntry("", (name + "::" + operation).c_str(), callerFile, callerLine);
}

void ListenerThread::Fail(const char* message, const char* callerFile, int callerLine) const
{
    throw IOException(message, TraceEntry("Start", callerFile, callerLine));
}

void ListenerThread::Start(const char* callerFile, int callerLine)
{
    {
        ScopedLock held(lock);
        if (started)
            Fail("interrupt listener already started", callerFile, callerLine);
        // The thread gets its own reference, which ThreadEntry frees, so the object outlives a
        // running thread. The reference is deleted here only when no thread was created to take
        // it.
        auto* threadReference = new std::shared_ptr<ListenerThread>(shared_from_this());
        const HANDLE created = CreateThread(nullptr, 0, ThreadEntry, threadReference, 0, nullptr);
        if (created == nullptr)
        {
            delete threadReference;
            Fail("could not create interrupt listener thread", callerFile, callerLine);
        }
        // started is never reset, not even by Stop, so a stopped listener cannot be started again.
        started = true;
        state = Running;
        thread = created;
    }
    // The wait happens outside the lock so the new thread can take the lock while it starts up.
    if (WaitForSingleObject(startedEvent, StartWaitMilliseconds) != WAIT_OBJECT_0)
        Fail("interrupt listener thread had timeout", callerFile, callerLine);
}

bool ListenerThread::Stop()
{
    const HANDLE handle = GetThread();
    if (handle == nullptr)
        return true;
    bool joined = false;
    bool stopped = false;
    for (int tries = 0; tries < StopTries && !joined && !stopped; ++tries)
    {
        {
            // Under the lock: the thread starts a read only after it saw Running under the same lock, so
            // either it sees Stopping or its read is already pending and is ended here.
            ScopedLock held(lock);
            state = Stopping;
            EndPendingRead();
        }
        // Yields once so the listener thread can react before the wait begins.
        Sleep(0);
        joined = Ended(WaitForSingleObject(handle, StopWaitMilliseconds));
        // The loop ends when the wait succeeded or the thread already set Stopped. A thread that
        // has set Stopped may still be running its last lines, which is why one more wait follows.
        stopped = GetState() == Stopped;
    }
    // The last wait holds no lock, so a thread that delivers a message meanwhile can finish.
    if (!joined)
        joined = Ended(WaitForSingleObject(handle, StopWaitMilliseconds));
    ScopedLock held(lock);
    // A thread that is still running loses its receiver, so no further messages reach it.
    if (!joined)
        receiver = nullptr;
    // Closing the handle does not end the thread. With thread now null, a later Stop returns true
    // at once.
    CloseHandle(handle);
    thread = nullptr;
    return joined;
}

bool ListenerThread::WasButtonPressed()
{
    ScopedLock held(lock);
    return buttonPressed;
}

void ListenerThread::SetReceiver(Generic::EventListener* newReceiver)
{
    ScopedLock held(lock);
    receiver = newReceiver;
}

DWORD WINAPI ListenerThread::ThreadEntry(LPVOID parameter)
{
    // The thread takes ownership of the reference Start allocated and releases it on return,
    // possibly destroying the object last.
    const std::unique_ptr<std::shared_ptr<ListenerThread>> reference(
        static_cast<std::shared_ptr<ListenerThread>*>(parameter));
    ListenerThread& listener = **reference;
    // Nothing may escape the thread function. SetState(Stopped) runs even after Listen threw, so
    // Stop can see the end.
    try
    {
        listener.Listen();
    }
    catch (...)
    {
    }
    try
    {
        listener.SetState(Stopped);
    }
    catch (...)
    {
    }
    return 0;
}

void ListenerThread::SignalStarted()
{
    SetEvent(startedEvent);
    Sleep(0);
}

void ListenerThread::ReadUntilStopped()
{
    // The loop leaves by break when the state is not Running before a read, or when ShouldStop
    // decides so after a dispatch.
    for (bool stop = false; !stop;)
    {
        bool reading = false;
        {
            ScopedLock held(lock);
            if (state != Running)
                break;
            reading = StartRead();
        }
        // Waiting outside the lock lets Stop take it and call EndPendingRead. A read that never
        // started counts as no data.
        const bool dataArrived = reading && FinishRead();
        // The dispatch and the stop decision happen under one hold of the lock, so Stop's Stopping
        // cannot slip in between them.
        ScopedLock held(lock);
        try
        {
            DispatchEvent(dataArrived);
        }
        catch (...)
        {
            // What the receiver throws stays here; the loop goes on as ShouldStop decides.
        }
        stop = ShouldStop(dataArrived);
    }
}

void ListenerThread::Dispatch(bool dataArrived)
{
    // Data means the button was pressed, and the flag stays set for WasButtonPressed. No data
    // while still Running means the device is gone; no data once Stop began is reported to no one.
    if (dataArrived)
    {
        buttonPressed = true;
        if (receiver != nullptr)
            receiver->MessageFromDevice(Generic::EventListener::ButtonPressedMessage, 0);
    }
    else if (state == Running && receiver != nullptr)
        receiver->MessageFromDevice(Generic::EventListener::DeviceGoneMessage, 0);
}

bool ListenerThread::ShouldStop(bool dataArrived)
{
    // Any read without data ends the loop. A read with data continues the loop only while Running.
    return state != Running || !dataArrived;
}

ListenerState ListenerThread::GetState()
{
    ScopedLock held(lock);
    return state;
}

void ListenerThread::SetState(ListenerState value)
{
    ScopedLock held(lock);
    state = value;
}

HANDLE ListenerThread::GetThread()
{
    ScopedLock held(lock);
    return thread;
}

} // namespace Vandrel::DeviceDriver::k7::LowLevel
