#pragma once
// The base of every object a handle can name. Each kind of object (event, mutex, thread ...) answers
// the operations below in its own way; the handle table holds them all alike.

#include <windows.h>

#include <chrono>

namespace vistra::win32
{

class ThreadObject;

// What a wait got from an object.
enum class Acquired
{
    No,       // not signalled: the waiter goes on waiting
    Yes,      // signalled, and taken where taking means something (auto-reset event, semaphore, mutex)
    Abandoned // a mutex whose owner ended without releasing it; the waiter owns it now
};

class KernelObject
{
public:
    virtual ~KernelObject() = default;

    // Whether WaitForSingleObject accepts the object.
    virtual bool isWaitable() const { return false; }

    // Called with the kernel lock held (synch/kernel_lock.h): takes the object for `waiter` when it is
    // signalled.
    virtual Acquired tryAcquire(ThreadObject& waiter)
    {
        static_cast<void>(waiter);
        return Acquired::No;
    }

    // How long a waiter may sleep before it must look again without being woken: objects whose state
    // another process changes. Zero: a waiter looks again only when woken.
    virtual std::chrono::milliseconds pollInterval() const { return std::chrono::milliseconds(0); }

    // Called with the kernel lock held once a wait of `waiter` on the object is over: the object was
    // taken, the wait timed out, or the thread ended in it.
    virtual void waitEnded(ThreadObject& waiter) { static_cast<void>(waiter); }

    // Whether what a wait on the object waits for is the instrument's time, so that the wait's time-out
    // is scaled by the bench (events that complete device I/O). Every other wait (a thread starting or
    // ending, a lock, a signal between the program's own threads) runs on the machine's clock.
    virtual bool waitsOnInstrumentTime() const { return false; }
};

} // namespace vistra::win32
