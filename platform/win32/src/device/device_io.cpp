// The maker's USB driver: CreateFileA on an instrument's device path (the control handle) or on
// "<path>\PIPE01" (bulk in), "\PIPE02" (bulk out), "\PIPE03" (interrupt in); overlapped ReadFile,
// WriteFile and DeviceIoControl on them, carried to the bench's USB side.
//
// An accepted operation returns ERROR_IO_PENDING and completes later, on the bench's completion thread,
// by recording its result and signalling its OVERLAPPED's event, both under one lock, so that the next
// operation's reset of the event can never come between them. An event given for an operation is from
// then on waited for in the instrument's time (synch/event.h). A call refused at once leaves nothing
// pending. Closing a handle cancels what is still pending on it; the caller's buffers and OVERLAPPED are
// then no longer touched.

#include <windows.h>

#include <bench/usb.h>

#include "handle/handle_table.h"
#include "synch/event.h"
#include "synch/kernel_lock.h"
#include "thread/thread_object.h"
#include "vistra/win32_testing.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <map>
#include <mutex>

namespace vistra::win32
{
namespace
{

namespace usb = vistra::bench::usb;

// The only code carried to the instrument, as a control transfer decoded from the 10-byte request
// block.
constexpr DWORD vendorRequestIoctl = 0x22000D;
// These are recorded for tests and completed at once.
constexpr DWORD closeUntouchedIoctls[] = {0x220009, 0x220011};
// Every DeviceIoControl must pass exactly this many bytes as input; any other size is refused.
constexpr std::size_t requestBlockSize = 10;

// The values match the digit after "\PIPE0", so parseName's digit - '0' is the pipe itself; a bare
// device path gives 0.
enum Pipe
{
    controlPipe = 0,
    bulkInPipe = 1,
    bulkOutPipe = 2,
    interruptInPipe = 3,
};

// Guards every operation's state and the completion's signal; taken before the kernel lock.
std::mutex& ioMutex()
{
    // Allocated and never deleted, so it stays usable by the completion thread while static
    // objects are being destroyed.
    static auto* instance = new std::mutex;
    return *instance;
}

// Shared by the handle's map, the completion handler and GetOverlappedResult; completed is atomic
// so that waiters can test it without ioMutex, while error and transferred are read under ioMutex
// once it is set.
struct Operation
{
    DWORD thread = 0;         // who started it: CancelIo reaches only its own
    HANDLE event = nullptr;   // signalled on completion
    LPOVERLAPPED overlapped;  // the caller's record
    void* destination;        // where data to the host land; null for transfers to the device
    std::size_t capacity = 0; // bytes the destination holds
    usb::TransferPtr transfer;
    bool detached = false; // the handle was closed: leave the caller's memory alone
    std::atomic<bool> completed{false};
    DWORD error = ERROR_SUCCESS;
    DWORD transferred = 0;
};

DWORD errorOf(usb::Status status)
{
    switch (status)
    {
    case usb::Status::ok:
        return ERROR_SUCCESS;
    case usb::Status::stall:
        return ERROR_GEN_FAILURE;
    case usb::Status::noDevice:
        return ERROR_DEVICE_NOT_CONNECTED;
    case usb::Status::cancelled:
        return ERROR_OPERATION_ABORTED;
    }
    // A status outside the four named ones also maps to ERROR_GEN_FAILURE.
    return ERROR_GEN_FAILURE;
}

// Runs on the bench's completion thread.
void complete(const std::shared_ptr<Operation>& operation, const usb::Result& result)
{
    std::lock_guard io(ioMutex());
    // Only the first result counts; a later one for the same operation is dropped.
    if (operation->completed.load())
        return;
    operation->error = errorOf(result.status);
    operation->transferred = static_cast<DWORD>(result.transferred);
    if (!operation->detached)
    {
        if (operation->destination != nullptr)
        {
            // For example, 64 bytes delivered into a 16-byte buffer copies 16 and reports 16; for
            // writes the bench's own count stands.
            const std::size_t bytes = std::min(result.data.size(), operation->capacity);
            if (bytes > 0)
                std::memcpy(operation->destination, result.data.data(), bytes);
            operation->transferred = static_cast<DWORD>(bytes);
        }
        operation->overlapped->Internal = operation->error;
        operation->overlapped->InternalHigh = operation->transferred;
    }
    // Set before the event is signalled, so a thread woken by the event finds error and
    // transferred already filled in.
    operation->completed.store(true);
    if (!operation->detached)
        SetEvent(operation->event);
    else
    {
        // A detached operation signals no caller event; instead it wakes the kernel's waiters so
        // that a GetOverlappedResult waiting on completed looks again. ioMutex is already held
        // here, which gives the order: ioMutex, then the kernel lock.
        KernelLock lock(kernelMutex());
        notifyWaiters();
    }
}

class DeviceFile : public KernelObject
{
public:
    DeviceFile(std::string devicePath, int pipeNumber, std::unique_ptr<usb::Device> opened)
        : path(std::move(devicePath)), pipe(pipeNumber), device(std::move(opened))
    {
    }

    // Every operation is marked detached before the device is closed, so completions that arrive
    // during or after close write nothing into the caller's buffers or OVERLAPPED.
    ~DeviceFile() override
    {
        {
            std::lock_guard io(ioMutex());
            for (auto& [overlapped, operation] : operations)
                operation->detached = true;
        }
        device->close();
    }

    const std::string path;
    const int pipe;
    std::unique_ptr<usb::Device> device;
    // Keyed by the caller's OVERLAPPED. A completed entry stays until its record is reused or the
    // handle is destroyed, so GetOverlappedResult can still read it.
    std::map<LPOVERLAPPED, std::shared_ptr<Operation>> operations; // under ioMutex
};

// Also used for the accepted case, which returns FALSE with ERROR_IO_PENDING.
BOOL fail(DWORD error)
{
    SetLastError(error);
    return FALSE;
}

struct ParsedName
{
    std::string devicePath;
    int pipe = controlPipe;
};

// "<path>\PIPE0<n>" names pipe n (1 to 3) of the device at path; any other name the device itself.
ParsedName parseName(const std::string& name)
{
    const std::string suffix = "\\PIPE0";
    if (name.size() > suffix.size() + 1)
    {
        // For example, "X\pipe03" (8 characters): at = 1, the tail "\pipe0" upper-cases to the
        // suffix, the digit is 3, giving {"X", 3}. A bare "\PIPE01" is too short and opens as a
        // device path.
        const std::size_t at = name.size() - suffix.size() - 1;
        std::string tail = name.substr(at, suffix.size());
        std::transform(tail.begin(), tail.end(), tail.begin(),
                       [](unsigned char c) { return std::toupper(c); });
        const char digit = name.back();
        if (tail == suffix && digit >= '1' && digit <= '3')
            return {name.substr(0, at), digit - '0'};
    }
    return {name, controlPipe};
}

// Enters an operation on one of the given pipes and submits it through `submit`; refused at once: the
// call fails, nothing pending.
BOOL start(HANDLE file, std::initializer_list<int> pipes, LPOVERLAPPED overlapped, void* destination,
           std::size_t capacity, const std::function<usb::TransferPtr(DeviceFile&, usb::Handler)>& submit)
{
    const auto device = lookupHandleAs<DeviceFile>(file);
    if (device == nullptr)
        return fail(ERROR_INVALID_HANDLE);
    // The checks run in order: handle, then the pipe's kind, then an OVERLAPPED with an event;
    // calls without an OVERLAPPED are refused.
    if (std::find(pipes.begin(), pipes.end(), device->pipe) == pipes.end())
        return fail(ERROR_INVALID_FUNCTION);
    if (overlapped == nullptr || overlapped->hEvent == nullptr)
        return fail(ERROR_INVALID_PARAMETER);
    markCompletesDeviceIo(overlapped->hEvent);
    auto operation = std::make_shared<Operation>();
    operation->thread = GetCurrentThreadId();
    operation->event = overlapped->hEvent;
    operation->overlapped = overlapped;
    operation->destination = destination;
    operation->capacity = capacity;

    // Held through submit, so a completion, which takes ioMutex, cannot run before the OVERLAPPED
    // is marked pending and the operation is entered in the map.
    std::lock_guard io(ioMutex());
    const auto existing = device->operations.find(overlapped);
    // A record whose operation has completed may be reused; a pending one is refused and its
    // operation is kept.
    if (existing != device->operations.end() && !existing->second->completed.load())
        return fail(ERROR_INVALID_PARAMETER); // that record is still in use
    // Reset before submitting, so a signal left over from the event's previous use is not taken
    // for this operation.
    ResetEvent(overlapped->hEvent);
    operation->transfer =
        submit(*device, [operation](const usb::Result& result) { complete(operation, result); });
    // The bench refused the transfer: nothing is entered, and the event stays reset.
    if (operation->transfer == nullptr)
        return fail(ERROR_DEVICE_NOT_CONNECTED);
    overlapped->Internal = STATUS_PENDING;
    overlapped->InternalHigh = 0;
    device->operations[overlapped] = operation;
    return fail(ERROR_IO_PENDING);
}

// An operation that completed as it was made: its event is signalled, the call returns TRUE.
BOOL finishAtOnce(DeviceFile& device, LPOVERLAPPED overlapped)
{
    // Entered as a successful zero-byte result, so GetOverlappedResult on this record returns TRUE
    // with 0 at once.
    markCompletesDeviceIo(overlapped->hEvent);
    auto operation = std::make_shared<Operation>();
    operation->thread = GetCurrentThreadId();
    operation->event = overlapped->hEvent;
    operation->overlapped = overlapped;
    std::lock_guard io(ioMutex());
    overlapped->Internal = ERROR_SUCCESS;
    overlapped->InternalHigh = 0;
    operation->completed.store(true);
    device.operations[overlapped] = operation;
    SetEvent(overlapped->hEvent);
    return TRUE;
}

std::mutex& controlsMutex()
{
    static auto* instance = new std::mutex;
    return *instance;
}

// The recorded close requests, read and changed only under controlsMutex.
std::vector<testing::DriverControlRecord>& controls()
{
    static auto* instance = new std::vector<testing::DriverControlRecord>;
    return *instance;
}

} // namespace
} // namespace vistra::win32

namespace vistra::win32::testing
{

std::vector<DriverControlRecord> driverControls()
{
    std::lock_guard lock(controlsMutex());
    // Returns a copy taken under the lock.
    return controls();
}

void clearDriverControls()
{
    std::lock_guard lock(controlsMutex());
    controls().clear();
}

} // namespace vistra::win32::testing

using namespace vistra::win32;

extern "C" HANDLE WINAPI CreateFileA(LPCSTR lpFileName, DWORD, DWORD, LPSECURITY_ATTRIBUTES,
                                     DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes, HANDLE)
{
    // Only opening an existing device for overlapped use is accepted; the access, share, security
    // and template arguments are ignored.
    if (lpFileName == nullptr || dwCreationDisposition != OPEN_EXISTING ||
        (dwFlagsAndAttributes & FILE_FLAG_OVERLAPPED) == 0)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    const ParsedName name = parseName(lpFileName);
    const auto found = usb::findDevice(name.devicePath);
    if (!found)
    {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    // Each CreateFileA opens the instrument anew, so each pipe handle has its own usb::Device.
    usb::Opened opened = usb::open(found->instrument);
    switch (opened.status)
    {
    case usb::OpenStatus::ok:
        return insertHandle(
            std::make_shared<DeviceFile>(name.devicePath, name.pipe, std::move(opened.device)));
    case usb::OpenStatus::heldBySdk:
        SetLastError(ERROR_ACCESS_DENIED);
        break;
    case usb::OpenStatus::refused:
        SetLastError(ERROR_GEN_FAILURE);
        break;
    case usb::OpenStatus::noDevice:
        SetLastError(ERROR_FILE_NOT_FOUND);
        break;
    }
    return INVALID_HANDLE_VALUE;
}

extern "C" BOOL WINAPI ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead,
                                LPDWORD lpNumberOfBytesRead, LPOVERLAPPED lpOverlapped)
{
    // Always 0; the real count comes only through GetOverlappedResult.
    if (lpNumberOfBytesRead != nullptr)
        *lpNumberOfBytesRead = 0;
    return start(hFile, {bulkInPipe, interruptInPipe}, lpOverlapped, lpBuffer, nNumberOfBytesToRead,
                 [&](DeviceFile& device, usb::Handler handler)
                 {
                     const std::uint8_t endpoint =
                         device.pipe == bulkInPipe ? usb::bulkInEndpoint : usb::interruptInEndpoint;
                     // The lambda captures by reference, which holds because start calls submit
                     // before it returns.
                     return device.device->read(endpoint, nNumberOfBytesToRead, std::move(handler));
                 });
}

extern "C" BOOL WINAPI WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite,
                                 LPDWORD lpNumberOfBytesWritten, LPOVERLAPPED lpOverlapped)
{
    if (lpNumberOfBytesWritten != nullptr)
        *lpNumberOfBytesWritten = 0;
    // No destination is given, so the completion writes only the OVERLAPPED and the bench's count.
    return start(
        hFile, {bulkOutPipe}, lpOverlapped, nullptr, 0,
        [&](DeviceFile& device, usb::Handler handler)
        {
            const auto* bytes = static_cast<const std::uint8_t*>(lpBuffer);
            return device.device->bulkOut({bytes, bytes + nNumberOfBytesToWrite}, std::move(handler));
        });
}

extern "C" BOOL WINAPI DeviceIoControl(HANDLE hDevice, DWORD dwIoControlCode, LPVOID lpInBuffer,
                                       DWORD nInBufferSize, LPVOID lpOutBuffer, DWORD nOutBufferSize,
                                       LPDWORD lpBytesReturned, LPOVERLAPPED lpOverlapped)
{
    if (lpBytesReturned != nullptr)
        *lpBytesReturned = 0;
    const auto device = lookupHandleAs<DeviceFile>(hDevice);
    if (device == nullptr)
        return fail(ERROR_INVALID_HANDLE);
    if (device->pipe != controlPipe)
        return fail(ERROR_INVALID_FUNCTION);
    // The out buffer serves both directions: the destination for a request to the host, the data
    // source for one to the device.
    if (nInBufferSize != requestBlockSize || lpInBuffer == nullptr ||
        (nOutBufferSize > 0 && lpOutBuffer == nullptr))
        return fail(ERROR_INVALID_PARAMETER);
    const auto* block = static_cast<const std::uint8_t*>(lpInBuffer);

    if (std::find(std::begin(closeUntouchedIoctls), std::end(closeUntouchedIoctls), dwIoControlCode) !=
        std::end(closeUntouchedIoctls))
    {
        // Recorded, with no effect on the instrument; they complete at once.
        if (lpOverlapped == nullptr || lpOverlapped->hEvent == nullptr)
            return fail(ERROR_INVALID_PARAMETER);
        const auto present = vistra::bench::usb::state(device->device->instrument());
        if (!present || !present->present)
            return fail(ERROR_DEVICE_NOT_CONNECTED);
        {
            std::lock_guard lock(controlsMutex());
            controls().push_back({device->path, dwIoControlCode, {block, block + requestBlockSize}});
        }
        return finishAtOnce(*device, lpOverlapped);
    }
    if (dwIoControlCode != vendorRequestIoctl)
        return fail(ERROR_INVALID_FUNCTION);

    usb::SetupPacket setup;
    const bool toHost = block[0] != 0;
    // Direction goes to bit 7, block[1]'s type to bits 5-6, block[2]'s recipient to bits 0-4. For
    // example, block {1,2,0,_,0x30,_,0x34,0x12,0,0} gives requestType 0xC0, request 0x30, value
    // 0x1234 (little-endian) and index 0; block[3] and block[5] are not read.
    setup.requestType =
        static_cast<std::uint8_t>((toHost ? 0x80 : 0x00) | (block[1] & 0x03) << 5 | (block[2] & 0x1F));
    setup.request = block[4];
    setup.value = static_cast<std::uint16_t>(block[6] | block[7] << 8);
    setup.index = static_cast<std::uint16_t>(block[8] | block[9] << 8);
    // The setup packet's length field has 16 bits, so a larger out buffer is refused.
    if (nOutBufferSize > 0xFFFF)
        return fail(ERROR_INVALID_PARAMETER);
    setup.length = static_cast<std::uint16_t>(nOutBufferSize);
    const auto* out = static_cast<const std::uint8_t*>(lpOutBuffer);
    return start(hDevice, {controlPipe}, lpOverlapped, toHost ? lpOutBuffer : nullptr,
                 toHost ? nOutBufferSize : 0,
                 [&](DeviceFile& file, usb::Handler handler)
                 {
                     std::vector<std::uint8_t> data;
                     if (!toHost && out != nullptr)
                         data.assign(out, out + nOutBufferSize);
                     return file.device->control(setup, std::move(data), std::move(handler));
                 });
}

extern "C" BOOL WINAPI GetOverlappedResult(HANDLE hFile, LPOVERLAPPED lpOverlapped,
                                           LPDWORD lpNumberOfBytesTransferred, BOOL bWait)
{
    const auto device = lookupHandleAs<DeviceFile>(hFile);
    if (device == nullptr)
        return fail(ERROR_INVALID_HANDLE);
    std::shared_ptr<Operation> operation;
    {
        std::lock_guard io(ioMutex());
        const auto found = device->operations.find(lpOverlapped);
        // A record that never started an operation on this handle is refused.
        if (found == device->operations.end())
            return fail(ERROR_INVALID_PARAMETER);
        operation = found->second;
    }
    if (!operation->completed.load())
    {
        if (!bWait)
            return fail(ERROR_IO_INCOMPLETE);
        const auto self = currentThread();
        KernelLock lock(kernelMutex());
        // Waits with no timeout until completed is set, re-testing it whenever the kernel's
        // waiters are woken, including by the detached path of complete.
        waitUntil(
            lock, *self, [&] { return operation->completed.load(); }, std::nullopt);
    }
    std::lock_guard io(ioMutex());
    // The count is reported even when the operation failed.
    if (lpNumberOfBytesTransferred != nullptr)
        *lpNumberOfBytesTransferred = operation->transferred;
    if (operation->error != ERROR_SUCCESS)
        return fail(operation->error);
    return TRUE;
}

extern "C" BOOL WINAPI CancelIo(HANDLE hFile)
{
    const auto device = lookupHandleAs<DeviceFile>(hFile);
    if (device == nullptr)
        return fail(ERROR_INVALID_HANDLE);
    const DWORD self = GetCurrentThreadId();
    std::vector<usb::TransferPtr> mine;
    {
        std::lock_guard io(ioMutex());
        // Only the calling thread's pending operations are taken.
        for (const auto& [overlapped, operation] : device->operations)
            if (operation->thread == self && !operation->completed.load())
                mine.push_back(operation->transfer);
    }
    // Cancelled after ioMutex is released, since a cancel whose completion runs at once goes
    // through complete, which takes ioMutex. Results follow later through complete; the call
    // itself returns TRUE even when there was nothing to cancel.
    for (const auto& transfer : mine)
        transfer->cancel();
    return TRUE;
}
