#pragma once
// The C run-time's time reading with milliseconds, as the Windows run-time names it.

#include <ctime>

extern "C"
{

    struct _timeb
    {
        time_t time;            // seconds since 1970-01-01 00:00 UTC
        unsigned short millitm; // milliseconds, 0 to 999
        short timezone;         // minutes west of UTC
        short dstflag;          // non-zero while daylight saving time is in effect
    };

    void _ftime(struct _timeb* timeptr);
}
