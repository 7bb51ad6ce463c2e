/*
 * Keeps a separate last-error value for each thread, starting at ERROR_SUCCESS.
 */
#include <windows.h>

namespace
{
thread_local DWORD lastError = ERROR_SUCCESS;
}

extern "C" DWORD WINAPI GetLastError()
{
    return lastError;
}

extern "C" VOID WINAPI SetLastError(DWORD errorCode)
{
    lastError = errorCode;
}
