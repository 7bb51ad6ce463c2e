#pragma once

// What both interrupt listeners share: the listener thread's start handshake, its state, the button flag
// and the receiver of its messages, the read loop that dispatches under the listener's lock, and the stop
// protocol. A variant gives how its thread reads and how a pending read is ended.
//
// The object is what the thread touches: the thread holds its own reference to it, so a thread that does
// not end when stopped can be left running, reaching nobody, without working on freed memory.

#include "DeviceDriver/Generic/EventListener.h"
#include "DeviceDriver/k7/LowLevel/ListenerState.h"
#include "Utilities/Multithreading/Mutex.h"

#include <windows.h>

#include <functional>
#include <memory>

namespace Vandrel::DeviceDriver::k7::LowLevel
{

class ListenerThread : public std::enable_shared_from_this<ListenerThread>
{
public:
    virtual ~ListenerThread();
    ListenerThread(const ListenerThread&) = delete;
    ListenerThread& operator=(const ListenerThread&) = delete;

    // Starts the thread and waits up to 2000 ms until it signals that it reads. The lock is held from
    // before the thread exists until the state is Running, so the thread's final Stopped is never
    // overwritten.
    void Start();
    // Ends the thread: up to ten tries, each marking it Stopping, ending its pending read and waiting
    // 1000 ms for it, then a last wait. A thread that still runs is left running without a receiver:
    // false. Returns true at once without a thread. Never from the receiver's MessageFromDevice.
    bool Stop();
    bool WasButtonPressed();
    void SetReceiver(Generic::EventListener* receiver);

protected:
    // Creates the lock and the start event; a failed creation is an IOException.
    ListenerThread();

    // Runs on the listener thread: prepares its reads, calls SignalStarted, then ReadLoop.
    virtual void Listen() = 0;
    // Called by Stop under the lock: ends the read pending on the listener thread, which another thread
    // started.
    virtual void EndPendingRead() = 0;

    void SignalStarted();
    // Until a read brings no data or the listener stops: startRead, under the lock and only while Running,
    // starts one read (false: it could not start, which counts as a read without data); finishRead, outside
    // the lock, waits for it and tells whether data arrived; the outcome is dispatched under the lock.
    void ReadLoop(const std::function<bool()>& startRead, const std::function<bool()>& finishRead);

private:
    static DWORD WINAPI ThreadEntry(LPVOID parameter);
    void DispatchEvent(bool dataArrived);
    bool ShouldStop(bool dataArrived);
    ListenerState GetState();
    void SetState(ListenerState value);
    HANDLE GetThread();

    Vandrel::Utilities::Multithreading::Mutex lock; // guards everything below but startedEvent
    HANDLE startedEvent = nullptr;                  // auto-reset; set once by the thread
    HANDLE thread = nullptr;
    ListenerState state = Stopped;
    bool buttonPressed = false;
    Generic::EventListener* receiver = nullptr; // borrowed
};

} // namespace Vandrel::DeviceDriver::k7::LowLevel
