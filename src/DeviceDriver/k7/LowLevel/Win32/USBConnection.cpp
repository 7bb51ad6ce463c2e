/*
 * Wraps one opened pipe of a device path with a single OVERLAPPED structure and event, so each
 * connection carries one transfer at a time. Blocking reads, writes and vendor requests start an
 * overlapped call, wait on the event for a bounded time, and take the overlapped result as the
 * outcome. A transfer still under way at that point is cancelled and awaited before any error is
 * raised, so the caller's buffer is free on return. StartRead and FinishRead split a read for a
 * caller that waits without limit. Error texts come from the thread's last error, which the
 * helpers preserve.
 */
#include "DeviceDriver/k7/LowLevel/Win32/USBConnection.h"

#include "Utilities/Exceptions/TraceGuard.h"
#include "Utilities/Tools/lexical_cast.h"

#include <algorithm>

namespace Vandrel::DeviceDriver::k7::LowLevel
{
namespace
{

// Bulk reads and writes wait for their time-out plus 5000 ms; vendor requests wait 2000 ms,
// whatever the caller asks.
constexpr std::uint32_t TransferMarginMs = 5000;
constexpr std::uint32_t VendorRequestWaitMs = 2000;

// timeoutMs + margin, kept below INFINITE so that a long time-out never becomes an endless wait.
DWORD WithMargin(std::uint32_t timeoutMs, std::uint32_t margin)
{
    const std::uint64_t sum = std::uint64_t{timeoutMs} + margin;
    return static_cast<DWORD>(std::min<std::uint64_t>(sum, INFINITE - 1));
}

// A caller may pass either null or INVALID_HANDLE_VALUE to mean no event.
bool IsNoEvent(HANDLE event)
{
    return event == nullptr || event == INVALID_HANDLE_VALUE;
}

} // namespace

USBConnection::USBConnection(const std::string& devicePath, int pipe, HANDLE event)
    : pipeNumber(pipe), path(devicePath)
{
    VANDREL_TRACED_BEGIN
    OpenConnection(event);
    VANDREL_TRACED_END
}

USBConnection::~USBConnection()
{
    VANDREL_TRACED_BEGIN
    Close();
    VANDREL_TRACED_DESTRUCTOR_END
}

void USBConnection::OpenConnection(HANDLE event)
{
    VANDREL_TRACED_BEGIN
    using Vandrel::Utilities::Tools::lexical_cast;
    // Pipe 0 opens the device path itself; pipe 3 opens the path followed by \PIPE03.
    const std::string name =
        pipeNumber == 0 ? path : path + "\\PIPE0" + lexical_cast<std::string>(pipeNumber);
    file = OpenPipe(name);
    // A supplied event is only borrowed; Close releases ownEvent alone.
    if (IsNoEvent(event))
    {
        ownEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
        if (ownEvent == nullptr)
        {
            // The pipe is closed here because a throwing constructor never reaches the destructor.
            CloseHandle(file);
            file = nullptr;
            VANDREL_THROW(IOException, "could not create pipe-event-handle");
        }
        event = ownEvent;
    }
    overlapped.hEvent = event;
    VANDREL_TRACED_END
}

HANDLE USBConnection::OpenPipe(const std::string& name)
{
    VANDREL_TRACED_BEGIN
    const HANDLE handle =
        CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        VANDREL_THROW(IOException, "could not open pipe:" + GetErrorText());
    return handle;
    VANDREL_TRACED_END
}

void USBConnection::Close()
{
    VANDREL_TRACED_BEGIN
    if (ownEvent != nullptr)
    {
        CloseHandle(ownEvent);
        ownEvent = nullptr;
        overlapped.hEvent = nullptr;
    }
    if (file != nullptr)
    {
        CloseHandle(file);
        file = nullptr;
    }
    VANDREL_TRACED_END
}

void USBConnection::Read(std::uint8_t* buffer, std::uint32_t count, std::uint32_t timeoutMs)
{
    VANDREL_TRACED_BEGIN
    if (!ReadFile(file, buffer, count, nullptr, &overlapped) && GetLastError() != ERROR_IO_PENDING)
        VANDREL_THROW(IOException, "read data failed" + GetErrorText());
    CompleteOverlappedIO(count, timeoutMs, "read");
    VANDREL_TRACED_END
}

void USBConnection::Write(const std::uint8_t* buffer, std::uint32_t count, std::uint32_t timeoutMs)
{
    VANDREL_TRACED_BEGIN
    if (!WriteFile(file, buffer, count, nullptr, &overlapped) && GetLastError() != ERROR_IO_PENDING)
        VANDREL_THROW(IOException, "write data failed" + GetErrorText());
    CompleteOverlappedIO(count, timeoutMs, "write");
    VANDREL_TRACED_END
}

bool USBConnection::StartRead(std::vector<std::uint8_t>& bytes)
{
    VANDREL_TRACED_BEGIN
    // Any refusal of the read call, not only access denied, means that the device is gone.
    return ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), nullptr, &overlapped) ||
           GetLastError() == ERROR_IO_PENDING;
    VANDREL_TRACED_END
}

int USBConnection::FinishRead()
{
    VANDREL_TRACED_BEGIN
    if (WaitForSingleObject(overlapped.hEvent, INFINITE) == WAIT_FAILED)
    {
        CancelAndAwait();
        VANDREL_THROW(IOException, "wait failed");
    }
    DWORD transferred = 0;
    if (GetOverlappedResult(file, &overlapped, &transferred, FALSE))
        return static_cast<int>(transferred);
    // Any other failure is reported as 0 bytes, with no exception.
    if (GetLastError() != ERROR_IO_INCOMPLETE)
        return 0;
    // The event was signalled by the listener's owner, not by the read.
    CancelIo(file);
    // The blocking result after CancelIo waits until the buffer is released; a read that finished
    // before the cancel still reports its bytes.
    if (!GetOverlappedResult(file, &overlapped, &transferred, TRUE))
        return 0;
    return static_cast<int>(transferred);
    VANDREL_TRACED_END
}

void USBConnection::PerformDeviceIOControl(const VendorRequestBlock& block, DWORD ioControlCode,
                                           std::uint8_t* dataStage, std::uint32_t dataLength, bool check)
{
    VANDREL_TRACED_BEGIN
    VendorRequestBlock input = block;
    if (!DeviceIoControl(file, ioControlCode, &input, sizeof input, dataStage, dataLength, nullptr,
                         &overlapped) &&
        GetLastError() != ERROR_IO_PENDING)
    {
        // Refused at once: nothing is under way, so there is nothing to wait for or to cancel.
        if (check)
            VANDREL_THROW(IOException, "Device IO control failed: " + GetErrorText());
        return;
    }
    const DWORD waited = WaitForSingleObject(overlapped.hEvent, VendorRequestWaitMs);
    DWORD transferred = 0;
    // A time-out or a failed wait cancels the request and awaits it before returning or throwing
    // TimeoutException.
    if (waited != WAIT_OBJECT_0)
    {
        const std::string errorText = GetErrorText();
        CancelAndAwait();
        if (check)
            VANDREL_THROW(TimeoutException, "Device IO control failed " + errorText);
        return;
    }
    if (!GetOverlappedResult(file, &overlapped, &transferred, FALSE))
    {
        const std::string errorText = GetErrorText();
        if (GetLastError() == ERROR_IO_INCOMPLETE)
            CancelAndAwait();
        // Unchecked calls return silently on every failure.
        if (check)
            VANDREL_THROW(IOException, "Device IO control failed: " + errorText);
    }
    VANDREL_TRACED_END
}

void USBConnection::CompleteOverlappedIO(std::uint32_t expectedBytes, std::uint32_t timeoutMs,
                                         const std::string& operation)
{
    VANDREL_TRACED_BEGIN
    // The outcome of the wait is not examined: the overlapped result decides.
    WaitForSingleObject(overlapped.hEvent, WithMargin(timeoutMs, TransferMarginMs));
    DWORD transferred = 0;
    if (!GetOverlappedResult(file, &overlapped, &transferred, FALSE))
    {
        const std::string errorText = GetErrorText();
        if (GetLastError() == ERROR_IO_INCOMPLETE)
            CancelAndAwait();
        VANDREL_THROW(IOException, operation + " data failed" + errorText);
    }
    // A 64-byte read that completes with 60 bytes throws here.
    if (transferred != expectedBytes)
        VANDREL_THROW(IOException, operation + " data failed (Not enough data)");
    VANDREL_TRACED_END
}

void USBConnection::CancelAndAwait()
{
    VANDREL_TRACED_BEGIN
    const DWORD error = GetLastError();
    CancelIo(file);
    DWORD ignored = 0;
    GetOverlappedResult(file, &overlapped, &ignored, TRUE);
    SetLastError(error);
    VANDREL_TRACED_END
}

HANDLE USBConnection::GetHandle() const
{
    return file;
}

std::string USBConnection::GetErrorText()
{
    VANDREL_TRACED_BEGIN
    const DWORD error = GetLastError();
    char message[512] = {};
    const DWORD length =
        FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
                       MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), message, sizeof message, nullptr);
    SetLastError(error);
    return " (Win32 Error (" + Vandrel::Utilities::Tools::lexical_cast<std::string>(error) +
           ") : " + std::string(message, length) + ")";
    VANDREL_TRACED_END
}

} // namespace Vandrel::DeviceDriver::k7::LowLevel
