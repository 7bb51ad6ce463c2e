/*
 * Declares the registry calls used on HKEY_LOCAL_MACHINE, with key handles, access masks, value
 * type codes and a shared FILETIME type. FILETIME is guarded, so another header may define it
 * under the same guard without a clash. The compound access masks are built from the single key
 * rights and the standard rights, and SYNCHRONIZE is always cleared from them.
 */
#pragma once
// The registry: HKEY_LOCAL_MACHINE, its keys, values and key security.

#include "securitybaseapi.h"
#include "windef.h"

#ifndef _FILETIME_
#define _FILETIME_
// A 64-bit time count split into two 32-bit halves, low half first.
typedef struct _FILETIME
{
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
} FILETIME, *PFILETIME, *LPFILETIME;
#endif

struct HKEY__;
// A pointer to a struct that is never defined, so a key is a type of its own that cannot be mixed
// up with HANDLE or dereferenced.
typedef HKEY__* HKEY;
typedef HKEY* PHKEY;
typedef ACCESS_MASK REGSAM;
typedef LONG LSTATUS;

// The constant goes through LONG before widening, so on a 64-bit build it sign-extends to
// 0xFFFFFFFF80000002 rather than zero-extending.
#define HKEY_LOCAL_MACHINE ((HKEY)(ULONG_PTR)((LONG)0x80000002))

// Key access rights.
#define KEY_QUERY_VALUE 0x0001
#define KEY_SET_VALUE 0x0002
#define KEY_CREATE_SUB_KEY 0x0004
#define KEY_ENUMERATE_SUB_KEYS 0x0008
#define KEY_NOTIFY 0x0010
#define KEY_CREATE_LINK 0x0020
// These two rights choose the 64-bit or 32-bit view of the registry in RegOpenKeyExA's desired
// access.
#define KEY_WOW64_64KEY 0x0100
#define KEY_WOW64_32KEY 0x0200
#define KEY_READ                                                                                             \
    ((STANDARD_RIGHTS_READ | KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS | KEY_NOTIFY) & (~SYNCHRONIZE))
#define KEY_WRITE ((STANDARD_RIGHTS_WRITE | KEY_SET_VALUE | KEY_CREATE_SUB_KEY) & (~SYNCHRONIZE))
// Equal to KEY_READ, because clearing SYNCHRONIZE a second time changes nothing.
#define KEY_EXECUTE ((KEY_READ) & (~SYNCHRONIZE))
#define KEY_ALL_ACCESS                                                                                       \
    ((STANDARD_RIGHTS_ALL | KEY_QUERY_VALUE | KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_ENUMERATE_SUB_KEYS |  \
      KEY_NOTIFY | KEY_CREATE_LINK) &                                                                        \
     (~SYNCHRONIZE))

// Value types.
#define REG_NONE 0
#define REG_SZ 1
#define REG_EXPAND_SZ 2
#define REG_BINARY 3
#define REG_DWORD 4
#define REG_MULTI_SZ 7
#define REG_QWORD 11

extern "C"
{

    LSTATUS WINAPI RegOpenKeyA(HKEY key, LPCSTR subKey, PHKEY result);
    LSTATUS WINAPI RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM desired, PHKEY result);
    LSTATUS WINAPI RegCloseKey(HKEY key);
    LSTATUS WINAPI RegFlushKey(HKEY key);
    LSTATUS WINAPI RegQueryInfoKeyA(HKEY key, LPSTR className, LPDWORD classLength, LPDWORD reserved,
                                    LPDWORD subKeys, LPDWORD maxSubKeyLength, LPDWORD maxClassLength,
                                    LPDWORD values, LPDWORD maxValueNameLength, LPDWORD maxValueLength,
                                    LPDWORD securityDescriptorLength, PFILETIME lastWriteTime);
    LSTATUS WINAPI RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD nameLength, LPDWORD reserved,
                                 LPSTR className, LPDWORD classLength, PFILETIME lastWriteTime);
    LSTATUS WINAPI RegEnumValueA(HKEY key, DWORD index, LPSTR valueName, LPDWORD valueNameLength,
                                 LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD dataLength);
    LSTATUS WINAPI RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                                    LPDWORD dataLength);
    LSTATUS WINAPI RegDeleteValueA(HKEY key, LPCSTR valueName);
    LSTATUS WINAPI RegDeleteKeyA(HKEY key, LPCSTR subKey);
    LSTATUS WINAPI RegGetKeySecurity(HKEY key, SECURITY_INFORMATION information,
                                     PSECURITY_DESCRIPTOR descriptor, LPDWORD descriptorLength);
    LSTATUS WINAPI RegSetKeySecurity(HKEY key, SECURITY_INFORMATION information,
                                     PSECURITY_DESCRIPTOR descriptor);
}
