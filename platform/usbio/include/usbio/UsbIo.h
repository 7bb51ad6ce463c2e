#pragma once
// The USBIO class library: a device object (CUsbIo) for a USBIO device's configuration and control
// requests, pipe objects (CUsbIoPipe) bound to one endpoint each for bulk and interrupt transfers, and
// transfer buffers (CUsbIoBuf) for asynchronous transfers. Operations report a status: 0 is success,
// anything else a failure whose text ErrorText gives.

// SetupAPI's header needs the base types of <windows.h> first.
#include <windows.h>

#include <guiddef.h>
#include <setupapi.h>

// ---- Statuses ------------------------------------------------------------------------------------------

constexpr DWORD USBIO_ERR_SUCCESS = 0x00000000;
constexpr DWORD USBIO_ERR_STALL_PID = 0xE0000004; // the endpoint answered with a STALL handshake
constexpr DWORD USBIO_ERR_DEVICE_NOT_RESPONDING = 0xE0000005;
constexpr DWORD USBIO_ERR_CANCELED = 0xE0001008;    // the transfer was cancelled or aborted
constexpr DWORD USBIO_ERR_TIMEOUT = 0xE000100C;     // the request has been timed out
constexpr DWORD USBIO_ERR_DEVICE_GONE = 0xE000100F; // the device has been removed
constexpr DWORD USBIO_ERR_INVALID_PARAMETER = 0xE0001020;
constexpr DWORD USBIO_ERR_NOT_CONFIGURED = 0xE0001021;
constexpr DWORD USBIO_ERR_NO_SUCH_ENDPOINT = 0xE0001022; // not an endpoint of the configuration
constexpr DWORD USBIO_ERR_DEVICE_NOT_OPEN = 0xE0001023;  // the object is not open (or the pipe not bound)
constexpr DWORD USBIO_ERR_ALREADY_BOUND = 0xE0001024;
constexpr DWORD USBIO_ERR_NO_SUCH_DEVICE_INSTANCE = 0xE0001025; // no device with that number in the list
constexpr DWORD USBIO_ERR_DEVICE_BUSY = 0xE0001026;             // another driver or program holds the device
constexpr DWORD USBIO_ERR_OPEN_FAILED = 0xE0001027;             // the device refuses to be opened

// ---- Records -------------------------------------------------------------------------------------------

constexpr int USBIO_MAX_INTERFACES = 32;

struct USBIO_INTERFACE_SETTING
{
    USHORT InterfaceIndex;
    USHORT AlternateSettingIndex;
    ULONG MaximumTransferSize; // 0: the kit's default
};

struct USBIO_SET_CONFIGURATION
{
    USHORT ConfigurationIndex;
    USHORT NbOfInterfaces;
    USBIO_INTERFACE_SETTING InterfaceList[USBIO_MAX_INTERFACES];
};

// The device object's parameters. RequestTimeout bounds control requests in ms; 0 leaves them to the
// kit's own limit (USBIO_DEFAULT_REQUEST_TIMEOUT).
struct USBIO_DEVICE_PARAMETERS
{
    ULONG Options;
    ULONG RequestTimeout;
};
constexpr ULONG USBIO_DEFAULT_REQUEST_TIMEOUT = 5000;

enum USBIO_REQUEST_RECIPIENT
{
    RecipientDevice = 0,
    RecipientInterface = 1,
    RecipientEndpoint = 2,
    RecipientOther = 3
};

enum USBIO_REQUEST_TYPE
{
    RequestTypeClass = 1,
    RequestTypeVendor = 2
};

// A class or vendor control request; the direction comes from the call (out or in), the data stage
// from the call's buffer and byte count.
struct USBIO_CLASS_OR_VENDOR_REQUEST
{
    ULONG Flags;
    USBIO_REQUEST_TYPE Type;
    USBIO_REQUEST_RECIPIENT Recipient;
    UCHAR RequestTypeReservedBits;
    UCHAR Request;
    USHORT Value;
    USHORT Index;
};

// ---- Objects -------------------------------------------------------------------------------------------

// One transfer of an asynchronous pipe read or write: the data buffer (the caller's, or one of its own
// size), the number of bytes to move, and, once finished, the bytes moved and the status. Event is a
// manual-reset event signalled when the transfer finishes; it is null when it could not be created.
class CUsbIoBuf
{
public:
    // A buffer of its own of size bytes.
    explicit CUsbIoBuf(DWORD size);
    // Over the caller's buffer, which must outlive every transfer of this object.
    CUsbIoBuf(void* buffer, DWORD size);
    ~CUsbIoBuf();
    CUsbIoBuf(const CUsbIoBuf&) = delete;
    CUsbIoBuf& operator=(const CUsbIoBuf&) = delete;

    void* Buffer() const { return buffer; }
    DWORD Size() const { return size; }

    DWORD NumberOfBytesToTransfer = 0;
    DWORD BytesTransferred = 0;
    // 0 or a kit status once finished; the Windows error code when the transfer could not be started.
    DWORD Status = 0;
    bool OperationFinished = true;
    HANDLE Event = nullptr;

private:
    friend class CUsbIoPipe;
    struct Pending; // the transfer under way, until WaitForCompletion has seen it finish

    void* buffer;
    DWORD size;
    bool ownsBuffer;
    Pending* pending = nullptr;
};

// A USBIO device: listing, opening, configuration and control requests. One object opens one device
// at a time; it may be opened again after Close.
class CUsbIo
{
public:
    CUsbIo();
    virtual ~CUsbIo();
    CUsbIo(const CUsbIo&) = delete;
    CUsbIo& operator=(const CUsbIo&) = delete;

    // The devices present now whose driver registers this interface class; null when no list can be
    // made. Destroy every list made.
    static HDEVINFO CreateDeviceList(const GUID* interfaceGuid);
    static void DestroyDeviceList(HDEVINFO deviceList);

    // Opens device number deviceNumber of the list (counted from 0). USBIO_ERR_NO_SUCH_DEVICE_INSTANCE
    // when the list has no such number.
    DWORD Open(int deviceNumber, HDEVINFO deviceList, const GUID* interfaceGuid);
    void Close();
    bool IsOpen() const;
    // The opened device's path; empty when none is open.
    const char* GetDevicePathName() const;

    DWORD UnconfigureDevice();
    DWORD SetConfiguration(const USBIO_SET_CONFIGURATION* configuration);
    DWORD GetDeviceParameters(USBIO_DEVICE_PARAMETERS* parameters);
    DWORD SetDeviceParameters(const USBIO_DEVICE_PARAMETERS* parameters);

    // Control requests with a data stage of byteCount bytes (none when 0); byteCount returns the bytes
    // moved. Each ends after the device parameters' request time-out (or the kit's own limit).
    DWORD ClassOrVendorOutRequest(const void* buffer, DWORD& byteCount,
                                  const USBIO_CLASS_OR_VENDOR_REQUEST* request);
    DWORD ClassOrVendorInRequest(void* buffer, DWORD& byteCount,
                                 const USBIO_CLASS_OR_VENDOR_REQUEST* request);

    // "Error code 0x%08X: %s" with the kit's message for the status, or "Windows system error code." for
    // a status the kit does not know; cut to bufferSize - 1 characters. Returns buffer.
    static char* ErrorText(char* buffer, DWORD bufferSize, DWORD status);

protected:
    struct Connection;
    Connection* connection = nullptr;
};

// A pipe: the device object bound to one endpoint of the configured device.
class CUsbIoPipe : public CUsbIo
{
public:
    CUsbIoPipe();
    ~CUsbIoPipe() override;

    // Opens device deviceNumber of the list when this object has not yet opened it, and binds to the
    // endpoint (0x80 set for an IN endpoint). The device must be configured.
    DWORD Bind(int deviceNumber, UCHAR endpointAddress, HDEVINFO deviceList, const GUID* interfaceGuid);
    DWORD Unbind();

    // Synchronous transfers: byteCount in, the bytes moved out. On a time-out (in ms; INFINITE: none)
    // the transfer is cancelled and awaited, and the status is USBIO_ERR_TIMEOUT.
    DWORD ReadSync(void* buffer, DWORD& byteCount, DWORD timeout = INFINITE);
    DWORD WriteSync(void* buffer, DWORD& byteCount, DWORD timeout = INFINITE);

    // Starts an asynchronous transfer of buf.NumberOfBytesToTransfer bytes. FALSE when it cannot be
    // started (buf.Status then holds the Windows error); the transfer is then not pending.
    BOOL Read(CUsbIoBuf* buf);
    BOOL Write(CUsbIoBuf* buf);
    // Waits for the transfer up to timeout ms (INFINITE: no limit). Returns its status once finished, or
    // USBIO_ERR_TIMEOUT while it is still pending.
    DWORD WaitForCompletion(CUsbIoBuf* buf, DWORD timeout = INFINITE);

    // Cancels the transfers of this pipe that the calling thread started.
    BOOL CancelIo();
    // Cancels every pending transfer of this pipe, whichever thread started it.
    DWORD AbortPipe();

private:
    DWORD TransferSync(bool read, void* buffer, DWORD& byteCount, DWORD timeout);
};
