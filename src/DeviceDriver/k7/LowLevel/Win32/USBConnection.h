#pragma once

// One open handle of the maker's USB driver: the control handle of an instrument or one of its pipes,
// with the overlapped record that all its operations share (so at most one is under way).

#include "DeviceDriver/k7/LowLevel/Win32/VendorRequestBlock.h"

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Vandrel::DeviceDriver::k7::LowLevel
{

class USBConnection
{
public:
    // Opens pipe pipeNumber of the device at path. With event null (or INVALID_HANDLE_VALUE) the connection
    // makes its own completion event; an event given stays the caller's.
    USBConnection(const std::string& path, int pipeNumber, HANDLE event);
    ~USBConnection();

    USBConnection(const USBConnection&) = delete;
    USBConnection& operator=(const USBConnection&) = delete;

    void Close();

    // Moves exactly count bytes, waiting at most timeoutMs + 5000 ms; anything else is an IOException.
    void Read(std::uint8_t* buffer, std::uint32_t count, std::uint32_t timeoutMs);
    void Write(const std::uint8_t* buffer, std::uint32_t count, std::uint32_t timeoutMs);

    // The interrupt read, in two steps so that a caller can start it under its own lock and wait outside.
    // StartRead is false when the read call failed at once (the device is gone); nothing is then pending.
    // FinishRead waits without limit until the read completes or the completion event is signalled by
    // someone else (the read is then cancelled and awaited), and returns the bytes read (0: none).
    bool StartRead(std::vector<std::uint8_t>& bytes);
    int FinishRead();

    // Sends one request with the 10-byte block as input and the data stage as output buffer, waiting at
    // most 2000 ms. With check set, failures throw; without it they are ignored.
    void PerformDeviceIOControl(const VendorRequestBlock& block, DWORD ioControlCode, std::uint8_t* dataStage,
                                std::uint32_t dataLength, bool check);

    HANDLE GetHandle() const;

    // " (Win32 Error (<code>) : <system text>)" for the calling thread's last error.
    static std::string GetErrorText();

private:
    void OpenConnection(HANDLE event);
    HANDLE OpenPipe(const std::string& name);
    void CompleteOverlappedIO(std::uint32_t expectedBytes, std::uint32_t timeoutMs,
                              const std::string& operation);
    // Cancels what this thread started on the handle and waits until it has ended.
    void CancelAndAwait();

    int pipeNumber;
    HANDLE file = nullptr;
    HANDLE ownEvent = nullptr;
    OVERLAPPED overlapped{};
    std::string path;
};

} // namespace Vandrel::DeviceDriver::k7::LowLevel
