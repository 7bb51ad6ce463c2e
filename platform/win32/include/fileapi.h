/*
 * Declares the Win32-style file calls for drive C:, wildcard searches, and CreateFileA, ReadFile
 * and WriteFile for the driver's devices. A search starts with FindFirstFileA, goes on with
 * FindNextFileA until it returns FALSE, and ends with FindClose on the same handle; each call
 * fills one WIN32_FIND_DATAA.
 */
#pragma once
// Files and folders of drive C:, and wildcard searches.

#include "windef.h"
#include "winreg.h"

#define FILE_ATTRIBUTE_READONLY 0x00000001
#define FILE_ATTRIBUTE_HIDDEN 0x00000002
#define FILE_ATTRIBUTE_SYSTEM 0x00000004
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020
#define FILE_ATTRIBUTE_NORMAL 0x00000080
// All bits are set, so this value cannot be mistaken for a real combination of the flags above.
#define INVALID_FILE_ATTRIBUTES ((DWORD)-1)

typedef struct _WIN32_FIND_DATAA
{
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    // The size is split into two 32-bit halves, size = nFileSizeHigh * 2^32 + nFileSizeLow: a 5
    // GiB file has high 1 and low 0x40000000.
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    CHAR cFileName[MAX_PATH];
    CHAR cAlternateFileName[14];
} WIN32_FIND_DATAA, *PWIN32_FIND_DATAA, *LPWIN32_FIND_DATAA;

extern "C"
{

    DWORD WINAPI GetFileAttributesA(LPCSTR fileName);
    BOOL WINAPI SetFileAttributesA(LPCSTR fileName, DWORD attributes);
    BOOL WINAPI DeleteFileA(LPCSTR fileName);
    BOOL WINAPI RemoveDirectoryA(LPCSTR pathName);
    HANDLE WINAPI FindFirstFileA(LPCSTR fileName, LPWIN32_FIND_DATAA findData);
    BOOL WINAPI FindNextFileA(HANDLE findFile, LPWIN32_FIND_DATAA findData);
    BOOL WINAPI FindClose(HANDLE findFile);
}

// ---- Devices: the maker's USB driver -------------------------------------------------------------------
// CreateFileA opens the driver's devices and their pipes (not files of drive C:); ReadFile and WriteFile
// run on them overlapped (see ioapiset.h).

#include "minwinbase.h"
#include "winbase.h"

#define FILE_SHARE_READ 0x00000001
#define FILE_SHARE_WRITE 0x00000002
#define OPEN_EXISTING 3
// CreateFileA needs this flag for ReadFile and WriteFile to run overlapped.
#define FILE_FLAG_OVERLAPPED 0x40000000

extern "C"
{

    HANDLE WINAPI CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                              LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                              DWORD dwFlagsAndAttributes, HANDLE hTemplateFile);
    BOOL WINAPI ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead,
                         LPDWORD lpNumberOfBytesRead, LPOVERLAPPED lpOverlapped);
    BOOL WINAPI WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite,
                          LPDWORD lpNumberOfBytesWritten, LPOVERLAPPED lpOverlapped);
}
