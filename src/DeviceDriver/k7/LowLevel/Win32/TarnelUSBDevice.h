#pragma once

// One instrument opened through the maker's driver: its control, bulk-in and bulk-out connections, its
// listener thread, and the system-wide mutex named after its path that serialises all traffic to it.

#include "DeviceDriver/Generic/EventListener.h"
#include "DeviceDriver/k7/LowLevel/Win32/InterruptListener.h"
#include "DeviceDriver/k7/LowLevel/Win32/USBConnection.h"
#include "Utilities/Multithreading/Mutex.h"

#include <cstdint>
#include <list>
#include <string>
#include <vector>

namespace Vandrel::DeviceDriver::k7::LowLevel
{

// Scan records, oldest first, each exactly one record long.
using ScanRecords = std::list<std::vector<std::uint8_t>>;

class TarnelUSBDevice : public Generic::EventListener
{
public:
    // Opens the three connections and starts the listener with this device as its owner.
    TarnelUSBDevice(Generic::EventListener* owner, const std::string& path);
    ~TarnelUSBDevice() override;

    TarnelUSBDevice(const TarnelUSBDevice&) = delete;
    TarnelUSBDevice& operator=(const TarnelUSBDevice&) = delete;

    // Called on the listener thread: passes the message on; a lost device closes the connections.
    void MessageFromDevice(int code, int param) override;
    // Detaches the owner; the argument is not looked at.
    void RemoveListener(Generic::EventListener* listener);

    // The device mutex; a command holds it from its request to the end of its bulk transfers.
    Vandrel::Utilities::Multithreading::Mutex& GetMutex();

    void PerformDeviceIOControl(VendorRequestBlock& block, std::uint8_t* dataStage, std::uint32_t dataLength);
    void ReadData(std::uint8_t* buffer, std::uint32_t count, std::uint32_t timeoutMs);
    void WriteData(const std::uint8_t* buffer, std::uint32_t count, std::uint32_t timeoutMs);

    // A strip of records of recordLength (1 to 6553) bytes that ends with the first short answer.
    void ReadDataStrip(ScanRecords& records, int recordLength, std::uint32_t timeoutMs);
    // A strip of totalBytes bytes.
    void ReadDataCountedStrip(ScanRecords& records, int recordLength, std::uint32_t timeoutMs,
                              int totalBytes);

    std::string GetAddress() const;

    // The bytes of one full strip answer (ten records) for a record length of 1 to 6553; any other length
    // is an IOException.
    static std::uint32_t CheckRecordLength(int recordLength);

    static std::string StripStrangeChars(const std::string& text);

    // Discovery: the driver's device paths in interface order, at most 127; the path of interface index,
    // or "" when there is none.
    static std::vector<std::string> GetAllDevices();
    static std::string ScanDevice(std::uint16_t index);

private:
    void SetupInterruptListener();
    void Shutdown();
    void HandleUntouchedButton();

    Vandrel::Utilities::Multithreading::Mutex deviceMutex;
    std::string path;
    Generic::EventListener* owner;
    USBConnection control;
    USBConnection in;
    USBConnection out;
    InterruptListener listener;
};

} // namespace Vandrel::DeviceDriver::k7::LowLevel
