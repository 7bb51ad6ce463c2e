#pragma once

// The listener thread of an instrument opened through the maker's driver: it reads the interrupt pipe and
// tells its owner of a button press (data arrived) or of the instrument's loss (the read ended without
// data while running).

#include "DeviceDriver/k7/LowLevel/ListenerState.h"
#include "Utilities/Multithreading/Mutex.h"

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

namespace Vandrel::DeviceDriver::k7::LowLevel
{

class TarnelUSBDevice;

class InterruptListener
{
public:
    // Creates the lock and the two events; a failed event creation is an IOException.
    explicit InterruptListener(const std::string& path);
    // Stops the thread; never throws.
    ~InterruptListener();

    InterruptListener(const InterruptListener&) = delete;
    InterruptListener& operator=(const InterruptListener&) = delete;

    // Starts the thread and waits up to 2000 ms until it reads.
    void Start();
    // Ends the thread: each try marks it stopping and wakes its read. A thread that still does not end is
    // left to run on the state it shares with this object, without owner; it is never killed.
    void Stop();
    bool WasButtonPressed();

    void SetOwner(TarnelUSBDevice* owner);
    void RemoveOwner();

private:
    // Everything the thread touches. The thread holds its own reference, so that a thread that does not
    // end never works on freed memory.
    struct Shared
    {
        explicit Shared(const std::string& devicePath);
        ~Shared();

        Vandrel::Utilities::Multithreading::Mutex lock; // guards state, thread, buttonPressed, owner
        HANDLE startedEvent = nullptr;
        HANDLE stopEvent = nullptr; // also the completion event of the thread's reads
        HANDLE thread = nullptr;
        ListenerState state = Stopped;
        bool buttonPressed = false;
        std::string path;
        TarnelUSBDevice* owner = nullptr;
    };

    static DWORD WINAPI ThreadEntry(LPVOID parameter);
    static void Listen(Shared& shared);
    static void DispatchEvent(Shared& shared, int bytesRead);
    static bool ShouldStop(Shared& shared, int bytesRead);
    static ListenerState GetState(Shared& shared);
    static void SetState(Shared& shared, ListenerState state);
    HANDLE GetThread();

    std::shared_ptr<Shared> shared;
};

} // namespace Vandrel::DeviceDriver::k7::LowLevel
