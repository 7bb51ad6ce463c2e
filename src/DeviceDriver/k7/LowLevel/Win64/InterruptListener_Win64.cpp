#include "DeviceDriver/k7/LowLevel/Win64/InterruptListener_Win64.h"

#include "Utilities/Exceptions/TraceGuard.h"
#include "Utilities/Multithreading/ScopedLock.h"

#include <vector>

namespace Vandrel::DeviceDriver::k7::LowLevel
{

using Vandrel::Utilities::Exceptions::NullPointerException;
using Vandrel::Utilities::Multithreading::ScopedLock;
using Vandrel::Utilities::Tools::SmartPointer;

namespace
{

constexpr DWORD StartWaitMilliseconds = 2000;
constexpr DWORD StopWaitMilliseconds = 1000;
constexpr int StopTries = 10;
constexpr DWORD FlushReadMilliseconds = 10;

bool Ended(DWORD waitResult)
{
    return waitResult == WAIT_OBJECT_0 || waitResult == WAIT_ABANDONED;
}

// Interrupt pipes of listener threads that did not end when stopped: they stay open for the rest of the
// process, since such a thread may still read them.
std::vector<SmartPointer<CUsbIoPipe>>& PipesOfThreadsLeftRunning()
{
    static auto* pipes = new std::vector<SmartPointer<CUsbIoPipe>>;
    return *pipes;
}

} // namespace

InterruptListener_Win64::State::State() : lock("")
{
    VANDREL_TRACED_BEGIN
    startedEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (startedEvent == nullptr)
        VANDREL_THROW(IOException, "could not create interrupt listener event");
    VANDREL_TRACED_END
}

InterruptListener_Win64::State::~State()
{
    CloseHandle(startedEvent);
}

ListenerState InterruptListener_Win64::State::GetState()
{
    ScopedLock hold(lock);
    return state;
}

void InterruptListener_Win64::State::SetState(ListenerState value)
{
    ScopedLock hold(lock);
    state = value;
}

HANDLE InterruptListener_Win64::State::GetThread()
{
    ScopedLock hold(lock);
    return thread;
}

void InterruptListener_Win64::State::SetThread(HANDLE value)
{
    ScopedLock hold(lock);
    thread = value;
}

void InterruptListener_Win64::State::SetButtonPressed()
{
    ScopedLock hold(lock);
    buttonPressed = true;
}

InterruptListener_Win64::InterruptListener_Win64()
{
    VANDREL_TRACED_BEGIN
    shared = std::make_shared<State>();
    VANDREL_TRACED_END
}

InterruptListener_Win64::~InterruptListener_Win64()
{
    try
    {
        Stop();
    }
    catch (...)
    {
    }
}

void InterruptListener_Win64::Start()
{
    VANDREL_TRACED_BEGIN
    State& state = *shared;
    {
        ScopedLock hold(state.lock);
        auto* threadReference = new std::shared_ptr<State>(shared);
        HANDLE thread = CreateThread(nullptr, 0, ThreadEntry, threadReference, 0, nullptr);
        if (thread == nullptr)
        {
            delete threadReference;
            VANDREL_THROW(IOException, "could not create interrupt listener thread");
        }
        state.state = Running;
        state.thread = thread;
    }
    if (WaitForSingleObject(state.startedEvent, StartWaitMilliseconds) != WAIT_OBJECT_0)
        VANDREL_THROW(IOException, "interrupt listener thread had timeout");
    VANDREL_TRACED_END
}

void InterruptListener_Win64::Stop()
{
    State& state = *shared;
    HANDLE thread = state.GetThread();
    if (thread == nullptr)
        return;
    bool joined = false;
    bool stopped = false;
    for (int tries = 0; tries < StopTries && !joined && !stopped; ++tries)
    {
        {
            // Under the lock: the thread starts a read only after it saw Running under the same lock, so
            // the abort either ends its pending read or comes before the thread looks at the state.
            ScopedLock hold(state.lock);
            state.state = Stopping;
            if (state.pipe != nullptr)
                state.pipe->AbortPipe();
        }
        Sleep(0);
        joined = Ended(WaitForSingleObject(thread, StopWaitMilliseconds));
        stopped = state.GetState() == Stopped;
    }
    if (!joined)
        joined = Ended(WaitForSingleObject(thread, StopWaitMilliseconds));

    ScopedLock hold(state.lock);
    if (!joined)
    {
        // Left running with its own reference to the state: it reaches no receiver any more, and its
        // pipe stays open.
        state.listener = nullptr;
        PipesOfThreadsLeftRunning().push_back(pipe);
    }
    CloseHandle(thread);
    state.thread = nullptr;
}

bool InterruptListener_Win64::WasButtonPressed()
{
    State& state = *shared;
    ScopedLock hold(state.lock);
    return state.buttonPressed;
}

void InterruptListener_Win64::SetListener(Generic::EventListener* receiver)
{
    State& state = *shared;
    ScopedLock hold(state.lock);
    state.listener = receiver;
}

void InterruptListener_Win64::RemoveListener()
{
    State& state = *shared;
    ScopedLock hold(state.lock);
    state.listener = nullptr;
}

void InterruptListener_Win64::SetPipe(SmartPointer<CUsbIoPipe> interruptPipe)
{
    pipe = interruptPipe;
    shared->pipe = pipe.operator->();
}

DWORD WINAPI InterruptListener_Win64::ThreadEntry(LPVOID parameter)
{
    const std::unique_ptr<std::shared_ptr<State>> reference(static_cast<std::shared_ptr<State>*>(parameter));
    State& state = **reference;
    try
    {
        Listen(state);
    }
    catch (...)
    {
    }
    try
    {
        state.SetState(Stopped);
    }
    catch (...)
    {
    }
    return 0;
}

void InterruptListener_Win64::Listen(State& state)
{
    VANDREL_TRACED_BEGIN
    CUsbIoPipe* const pipe = state.pipe;
    if (pipe == nullptr)
        throw NullPointerException(pipe, VANDREL_TRACE_ENTRY());
    std::uint8_t data = 0;
    CUsbIoBuf transfer(&data, 1);
    if (transfer.Event == nullptr)
        VANDREL_THROW(IOException, "could not create interrupt read event");

    SetEvent(state.startedEvent);
    Sleep(0);
    // A press still pending from before the start is not reported.
    DWORD flushed = 1;
    pipe->ReadSync(&data, flushed, FlushReadMilliseconds);

    bool stop = false;
    while (!stop)
    {
        bool started = false;
        {
            ScopedLock hold(state.lock);
            if (state.state != Running)
                break;
            transfer.NumberOfBytesToTransfer = 1;
            started = pipe->Read(&transfer) != FALSE;
        }
        // No time-out: Stop aborts the read. A read that cannot even start means the device is gone.
        const bool dataArrived = started && pipe->WaitForCompletion(&transfer, INFINITE) == USBIO_ERR_SUCCESS;
        ScopedLock hold(state.lock);
        DispatchEvent(state, dataArrived);
        stop = ShouldStop(state, dataArrived);
    }
    VANDREL_TRACED_END
}

void InterruptListener_Win64::DispatchEvent(State& state, bool dataArrived)
{
    VANDREL_TRACED_BEGIN
    try
    {
        if (dataArrived)
        {
            state.SetButtonPressed();
            if (state.listener != nullptr)
                state.listener->MessageFromDevice(Generic::EventListener::ButtonPressedMessage, 0);
        }
        else if (state.GetState() == Running && state.listener != nullptr)
        {
            state.listener->MessageFromDevice(Generic::EventListener::DeviceGoneMessage, 0);
        }
    }
    catch (...)
    {
    }
    VANDREL_TRACED_END
}

bool InterruptListener_Win64::ShouldStop(State& state, bool dataArrived)
{
    return state.GetState() != Running || !dataArrived;
}

} // namespace Vandrel::DeviceDriver::k7::LowLevel
