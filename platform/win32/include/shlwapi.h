#pragma once
// The shell's lightweight helpers: deleting a registry key with everything below it.

#include "windows.h"

extern "C"
{

    // Deletes the key and all its subkeys, children first; stops at the first key that cannot be deleted
    // and returns that error (the keys deleted before it stay deleted).
    DWORD WINAPI SHDeleteKeyA(HKEY key, LPCSTR subKey);
}
