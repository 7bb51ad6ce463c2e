/*
 * Declares the SetupAPI subset for listing device interfaces of one class. SetupDiGetClassDevsA
 * makes a list handle, and SetupDiEnumDeviceInterfaces walks it by memberIndex from 0 until it
 * returns FALSE. SetupDiGetDeviceInterfaceDetailA gives each entry's device path, and
 * SetupDiDestroyDeviceInfoList frees the list.
 */
#pragma once
// SetupAPI: lists of the present devices' interfaces of one interface class.

#include "guiddef.h"
#include "windows.h"

// An opaque list handle that callers only pass back to these calls.
typedef PVOID HDEVINFO;

#define DIGCF_DEFAULT 0x00000001
#define DIGCF_PRESENT 0x00000002
#define DIGCF_ALLCLASSES 0x00000004
#define DIGCF_PROFILE 0x00000008
#define DIGCF_DEVICEINTERFACE 0x00000010

#define SPINT_ACTIVE 0x00000001
#define SPINT_DEFAULT 0x00000002
#define SPINT_REMOVED 0x00000004

// cbSize must hold the record's size before a call fills it.
typedef struct _SP_DEVINFO_DATA
{
    DWORD cbSize;
    GUID ClassGuid;
    DWORD DevInst;
    ULONG_PTR Reserved;
} SP_DEVINFO_DATA, *PSP_DEVINFO_DATA;

typedef struct _SP_DEVICE_INTERFACE_DATA
{
    DWORD cbSize;
    GUID InterfaceClassGuid;
    DWORD Flags;
    ULONG_PTR Reserved;
} SP_DEVICE_INTERFACE_DATA, *PSP_DEVICE_INTERFACE_DATA;

typedef struct _SP_DEVICE_INTERFACE_DETAIL_DATA_A
{
    DWORD cbSize;
    // Declared with one character but holds the whole path, so the record is allocated at the size
    // the detail call reports in requiredSize.
    CHAR DevicePath[1];
} SP_DEVICE_INTERFACE_DETAIL_DATA_A, *PSP_DEVICE_INTERFACE_DETAIL_DATA_A;

extern "C"
{

    HDEVINFO WINAPI SetupDiGetClassDevsA(const GUID* classGuid, PCSTR enumerator, HWND parent, DWORD flags);
    BOOL WINAPI SetupDiEnumDeviceInterfaces(HDEVINFO deviceInfoSet, PSP_DEVINFO_DATA deviceInfoData,
                                            const GUID* interfaceClassGuid, DWORD memberIndex,
                                            PSP_DEVICE_INTERFACE_DATA deviceInterfaceData);
    BOOL WINAPI SetupDiGetDeviceInterfaceDetailA(HDEVINFO deviceInfoSet,
                                                 PSP_DEVICE_INTERFACE_DATA deviceInterfaceData,
                                                 PSP_DEVICE_INTERFACE_DETAIL_DATA_A deviceInterfaceDetailData,
                                                 DWORD deviceInterfaceDetailDataSize, PDWORD requiredSize,
                                                 PSP_DEVINFO_DATA deviceInfoData);
    BOOL WINAPI SetupDiDestroyDeviceInfoList(HDEVINFO deviceInfoSet);
}
