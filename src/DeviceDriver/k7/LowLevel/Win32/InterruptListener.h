#pragma once

// The listener thread of an instrument opened through the maker's driver: it reads the interrupt pipe and
// tells its owner of a button press (data arrived) or of the instrument's loss (the read ended without
// data while running).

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

    // Starts the thread and waits up to 2000 ms until it signals its start; the thread opens pipe 3 first,
    // so a pipe that cannot be opened shows as that time-out. Once per listener: a second Start is
    // refused.
    void Start();
    // Ends the thread: each try marks it stopping and signals the completion event of its read. A thread
    // that still does not end is left to run without owner.
    void Stop();
    bool WasButtonPressed();

    void SetOwner(TarnelUSBDevice* owner);
    void RemoveOwner();

private:
    class Thread;
    std::shared_ptr<Thread> thread;
};

} // namespace Vandrel::DeviceDriver::k7::LowLevel
