#include "DeviceDriver/k7/LowLevel/Win64/InterruptListener_Win64.h"

#include "DeviceDriver/k7/LowLevel/ListenerThread.h"
#include "Utilities/Exceptions/TraceGuard.h"

#include <vector>

namespace Vandrel::DeviceDriver::k7::LowLevel
{

using Vandrel::Utilities::Tools::SmartPointer;

namespace
{

constexpr DWORD FlushReadMilliseconds = 10;

// Interrupt pipes of listener threads that did not end when stopped: they stay open for the rest of the
// process, since such a thread may still read them.
std::vector<SmartPointer<CUsbIoPipe>>& PipesOfThreadsLeftRunning()
{
    static auto* pipes = new std::vector<SmartPointer<CUsbIoPipe>>;
    return *pipes;
}

} // namespace

// Reads single bytes from the interrupt pipe through one transfer made with the listener; Stop ends a
// pending read by aborting the pipe, which reaches a transfer that another thread started. The thread
// signals that it started before its flush read, so a press made once Start has returned and before the
// flush is flushed too.
class InterruptListener_Win64::Thread : public ListenerThread
{
public:
    Thread() : ListenerThread("Vandrel::DeviceDriver::k7::LowLevel::InterruptListener_Win64") {}
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    bool HasReadEvent() const { return transfer.Event != nullptr; }

    // Start on that pipe; the first start's pipe stays the thread's. The listener keeps the pipe alive:
    // the pipe's reference count is not for two threads.
    void StartOn(CUsbIoPipe& interruptPipe, const char* callerFile = __builtin_FILE(),
                 int callerLine = __builtin_LINE())
    {
        if (pipe == nullptr)
            pipe = &interruptPipe;
        Start(callerFile, callerLine);
    }

private:
    void Listen() override
    {
        VANDREL_TRACED_BEGIN
        SignalStarted();
        // A press still pending from before the start is not reported.
        DWORD flushed = 1;
        pipe->ReadSync(&data, flushed, FlushReadMilliseconds);
        ReadUntilStopped();
        VANDREL_TRACED_END_AS(TraceEntry("Listen"))
    }
    bool StartRead() override
    {
        transfer.NumberOfBytesToTransfer = 1;
        return pipe->Read(&transfer) != FALSE;
    }
    // No time-out: Stop aborts the read.
    bool FinishRead() override { return pipe->WaitForCompletion(&transfer, INFINITE) == USBIO_ERR_SUCCESS; }
    void EndPendingRead() override { pipe->AbortPipe(); }
    void DispatchEvent(bool dataArrived) override
    {
        VANDREL_TRACED_BEGIN
        Dispatch(dataArrived);
        VANDREL_TRACED_END_AS(TraceEntry("DispatchEvent"))
    }

    CUsbIoPipe* pipe = nullptr;
    std::uint8_t data = 0;
    CUsbIoBuf transfer{&data, 1};
};

InterruptListener_Win64::InterruptListener_Win64()
{
    VANDREL_TRACED_BEGIN
    thread = std::make_shared<Thread>();
    if (!thread->HasStartedEvent())
        VANDREL_THROW(IOException, "could not create interrupt listener event");
    if (!thread->HasReadEvent())
        VANDREL_THROW(IOException, "could not create interrupt read event");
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
    // A pipe not set fails here, before any thread.
    thread->StartOn(*pipe);
    VANDREL_TRACED_END
}

void InterruptListener_Win64::Stop()
{
    // A thread that did not end may still read its pipe: it stays open for the rest of the process.
    if (!thread->Stop())
        PipesOfThreadsLeftRunning().push_back(pipe);
}

bool InterruptListener_Win64::WasButtonPressed()
{
    return thread->WasButtonPressed();
}

void InterruptListener_Win64::SetListener(Generic::EventListener* receiver)
{
    thread->SetReceiver(receiver);
}

void InterruptListener_Win64::RemoveListener()
{
    thread->SetReceiver(nullptr);
}

void InterruptListener_Win64::SetPipe(SmartPointer<CUsbIoPipe> interruptPipe)
{
    pipe = interruptPipe;
}

} // namespace Vandrel::DeviceDriver::k7::LowLevel
