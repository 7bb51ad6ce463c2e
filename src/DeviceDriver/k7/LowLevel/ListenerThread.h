#pragma once

// The life cycle of an interrupt listener's thread, whole: the start handshake, the state, the button flag
// and the receiver of its messages, the read loop that dispatches under the listener's lock, and the stop
// protocol. A variant gives its steps: its thread's Listen, which does what the variant does before and
// after it signals that it started and then runs the read loop; how it starts and finishes a read; how a
// read pending on its thread is ended; and the trace of its dispatch.
//
// The object is what the thread touches: the thread holds its own reference to it, so a thread that does
// not end when stopped can be left running, reaching nobody, without working on freed memory.
//
// Traces name the listener, not this class: the variant's Listen and DispatchEvent trace under
// TraceEntry, and Start's failures are thrown with the entry of the listener's call of Start.

#include "DeviceDriver/Generic/EventListener.h"
#include "DeviceDriver/k7/LowLevel/ListenerState.h"
#include "Utilities/Multithreading/Mutex.h"

#include <windows.h>

#include <memory>
#include <string>

namespace Vandrel::DeviceDriver::k7::LowLevel
{

class ListenerThread : public std::enable_shared_from_this<ListenerThread>
{
public:
    virtual ~ListenerThread();
    ListenerThread(const ListenerThread&) = delete;
    ListenerThread& operator=(const ListenerThread&) = delete;

    // False when the start event could not be created: the listener's constructor fails then.
    bool HasStartedEvent() const;

    // Starts the thread and waits up to 2000 ms until it signals that it started. Failures are IOExceptions
    // ("could not create interrupt listener thread", "interrupt listener thread had timeout") whose first
    // entry is the listener's Start at the line that called this. The lock is held from before the thread
    // exists until the state is Running, so the thread's final Stopped is never overwritten. A listener
    // starts once: a second Start is refused ("interrupt listener already started") and leaves the first
    // thread alone.
    // The caller's file and line are given by the compiler at the call.
    void Start(const char* callerFile = __builtin_FILE(), int callerLine = __builtin_LINE());
    // Ends the thread: up to ten tries, each marking it Stopping, ending its pending read and waiting
    // 1000 ms for it, then a last wait without the lock. A thread that still runs is left running
    // without a receiver: false. Returns true at once without a thread. Never from the receiver's
    // MessageFromDevice.
    bool Stop();
    bool WasButtonPressed();
    void SetReceiver(Generic::EventListener* receiver);

protected:
    // Creates the lock and the start event. listenerName is the qualified name of the listener class,
    // under which the thread's operations are traced.
    explicit ListenerThread(std::string listenerName);

    // The entry of the listener's operation at the caller's line of the caller's source file.
    std::string TraceEntry(const char* operation, const char* callerFile = __builtin_FILE(),
                           int callerLine = __builtin_LINE()) const;

    // The steps of a variant. Listen runs on the listener thread: it calls SignalStarted once it may be
    // told started and ReadUntilStopped for its read loop; what it throws ends the thread without a
    // message (unsignalled before SignalStarted, which Start reports as its time-out). StartRead runs under
    // the lock and only while Running; false: no read could start, which counts as a read without data.
    // FinishRead runs outside the lock, waits for that read and tells whether data arrived. EndPendingRead
    // runs on the stopping thread under the lock and ends the read pending on the listener thread.
    // DispatchEvent runs Dispatch in the variant's trace; what it throws is dropped.
    virtual void Listen() = 0;
    virtual bool StartRead() = 0;
    virtual bool FinishRead() = 0;
    virtual void EndPendingRead() = 0;
    virtual void DispatchEvent(bool dataArrived) = 0;

    // Signals the start event and yields the processor once.
    void SignalStarted();
    // Reads and dispatches each read under the lock until the thread is stopped or a read brings no data.
    void ReadUntilStopped();
    // Reports one read's outcome to the receiver; runs under the lock.
    void Dispatch(bool dataArrived);

private:
    static DWORD WINAPI ThreadEntry(LPVOID parameter);
    bool ShouldStop(bool dataArrived);
    ListenerState GetState();
    void SetState(ListenerState value);
    HANDLE GetThread();
    [[noreturn]] void Fail(const char* message, const char* callerFile, int callerLine) const;

    const std::string name;
    Vandrel::Utilities::Multithreading::Mutex lock; // guards everything below but startedEvent
    HANDLE startedEvent = nullptr;                  // auto-reset; set once by the thread
    HANDLE thread = nullptr;
    bool started = false;
    ListenerState state = Stopped;
    bool buttonPressed = false;
    Generic::EventListener* receiver = nullptr; // borrowed
};

} // namespace Vandrel::DeviceDriver::k7::LowLevel
