#pragma once
// Device I/O control and the results of overlapped operations.

#include "minwinbase.h"
#include "windef.h"

extern "C"
{

    // An operation that is accepted returns FALSE with ERROR_IO_PENDING (or TRUE when it completed at once)
    // and completes by signalling its OVERLAPPED's event; one refused at once leaves nothing pending.
    BOOL WINAPI DeviceIoControl(HANDLE hDevice, DWORD dwIoControlCode, LPVOID lpInBuffer, DWORD nInBufferSize,
                                LPVOID lpOutBuffer, DWORD nOutBufferSize, LPDWORD lpBytesReturned,
                                LPOVERLAPPED lpOverlapped);
    // Without bWait, an operation still under way fails with ERROR_IO_INCOMPLETE (996); with it, the call
    // waits until the operation has completed.
    BOOL WINAPI GetOverlappedResult(HANDLE hFile, LPOVERLAPPED lpOverlapped,
                                    LPDWORD lpNumberOfBytesTransferred, BOOL bWait);
    // Cancels the operations that the calling thread started on the handle; they complete with
    // ERROR_OPERATION_ABORTED.
    BOOL WINAPI CancelIo(HANDLE hFile);
}
