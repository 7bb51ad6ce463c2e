#pragma once
// Kernel services: last error (more families join as the system needs them).

#include "windef.h"

extern "C" {

DWORD WINAPI GetLastError();
VOID WINAPI SetLastError(DWORD errorCode);

// The Windows folder: C:\WINDOWS, on the sandbox drive.
UINT WINAPI GetWindowsDirectoryA(LPSTR buffer, UINT size);

}
