#include "DeviceDriver/k7/LowLevel/Win32/InterruptListener.h"

#include "DeviceDriver/k7/LowLevel/ListenerThread.h"
#include "DeviceDriver/k7/LowLevel/Win32/TarnelUSBDevice.h"
#include "DeviceDriver/k7/LowLevel/Win32/USBConnection.h"
#include "Utilities/Exceptions/TraceGuard.h"

#include <vector>

namespace Vandrel::DeviceDriver::k7::LowLevel
{
namespace
{

constexpr std::size_t InterruptPacketBytes = 8;

} // namespace

// Reads 8-byte packets from pipe 3 through a connection of its own whose completion event is stopEvent,
// so that Stop ends a pending read by signalling it. The thread opens the connection before it signals
// that it started: a pipe that cannot be opened shows as Start's time-out.
class InterruptListener::Thread : public ListenerThread
{
public:
    explicit Thread(const std::string& devicePath)
        : ListenerThread("Vandrel::DeviceDriver::k7::LowLevel::InterruptListener"), path(devicePath),
          stopEvent(CreateEventA(nullptr, FALSE, FALSE, nullptr))
    {
    }
    ~Thread() override
    {
        if (stopEvent != nullptr)
            CloseHandle(stopEvent);
    }
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    bool HasStopEvent() const { return stopEvent != nullptr; }

private:
    void Listen() override
    {
        VANDREL_TRACED_BEGIN
        connection = std::make_unique<USBConnection>(path, InterruptInPipe, stopEvent);
        SignalStarted();
        ReadUntilStopped();
        connection.reset();
        VANDREL_TRACED_END_AS(TraceEntry("Listen"))
    }
    bool StartRead() override { return connection->StartRead(buffer); }
    bool FinishRead() override { return connection->FinishRead() != 0; }
    void EndPendingRead() override { SetEvent(stopEvent); }
    void DispatchEvent(bool dataArrived) override
    {
        VANDREL_TRACED_BEGIN
        Dispatch(dataArrived);
        VANDREL_TRACED_END_AS(TraceEntry("DispatchEvent"))
    }

    const std::string path;
    const HANDLE stopEvent; // also the completion event of the thread's reads
    std::unique_ptr<USBConnection> connection;
    std::vector<std::uint8_t> buffer = std::vector<std::uint8_t>(InterruptPacketBytes);
};

InterruptListener::InterruptListener(const std::string& path)
{
    VANDREL_TRACED_BEGIN
    thread = std::make_shared<Thread>(path);
    if (!thread->HasStartedEvent() || !thread->HasStopEvent())
        VANDREL_THROW(IOException, "could not create interrupt listener event");
    VANDREL_TRACED_END
}

InterruptListener::~InterruptListener()
{
    try
    {
        Stop();
    }
    catch (...)
    {
    }
}

void InterruptListener::Start()
{
    VANDREL_TRACED_BEGIN
    thread->Start();
    VANDREL_TRACED_END
}

void InterruptListener::Stop()
{
    thread->Stop();
}

bool InterruptListener::WasButtonPressed()
{
    return thread->WasButtonPressed();
}

void InterruptListener::SetOwner(TarnelUSBDevice* owner)
{
    thread->SetReceiver(owner);
}

void InterruptListener::RemoveOwner()
{
    thread->SetReceiver(nullptr);
}

} // namespace Vandrel::DeviceDriver::k7::LowLevel
