#pragma once
// Kernel services (kernel32): last error, handles, waits, events, mutexes, semaphores, critical
// sections, threads, time, system information, modules, message texts and local memory.

#include <cstdarg>

#include "windef.h"

extern "C"
{

    // ---- Last error ------------------------------------------------------------------------------------

    DWORD WINAPI GetLastError();
    VOID WINAPI SetLastError(DWORD errorCode);

    // ---- Handles and security attributes ---------------------------------------------------------------

    typedef struct _SECURITY_ATTRIBUTES
    {
        DWORD nLength;
        LPVOID lpSecurityDescriptor;
        BOOL bInheritHandle;
    } SECURITY_ATTRIBUTES, *PSECURITY_ATTRIBUTES, *LPSECURITY_ATTRIBUTES;

    BOOL WINAPI CloseHandle(HANDLE hObject);

    // ---- Waits -----------------------------------------------------------------------------------------

#define INFINITE 0xFFFFFFFF
#define STATUS_WAIT_0 ((DWORD)0x00000000L)
#define STATUS_ABANDONED_WAIT_0 ((DWORD)0x00000080L)
#define STATUS_PENDING ((DWORD)0x00000103L)
#define WAIT_OBJECT_0 ((STATUS_WAIT_0) + 0)
#define WAIT_ABANDONED ((STATUS_ABANDONED_WAIT_0) + 0)
#define WAIT_ABANDONED_0 ((STATUS_ABANDONED_WAIT_0) + 0)
#define WAIT_FAILED ((DWORD)0xFFFFFFFF)

    DWORD WINAPI WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds);

    // ---- Events, mutexes, semaphores -------------------------------------------------------------------

    HANDLE WINAPI CreateEventA(LPSECURITY_ATTRIBUTES lpEventAttributes, BOOL bManualReset, BOOL bInitialState,
                               LPCSTR lpName);
    BOOL WINAPI SetEvent(HANDLE hEvent);
    BOOL WINAPI ResetEvent(HANDLE hEvent);

    HANDLE WINAPI CreateMutexA(LPSECURITY_ATTRIBUTES lpMutexAttributes, BOOL bInitialOwner, LPCSTR lpName);
    BOOL WINAPI ReleaseMutex(HANDLE hMutex);

    HANDLE WINAPI CreateSemaphoreA(LPSECURITY_ATTRIBUTES lpSemaphoreAttributes, LONG lInitialCount,
                                   LONG lMaximumCount, LPCSTR lpName);
    BOOL WINAPI ReleaseSemaphore(HANDLE hSemaphore, LONG lReleaseCount, PLONG lpPreviousCount);

    // ---- Critical sections -----------------------------------------------------------------------------

    typedef struct _RTL_CRITICAL_SECTION_DEBUG* PRTL_CRITICAL_SECTION_DEBUG;

    typedef struct _RTL_CRITICAL_SECTION
    {
        PRTL_CRITICAL_SECTION_DEBUG DebugInfo;
        LONG LockCount;      // -1 while free
        LONG RecursionCount; // how often the owner has entered
        HANDLE OwningThread; // the owner's thread id
        HANDLE LockSemaphore;
        ULONG_PTR SpinCount;
    } RTL_CRITICAL_SECTION, *PRTL_CRITICAL_SECTION;

    typedef RTL_CRITICAL_SECTION CRITICAL_SECTION;
    typedef PRTL_CRITICAL_SECTION PCRITICAL_SECTION;
    typedef PRTL_CRITICAL_SECTION LPCRITICAL_SECTION;

    VOID WINAPI InitializeCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
    VOID WINAPI EnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
    VOID WINAPI LeaveCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
    VOID WINAPI DeleteCriticalSection(LPCRITICAL_SECTION lpCriticalSection);

    // ---- Threads and processes -------------------------------------------------------------------------

    typedef DWORD(WINAPI* PTHREAD_START_ROUTINE)(LPVOID lpThreadParameter);
    typedef PTHREAD_START_ROUTINE LPTHREAD_START_ROUTINE;

#define STILL_ACTIVE STATUS_PENDING

#define THREAD_PRIORITY_IDLE (-15)
#define THREAD_PRIORITY_LOWEST (-2)
#define THREAD_PRIORITY_BELOW_NORMAL (-1)
#define THREAD_PRIORITY_NORMAL 0
#define THREAD_PRIORITY_ABOVE_NORMAL 1
#define THREAD_PRIORITY_HIGHEST 2
#define THREAD_PRIORITY_TIME_CRITICAL 15
#define THREAD_PRIORITY_ERROR_RETURN (MAXLONG)

    HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES lpThreadAttributes, SIZE_T dwStackSize,
                               LPTHREAD_START_ROUTINE lpStartAddress, LPVOID lpParameter,
                               DWORD dwCreationFlags, LPDWORD lpThreadId);
    // Windows ends the thread at once. Here the thread ends at its next blocking call of this API (a wait,
    // a sleep), or at once when it is blocked in one: it then never runs its own code again, its handle is
    // signalled and the mutexes it owns are abandoned. A thread that never calls a blocking function runs
    // on until it returns; its handle is signalled only then.
    BOOL WINAPI TerminateThread(HANDLE hThread, DWORD dwExitCode);
    BOOL WINAPI GetExitCodeThread(HANDLE hThread, LPDWORD lpExitCode);
    HANDLE WINAPI GetCurrentThread();
    DWORD WINAPI GetCurrentThreadId();
    // Priorities are recorded and reported back; they do not change how the thread is scheduled.
    BOOL WINAPI SetThreadPriority(HANDLE hThread, int nPriority);
    int WINAPI GetThreadPriority(HANDLE hThread);

    HANDLE WINAPI GetCurrentProcess();
    DWORD WINAPI GetCurrentProcessId();

    // ---- Time ------------------------------------------------------------------------------------------

    VOID WINAPI Sleep(DWORD dwMilliseconds);
    // Recorded, not sounded; the call takes the beep's duration, as on Windows.
    BOOL WINAPI Beep(DWORD dwFreq, DWORD dwDuration);
    DWORD WINAPI GetTickCount();
    BOOL WINAPI QueryPerformanceCounter(LARGE_INTEGER* lpPerformanceCount);
    BOOL WINAPI QueryPerformanceFrequency(LARGE_INTEGER* lpFrequency);

    // ---- System information ----------------------------------------------------------------------------

#define VER_PLATFORM_WIN32s 0
#define VER_PLATFORM_WIN32_WINDOWS 1
#define VER_PLATFORM_WIN32_NT 2

#define VER_NT_WORKSTATION 0x0000001

    typedef struct _OSVERSIONINFOA
    {
        DWORD dwOSVersionInfoSize;
        DWORD dwMajorVersion;
        DWORD dwMinorVersion;
        DWORD dwBuildNumber;
        DWORD dwPlatformId;
        CHAR szCSDVersion[128];
    } OSVERSIONINFOA, *POSVERSIONINFOA, *LPOSVERSIONINFOA;

    typedef struct _OSVERSIONINFOEXA
    {
        DWORD dwOSVersionInfoSize;
        DWORD dwMajorVersion;
        DWORD dwMinorVersion;
        DWORD dwBuildNumber;
        DWORD dwPlatformId;
        CHAR szCSDVersion[128];
        WORD wServicePackMajor;
        WORD wServicePackMinor;
        WORD wSuiteMask;
        BYTE wProductType;
        BYTE wReserved;
    } OSVERSIONINFOEXA, *POSVERSIONINFOEXA, *LPOSVERSIONINFOEXA;

    BOOL WINAPI GetVersionExA(LPOSVERSIONINFOA lpVersionInformation);
    // The Windows folder: C:\WINDOWS, on the sandbox drive.
    UINT WINAPI GetWindowsDirectoryA(LPSTR buffer, UINT size);
    // Exported by kernel32 only when the machine is a 64-bit Windows running this 32-bit program.
    BOOL WINAPI IsWow64Process(HANDLE hProcess, PBOOL Wow64Process);

    // ---- Modules ---------------------------------------------------------------------------------------

    HMODULE WINAPI GetModuleHandleA(LPCSTR lpModuleName);
    HMODULE WINAPI LoadLibraryA(LPCSTR lpLibFileName);
    BOOL WINAPI FreeLibrary(HMODULE hLibModule);
    FARPROC WINAPI GetProcAddress(HMODULE hModule, LPCSTR lpProcName);

    // ---- Message texts ---------------------------------------------------------------------------------

#define FORMAT_MESSAGE_ALLOCATE_BUFFER 0x00000100
#define FORMAT_MESSAGE_IGNORE_INSERTS 0x00000200
#define FORMAT_MESSAGE_FROM_STRING 0x00000400
#define FORMAT_MESSAGE_FROM_HMODULE 0x00000800
#define FORMAT_MESSAGE_FROM_SYSTEM 0x00001000
#define FORMAT_MESSAGE_ARGUMENT_ARRAY 0x00002000
#define FORMAT_MESSAGE_MAX_WIDTH_MASK 0x000000FF

#define LANG_NEUTRAL 0x00
#define LANG_ENGLISH 0x09
#define SUBLANG_NEUTRAL 0x00
#define SUBLANG_DEFAULT 0x01
#define SUBLANG_ENGLISH_US 0x01
#define MAKELANGID(p, s) ((((WORD)(s)) << 10) | (WORD)(p))

    // Texts of the system message table in English, as Windows words them ("...\r\n"). Inserts and other
    // message sources than the system are not offered.
    DWORD WINAPI FormatMessageA(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId, DWORD dwLanguageId,
                                LPSTR lpBuffer, DWORD nSize, va_list* Arguments);

    // ---- Local memory ----------------------------------------------------------------------------------

#define LMEM_FIXED 0x0000
#define LMEM_ZEROINIT 0x0040
#define LPTR (LMEM_FIXED | LMEM_ZEROINIT)

    HLOCAL WINAPI LocalAlloc(UINT uFlags, SIZE_T uBytes);
    HLOCAL WINAPI LocalFree(HLOCAL hMem);
}
