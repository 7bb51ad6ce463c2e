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
// so that Stop ends a pending read by signalling it.
class InterruptListener::Thread : public ListenerThread
{
public:
    explicit Thread(const std::string& devicePath) : path(devicePath)
    {
        VANDREL_TRACED_BEGIN
        stopEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
        if (stopEvent == nullptr)
            VANDREL_THROW(IOException, "could not create interrupt listener event");
        VANDREL_TRACED_END
    }
    ~Thread() override { CloseHandle(stopEvent); }
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

private:
    void Listen() override
    {
        VANDREL_TRACED_BEGIN
        std::vector<std::uint8_t> buffer(InterruptPacketBytes);
        USBConnection connection(path, InterruptInPipe, stopEvent);
        SignalStarted();
        ReadLoop([&] { return connection.StartRead(buffer); }, [&] { return connection.FinishRead() != 0; });
        VANDREL_TRACED_END
    }

    void EndPendingRead() override { SetEvent(stopEvent); }

    const std::string path;
    HANDLE stopEvent = nullptr; // also the completion event of the thread's reads
};

InterruptListener::InterruptListener(const std::string& path)
{
    VANDREL_TRACED_BEGIN
    thread = std::make_shared<Thread>(path);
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
