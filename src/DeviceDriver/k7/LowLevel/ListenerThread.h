#pragma once

// The life cycle of an interrupt listener's thread, whole: the start handshake, the state, the button flag
// and the receiver of its messages, the read loop that dispatches under the listener's lock, and the stop
// protocol. A variant gives only its steps: what its thread prepares, how it starts and finishes a read,
// and how a read pending on its thread is ended.
//
// The object is what the thread touches: the thread holds its own reference to it, so a thread that does
// not end when stopped can be left running, reaching nobody, without working on freed memory.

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

    // Starts the thread and waits up to 2000 ms until it signals that it reads; the failure's text, or
    // null once it reads. The lock is held from before the thread exists until the state is Running, so
    // the thread's final Stopped is never overwritten. A listener starts once: a second Start is refused
    // and leaves the first thread alone.
    const char* Start();
    // Ends the thread: up to ten tries, each marking it Stopping, ending its pending read and waiting
    // 1000 ms for it, then a last wait without the lock. A thread that still runs is left running
    // without a receiver: false. Returns true at once without a thread. Never from the receiver's
    // MessageFromDevice.
    bool Stop();
    bool WasButtonPressed();
    void SetReceiver(Generic::EventListener* receiver);

protected:
    // Creates the lock and the start event (a failed creation is an IOException). listenerName is the
    // qualified name of the listener class, under which the thread's operations are traced.
    explicit ListenerThread(std::string listenerName);

    // The steps of a variant. Prepare runs on the listener thread before it signals that it started; a
    // failure ends the thread unsignalled, which Start reports as its time-out. StartRead runs under the
    // lock and only while Running; false: no read could start, which counts as a read without data.
    // FinishRead runs outside the lock, waits for that read and tells whether data arrived. EndPendingRead
    // runs on the stopping thread under the lock and ends the read pending on the listener thread.
    virtual void Prepare() = 0;
    virtual bool StartRead() = 0;
    virtual bool FinishRead() = 0;
    virtual void EndPendingRead() = 0;

private:
    static DWORD WINAPI ThreadEntry(LPVOID parameter);
    void Listen();
    void DispatchEvent(bool dataArrived);
    bool ShouldStop(bool dataArrived);
    ListenerState GetState();
    void SetState(ListenerState value);
    HANDLE GetThread();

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
