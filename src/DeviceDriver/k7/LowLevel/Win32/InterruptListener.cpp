#include "DeviceDriver/k7/LowLevel/Win32/InterruptListener.h"

#include "DeviceDriver/Generic/EventListener.h"
#include "DeviceDriver/k7/LowLevel/Win32/TarnelUSBDevice.h"
#include "DeviceDriver/k7/LowLevel/Win32/USBConnection.h"
#include "Utilities/Exceptions/TraceGuard.h"
#include "Utilities/Multithreading/ScopedLock.h"

#include <vector>

namespace Vandrel::DeviceDriver::k7::LowLevel
{
namespace
{

using Vandrel::DeviceDriver::Generic::EventListener;
using Vandrel::Utilities::Multithreading::ScopedLock;

constexpr DWORD StartWaitMs = 2000;
constexpr DWORD StopTryWaitMs = 1000;
constexpr int StopTries = 10;
constexpr std::size_t InterruptPacketBytes = 8;

bool Ended(DWORD waitResult)
{
    return waitResult == WAIT_OBJECT_0 || waitResult == WAIT_ABANDONED;
}

} // namespace

InterruptListener::Shared::Shared(const std::string& devicePath) : lock(""), path(devicePath) {}

InterruptListener::Shared::~Shared()
{
    if (startedEvent != nullptr)
        CloseHandle(startedEvent);
    if (stopEvent != nullptr)
        CloseHandle(stopEvent);
}

InterruptListener::InterruptListener(const std::string& path)
{
    VANDREL_TRACED_BEGIN
    shared = std::make_shared<Shared>(path);
    shared->startedEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    shared->stopEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (shared->startedEvent == nullptr || shared->stopEvent == nullptr)
        VANDREL_THROW(IOException, "could not create interrupt listener events");
    VANDREL_TRACED_END
}

InterruptListener::~InterruptListener()
{
    VANDREL_TRACED_BEGIN
    Stop();
    VANDREL_TRACED_DESTRUCTOR_END
}

void InterruptListener::Start()
{
    VANDREL_TRACED_BEGIN
    {
        ScopedLock held(shared->lock);
        auto* threadReference = new std::shared_ptr<Shared>(shared);
        const HANDLE thread = CreateThread(nullptr, 0, ThreadEntry, threadReference, 0, nullptr);
        if (thread == nullptr)
        {
            delete threadReference;
            VANDREL_THROW(IOException, "could not create interrupt listener thread");
        }
        shared->state = Running;
        shared->thread = thread;
    }
    if (WaitForSingleObject(shared->startedEvent, StartWaitMs) != WAIT_OBJECT_0)
        VANDREL_THROW(IOException, "interrupt listener thread had timeout");
    VANDREL_TRACED_END
}

void InterruptListener::Stop()
{
    const HANDLE thread = GetThread();
    if (thread == nullptr)
        return;
    bool joined = false;
    bool stopped = false;
    for (int tries = 0; tries < StopTries && !joined && !stopped; ++tries)
    {
        {
            // Under the lock: the thread checks the state under it before each read, so either it sees
            // Stopping or its read is already pending and this signal ends it.
            ScopedLock held(shared->lock);
            shared->state = Stopping;
            SetEvent(shared->stopEvent);
        }
        Sleep(0);
        joined = Ended(WaitForSingleObject(thread, StopTryWaitMs));
        stopped = GetState(*shared) == Stopped;
    }
    // The last wait holds no lock, so a thread that delivers a message meanwhile can finish.
    if (!joined)
        joined = Ended(WaitForSingleObject(thread, StopTryWaitMs));
    ScopedLock held(shared->lock);
    if (!joined)
        shared->owner = nullptr; // left running: it must reach nobody any more
    CloseHandle(thread);
    shared->thread = nullptr;
}

bool InterruptListener::WasButtonPressed()
{
    VANDREL_TRACED_BEGIN
    ScopedLock held(shared->lock);
    return shared->buttonPressed;
    VANDREL_TRACED_END
}

void InterruptListener::SetOwner(TarnelUSBDevice* owner)
{
    VANDREL_TRACED_BEGIN
    ScopedLock held(shared->lock);
    shared->owner = owner;
    VANDREL_TRACED_END
}

void InterruptListener::RemoveOwner()
{
    VANDREL_TRACED_BEGIN
    ScopedLock held(shared->lock);
    shared->owner = nullptr;
    VANDREL_TRACED_END
}

DWORD WINAPI InterruptListener::ThreadEntry(LPVOID parameter)
{
    const std::unique_ptr<std::shared_ptr<Shared>> reference(
        static_cast<std::shared_ptr<Shared>*>(parameter));
    Shared& state = **reference;
    try
    {
        Listen(state);
    }
    catch (...)
    {
    }
    try
    {
        SetState(state, Stopped);
    }
    catch (...)
    {
    }
    return 0;
}

void InterruptListener::Listen(Shared& shared)
{
    VANDREL_TRACED_BEGIN
    std::vector<std::uint8_t> buffer(InterruptPacketBytes);
    USBConnection connection(shared.path, InterruptInPipe, shared.stopEvent);
    SetEvent(shared.startedEvent);
    Sleep(0);
    for (bool stop = false; !stop;)
    {
        bool pending = false;
        {
            ScopedLock held(shared.lock);
            if (shared.state != Running)
                break;
            pending = connection.StartRead(buffer);
        }
        const int bytesRead = pending ? connection.FinishRead() : 0;
        ScopedLock held(shared.lock);
        DispatchEvent(shared, bytesRead);
        stop = ShouldStop(shared, bytesRead);
    }
    VANDREL_TRACED_END
}

void InterruptListener::DispatchEvent(Shared& shared, int bytesRead)
{
    try
    {
        VANDREL_TRACED_BEGIN
        if (bytesRead != 0)
        {
            shared.buttonPressed = true;
            if (shared.owner != nullptr)
                shared.owner->MessageFromDevice(EventListener::ButtonPressedMessage, 0);
        }
        else if (shared.state == Running && shared.owner != nullptr)
            shared.owner->MessageFromDevice(EventListener::DeviceGoneMessage, 0);
        VANDREL_TRACED_END
    }
    catch (...)
    {
        // What the receiver throws stays here; the loop goes on as ShouldStop decides.
    }
}

bool InterruptListener::ShouldStop(Shared& shared, int bytesRead)
{
    return shared.state != Running || bytesRead == 0;
}

ListenerState InterruptListener::GetState(Shared& shared)
{
    ScopedLock held(shared.lock);
    return shared.state;
}

void InterruptListener::SetState(Shared& shared, ListenerState state)
{
    ScopedLock held(shared.lock);
    shared.state = state;
}

HANDLE InterruptListener::GetThread()
{
    ScopedLock held(shared->lock);
    return shared->thread;
}

} // namespace Vandrel::DeviceDriver::k7::LowLevel
