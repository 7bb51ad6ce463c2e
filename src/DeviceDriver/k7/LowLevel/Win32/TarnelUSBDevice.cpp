/*
 * Drives one instrument over three pipe connections, with all traffic held under a mutex named
 * after the letters and digits of its path. Construction opens the control, bulk-in and bulk-out
 * connections and starts the listener. Destruction, or a failed start, first sends two closing
 * control requests unless the listener saw a button press, then stops the listener. Single
 * transfers go straight to a connection under the mutex. The two strip reads keep two overlapped
 * bulk-in reads pending in three rotating buffers, and cut each completed buffer into whole
 * records appended to the caller's list.
 */
#include "DeviceDriver/k7/LowLevel/Win32/TarnelUSBDevice.h"

#include "DeviceDriver/k7/LowLevel/ScanStartBeep.h"
#include "Utilities/Exceptions/TraceGuard.h"
#include "Utilities/Multithreading/ScopedLock.h"

#include <algorithm>
#include <array>
#include <utility>

namespace Vandrel::DeviceDriver::k7::LowLevel
{
namespace
{

using Vandrel::Utilities::Multithreading::ScopedLock;

constexpr std::uint32_t StripMarginMs = 3000;
constexpr std::int64_t MaxChunkBytes = 65535;
constexpr int RecordsPerChunk = 10;

// A strip wait lasts the caller's time-out plus 3000 ms, so 5000 ms gives 8000 ms; the cap below
// INFINITE keeps even the largest time-out a finite wait.
DWORD WithStripMargin(std::uint32_t timeoutMs)
{
    return static_cast<DWORD>(
        std::min<std::uint64_t>(std::uint64_t{timeoutMs} + StripMarginMs, INFINITE - 1));
}

// The transfers of one strip read: two reads pending on the bulk-in pipe (the one waited for, "next",
// and the one behind it, "spare") and the last completed one ("done"). The calling thread runs above
// normal priority meanwhile. On the way out, normal or not, the pending reads are cancelled and awaited
// before their buffers go, and the priority is restored.
class StripTransfers
{
public:
    // Each slot gets a chunk-sized buffer and its own auto-reset event. A failed event closes
    // those already made before the throw, because a throwing constructor never reaches the
    // destructor. The priority is raised only after all three events exist, so that path leaves it
    // untouched.
    StripTransfers(HANDLE bulkIn, std::uint32_t chunk)
        : pipe(bulkIn), priority(GetThreadPriority(GetCurrentThread()))
    {
        for (Slot& slot : slots)
        {
            slot.buffer.resize(chunk);
            slot.overlapped.hEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
            if (slot.overlapped.hEvent == nullptr)
            {
                Release();
                throw IOException("could not create pipe-event-handle", VANDREL_TRACE_ENTRY());
            }
        }
        SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_ABOVE_NORMAL);
    }
    ~StripTransfers()
    {
        // CancelIo ends the reads this thread started on the pipe. Release then blocks on each
        // slot still pending, so no read writes into a buffer after the slots are destroyed.
        if (slots[0].pending || slots[1].pending || slots[2].pending)
            CancelIo(pipe);
        Release();
        SetThreadPriority(GetCurrentThread(), priority);
    }
    StripTransfers(const StripTransfers&) = delete;
    StripTransfers& operator=(const StripTransfers&) = delete;

    // Starts a read of bytes into the next (or the spare) buffer; false when the call failed at once.
    bool IssueNext(std::uint32_t bytes) { return Issue(slots[next], bytes); }
    bool IssueSpare(std::uint32_t bytes) { return Issue(slots[spare], bytes); }

    // Waits for the next read; its overlapped result decides, whatever the wait gave.
    bool WaitNext(DWORD milliseconds, DWORD& transferred)
    {
        Slot& slot = slots[next];
        // A time-out makes GetOverlappedResult fail with ERROR_IO_INCOMPLETE, which keeps the slot
        // pending for the destructor's cancel; any other error means the read has ended.
        WaitForSingleObject(slot.overlapped.hEvent, milliseconds);
        transferred = 0;
        if (GetOverlappedResult(pipe, &slot.overlapped, &transferred, FALSE))
        {
            slot.pending = false;
            return true;
        }
        slot.pending = GetLastError() == ERROR_IO_INCOMPLETE;
        return false;
    }

    // done := next (with its byte count), next := spare, spare := the old done.
    void Rotate(DWORD transferred)
    {
        // From next 0, spare 1, done 2 this gives done 0, next 1, spare 2. The new spare is a
        // buffer already cut, because both loops cut the done buffer before each wait.
        const int oldDone = done;
        done = next;
        next = spare;
        spare = oldDone;
        doneBytes = transferred;
        doneWaiting = true;
    }

    bool DoneWaiting() const { return doneWaiting; }
    DWORD DoneBytes() const { return doneBytes; }

    // The whole records of the done buffer, appended to records; the rest is dropped.
    void CutDone(ScanRecords& records, int recordLength)
    {
        const auto length = static_cast<std::size_t>(recordLength);
        const auto* begin = slots[done].buffer.data();
        // With recordLength 100 and 250 bytes done, offsets 0 and 100 give two records; 200 + 100
        // exceeds 250, so the last 50 bytes are dropped.
        for (std::size_t offset = 0; offset + length <= doneBytes; offset += length)
            records.emplace_back(begin + offset, begin + offset + length);
        doneWaiting = false;
    }

private:
    struct Slot
    {
        std::vector<std::uint8_t> buffer;
        OVERLAPPED overlapped{};
        bool pending = false;
    };

    bool Issue(Slot& slot, std::uint32_t bytes)
    {
        // A read that completes at once also counts as pending; its result is still collected
        // through WaitNext or Release.
        slot.pending = ReadFile(pipe, slot.buffer.data(), bytes, nullptr, &slot.overlapped) ||
                       GetLastError() == ERROR_IO_PENDING;
        return slot.pending;
    }

    void Release()
    {
        for (Slot& slot : slots)
        {
            DWORD ignored = 0;
            // The blocking wait lets each pending read end, cancelled or not, before its event is
            // closed.
            if (slot.pending)
                GetOverlappedResult(pipe, &slot.overlapped, &ignored, TRUE);
            slot.pending = false;
            if (slot.overlapped.hEvent != nullptr)
                CloseHandle(slot.overlapped.hEvent);
            slot.overlapped.hEvent = nullptr;
        }
    }

    HANDLE pipe;
    int priority;
    std::array<Slot, 3> slots;
    int next = 0;
    int spare = 1;
    int done = 2;
    DWORD doneBytes = 0;
    bool doneWaiting = false;
};

std::string Counted(const char* failure, DWORD read, std::uint32_t expected, std::uint32_t remaining)
{
    return std::string("system busy. try again. Read data failed (") + failure +
           " - read: " + std::to_string(read) + ", expected: " + std::to_string(expected) +
           ", remaining: " + std::to_string(remaining) + ")";
}

} // namespace

TarnelUSBDevice::TarnelUSBDevice(Generic::EventListener* listenerOwner, const std::string& devicePath)
    : deviceMutex(StripStrangeChars(devicePath)), path(devicePath), owner(listenerOwner),
      control(devicePath, ControlPipe, nullptr), in(devicePath, BulkInPipe, nullptr),
      out(devicePath, BulkOutPipe, nullptr), listener(devicePath)
{
    VANDREL_TRACED_BEGIN
    try
    {
        ScopedLock held(deviceMutex);
        SetupInterruptListener();
    }
    catch (...)
    {
        Shutdown();
        throw;
    }
    VANDREL_TRACED_END
}

TarnelUSBDevice::~TarnelUSBDevice()
{
    VANDREL_TRACED_BEGIN
    Shutdown();
    VANDREL_TRACED_DESTRUCTOR_END
}

void TarnelUSBDevice::SetupInterruptListener()
{
    VANDREL_TRACED_BEGIN
    listener.SetOwner(this);
    listener.Start();
    VANDREL_TRACED_END
}

void TarnelUSBDevice::Shutdown()
{
    VANDREL_TRACED_BEGIN
    HandleUntouchedButton();
    listener.Stop();
    VANDREL_TRACED_END
}

void TarnelUSBDevice::HandleUntouchedButton()
{
    VANDREL_TRACED_BEGIN
    if (listener.WasButtonPressed())
        return;
    ScopedLock held(deviceMutex);
    std::array<std::uint8_t, 8> zeros{};
    VendorRequestBlock block;
    block = {0, 0, 0, 0, 0x00, 0, 0x84, 0};
    control.PerformDeviceIOControl(block, CloseUntouchedIoctl, zeros.data(), zeros.size(), false);
    // The buffer is the output side of the first request and may hold its answer, so it is zeroed
    // again.
    zeros.fill(0);
    block = {0, 2, 0, 0, 0xD0, 0, 3, 0};
    control.PerformDeviceIOControl(block, CloseUntouchedVendorIoctl, zeros.data(), zeros.size(), false);
    VANDREL_TRACED_END
}

void TarnelUSBDevice::MessageFromDevice(int code, int param)
{
    VANDREL_TRACED_BEGIN
    ScopedLock held(deviceMutex);
    // Once RemoveListener has cleared the owner, every message is dropped here, the lost-device
    // one included.
    if (owner == nullptr)
        return;
    owner->MessageFromDevice(code, param);
    if (code == DeviceGoneMessage)
    {
        out.Close();
        in.Close();
        control.Close();
    }
    VANDREL_TRACED_END
}

void TarnelUSBDevice::RemoveListener(Generic::EventListener* /*listener*/)
{
    VANDREL_TRACED_BEGIN
    {
        ScopedLock held(deviceMutex);
        owner = nullptr;
    }
    // Because the owner is cleared under the mutex, a MessageFromDevice on the listener thread
    // either finishes with the old owner or finds none.
    listener.RemoveOwner();
    VANDREL_TRACED_END
}

Vandrel::Utilities::Multithreading::Mutex& TarnelUSBDevice::GetMutex()
{
    return deviceMutex;
}

void TarnelUSBDevice::PerformDeviceIOControl(VendorRequestBlock& block, std::uint8_t* dataStage,
                                             std::uint32_t dataLength)
{
    VANDREL_TRACED_BEGIN
    ScopedLock held(deviceMutex);
    control.PerformDeviceIOControl(block, VendorRequestIoctl, dataStage, dataLength, true);
    VANDREL_TRACED_END
}

void TarnelUSBDevice::ReadData(std::uint8_t* buffer, std::uint32_t count, std::uint32_t timeoutMs)
{
    VANDREL_TRACED_BEGIN
    ScopedLock held(deviceMutex);
    in.Read(buffer, count, timeoutMs);
    VANDREL_TRACED_END
}

void TarnelUSBDevice::WriteData(const std::uint8_t* buffer, std::uint32_t count, std::uint32_t timeoutMs)
{
    VANDREL_TRACED_BEGIN
    ScopedLock held(deviceMutex);
    out.Write(buffer, count, timeoutMs);
    VANDREL_TRACED_END
}

void TarnelUSBDevice::ReadDataStrip(ScanRecords& records, int recordLength, std::uint32_t timeoutMs)
{
    VANDREL_TRACED_BEGIN
    const std::uint32_t chunk = CheckRecordLength(recordLength);
    const auto firstBytes = static_cast<std::uint32_t>(recordLength) * 2;
    ScopedLock held(deviceMutex);
    StripTransfers transfers(in.GetHandle(), chunk);
    if (!transfers.IssueNext(firstBytes))
        VANDREL_THROW(IOException, "Read data failed (OverlappedRead)");
    for (bool firstWait = true, firstDone = true;; firstWait = false)
    {
        // The spare is started before the done buffer is cut, so two reads stay pending while
        // records are copied. At the break both are still pending, and the destructor cancels
        // them.
        if (!transfers.IssueSpare(chunk))
            VANDREL_THROW(IOException, "Read data failed (OverlappedRead)");
        if (transfers.DoneWaiting())
        {
            // Only the first completed read is measured against firstBytes. For answers of 200,
            // then 1000, then 300 bytes, the 300 differs from 1000, so those three records are the
            // last.
            const DWORD full = firstDone ? firstBytes : chunk;
            const bool ends = transfers.DoneBytes() != full;
            transfers.CutDone(records, recordLength);
            firstDone = false;
            if (ends)
                break;
        }
        DWORD transferred = 0;
        const bool completed = transfers.WaitNext(WithStripMargin(timeoutMs), transferred);
        // The beep follows the first wait whether or not its read completed.
        if (firstWait && ScanStartBeep)
            Beep(2140, 75);
        if (!completed)
            VANDREL_THROW(IOException, "Read data failed (OverlappedRead)");
        // A full chunk or any whole number of records passes. An answer of 0 bytes also passes and
        // ends the strip on the next turn.
        if (transferred != chunk && transferred % static_cast<DWORD>(recordLength) != 0)
            VANDREL_THROW(IOException, "Read data failed (wrong data size)");
        transfers.Rotate(transferred);
    }
    VANDREL_TRACED_END
}

void TarnelUSBDevice::ReadDataCountedStrip(ScanRecords& records, int recordLength, std::uint32_t timeoutMs,
                                           int totalBytes)
{
    VANDREL_TRACED_BEGIN
    const std::uint32_t chunk = CheckRecordLength(recordLength);
    if (totalBytes < 0)
        VANDREL_THROW(Vandrel::Utilities::Exceptions::LengthException, "negative scan length");
    ScopedLock held(deviceMutex);
    StripTransfers transfers(in.GetHandle(), chunk);
    auto remaining = static_cast<std::uint32_t>(totalBytes);
    // Each read asks for at most one chunk. With recordLength 100 and totalBytes 2500, the reads
    // ask for 1000, 1000 and 500 bytes and give 10, 10 and 5 records.
    std::uint32_t asked1 = std::min(remaining, chunk);
    remaining -= asked1;
    if (asked1 > 0 && !transfers.IssueNext(asked1))
        VANDREL_THROW(IOException, Counted("OverlappedRead", 0, asked1, remaining));
    for (;;)
    {
        // asked1 belongs to the pending next read and asked2 to the spare; a value of 0 means that
        // read was never issued.
        std::uint32_t asked2 = std::min(remaining, chunk);
        remaining -= asked2;
        if (asked2 > 0 && !transfers.IssueSpare(asked2))
            VANDREL_THROW(IOException, Counted("OverlappedRead", 0, asked2, remaining));
        if (transfers.DoneWaiting())
            transfers.CutDone(records, recordLength);
        // When both are zero, no read is pending and the final buffer has just been cut. A
        // totalBytes of 0 ends on the first turn with no records.
        if (asked2 == 0 && asked1 == 0)
            break;
        DWORD transferred = 0;
        if (!transfers.WaitNext(WithStripMargin(timeoutMs), transferred))
            VANDREL_THROW(IOException, Counted("OverlappedRead", transferred, asked1, remaining));
        // Every read must return exactly what it asked for; a short answer raises an error rather
        // than ending the strip.
        if (transferred != asked1)
            VANDREL_THROW(IOException, Counted("wrong data size", transferred, asked1, remaining));
        transfers.Rotate(transferred);
        std::swap(asked1, asked2);
    }
    VANDREL_TRACED_END
}

std::uint32_t TarnelUSBDevice::CheckRecordLength(int recordLength)
{
    VANDREL_TRACED_BEGIN
    const std::int64_t chunk = std::int64_t{recordLength} * RecordsPerChunk;
    if (recordLength < 1 || chunk > MaxChunkBytes)
        VANDREL_THROW(IOException, "Max packages size is 65535");
    return static_cast<std::uint32_t>(chunk);
    VANDREL_TRACED_END
}

std::string TarnelUSBDevice::GetAddress() const
{
    return path;
}

std::string TarnelUSBDevice::StripStrangeChars(const std::string& text)
{
    VANDREL_TRACED_BEGIN
    std::string kept;
    // Only ASCII letters and digits are kept, so "ab-1\C" becomes "ab1C".
    for (const char character : text)
        if ((character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z') ||
            (character >= '0' && character <= '9'))
            kept += character;
    return kept;
    VANDREL_TRACED_END
}

} // namespace Vandrel::DeviceDriver::k7::LowLevel
