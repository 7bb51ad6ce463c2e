#pragma once
// The C runtime's shared opening of a stream, on a Windows path.

#include <cstdio>

#define _SH_DENYRW 0x10
#define _SH_DENYWR 0x20
#define _SH_DENYRD 0x30
#define _SH_DENYNO 0x40

extern "C"
{

    // Opens the file that a Windows path names, as fopen does; the sharing flag is accepted and not enforced.
    FILE* _fsopen(const char* fileName, const char* mode, int shareFlag);
}
