#pragma once
// The record of an overlapped (asynchronous) operation.

#include "windef.h"

typedef struct _OVERLAPPED
{
    ULONG_PTR Internal;     // the operation's status: STATUS_PENDING while it is under way
    ULONG_PTR InternalHigh; // the bytes it moved
    DWORD Offset;
    DWORD OffsetHigh;
    HANDLE hEvent; // reset when the operation starts, signalled when it completes
} OVERLAPPED, *LPOVERLAPPED;
