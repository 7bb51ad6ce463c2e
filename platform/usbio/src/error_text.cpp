// The kit's texts for its statuses.

#include "usbio/UsbIo.h"

#include <cstdio>

namespace
{

// Pairs one kit status with its fixed text; the texts are string literals, so the returned
// pointers stay valid for the whole run.
struct StatusText
{
    DWORD status;
    const char* text;
};

// MessageOf searches this table in order, so if a status were listed twice only its first text
// would show.
constexpr StatusText statusTexts[] = {
    {USBIO_ERR_SUCCESS, "The operation has been successfully completed."},
    {USBIO_ERR_STALL_PID, "The endpoint returned a STALL handshake."},
    {USBIO_ERR_DEVICE_NOT_RESPONDING, "The device is not responding."},
    {USBIO_ERR_CANCELED, "The request has been cancelled."},
    {USBIO_ERR_TIMEOUT, "The request has been timed out."},
    {USBIO_ERR_DEVICE_GONE, "The device has been removed."},
    {USBIO_ERR_INVALID_PARAMETER, "An invalid parameter has been specified."},
    {USBIO_ERR_NOT_CONFIGURED, "The device is not configured."},
    {USBIO_ERR_NO_SUCH_ENDPOINT, "The endpoint does not exist in the current configuration."},
    {USBIO_ERR_DEVICE_NOT_OPEN, "The device or pipe object is not open or not bound."},
    {USBIO_ERR_ALREADY_BOUND, "The pipe object is already bound to an endpoint."},
    {USBIO_ERR_NO_SUCH_DEVICE_INSTANCE, "There is no device with this number in the device list."},
    {USBIO_ERR_DEVICE_BUSY, "The device is used by another driver or application."},
    {USBIO_ERR_OPEN_FAILED, "The device could not be opened."},
};

const char* MessageOf(DWORD status)
{
    for (const StatusText& entry : statusTexts)
        if (entry.status == status)
            return entry.text;
    // Any status not in the table, such as a Windows error code passed through, gets this generic
    // text.
    return "Windows system error code.";
}

} // namespace

char* CUsbIo::ErrorText(char* buffer, DWORD bufferSize, DWORD status)
{
    // A null buffer or zero size writes nothing. snprintf cuts the text to bufferSize - 1
    // characters and always ends it with a null. The caller's pointer comes back either way.
    if (buffer != nullptr && bufferSize > 0)
        std::snprintf(buffer, bufferSize, "Error code 0x%08X: %s", static_cast<unsigned>(status),
                      MessageOf(status));
    return buffer;
}
