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

// Reads single bytes from the interrupt pipe through a transfer prepared before the thread starts; Stop
// ends a pending read by aborting the pipe, which reaches a transfer that another thread started.
class InterruptListener_Win64::Thread : public ListenerThread
{
public:
    Thread() = default;
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // On the starting thread, before the listener thread exists. The listener keeps the pipe alive: the
    // pipe's reference count is not for two threads.
    void Prepare(CUsbIoPipe& interruptPipe)
    {
        VANDREL_TRACED_BEGIN
        pipe = &interruptPipe;
        transfer = std::make_unique<CUsbIoBuf>(&data, 1);
        if (transfer->Event == nullptr)
            VANDREL_THROW(IOException, "could not create interrupt read event");
        VANDREL_TRACED_END
    }

private:
    void Listen() override
    {
        VANDREL_TRACED_BEGIN
        SignalStarted();
        // A press still pending from before the start is not reported.
        DWORD flushed = 1;
        pipe->ReadSync(&data, flushed, FlushReadMilliseconds);
        ReadLoop(
            [this]
            {
                transfer->NumberOfBytesToTransfer = 1;
                return pipe->Read(transfer.get()) != FALSE;
            },
            // No time-out: Stop aborts the read.
            [this] { return pipe->WaitForCompletion(transfer.get(), INFINITE) == USBIO_ERR_SUCCESS; });
        VANDREL_TRACED_END
    }

    void EndPendingRead() override { pipe->AbortPipe(); }

    CUsbIoPipe* pipe = nullptr;
    std::uint8_t data = 0;
    std::unique_ptr<CUsbIoBuf> transfer;
};

InterruptListener_Win64::InterruptListener_Win64()
{
    VANDREL_TRACED_BEGIN
    thread = std::make_shared<Thread>();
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
    thread->Prepare(*pipe);
    thread->Start();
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
