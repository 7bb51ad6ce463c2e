/*
 * Declares the 16-byte GUID record and equality on it.
 */
#pragma once
// Globally unique identifiers.

#include "windef.h"

typedef struct _GUID
{
    ULONG Data1;
    USHORT Data2;
    USHORT Data3;
    UCHAR Data4[8];
} GUID, *LPGUID;
typedef const GUID* LPCGUID;
typedef const GUID& REFGUID;

// Compares the GUIDs field by field; operator== forwards here, so GUIDs can be compared with ==.
inline bool IsEqualGUID(REFGUID first, REFGUID second)
{
    if (first.Data1 != second.Data1 || first.Data2 != second.Data2 || first.Data3 != second.Data3)
        return false;
    for (int index = 0; index < 8; ++index)
        if (first.Data4[index] != second.Data4[index])
            return false;
    return true;
}

inline bool operator==(REFGUID first, REFGUID second)
{
    return IsEqualGUID(first, second);
}
