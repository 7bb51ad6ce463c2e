#pragma once
// The C run-time's time functions: the system's own, and the Windows run-time's reentrant local time.

#include_next <time.h>

#ifdef __cplusplus
extern "C"
{
#endif

    // *sourceTime as local time into *tmDest: 0, or EINVAL when tmDest is null (nothing written), or
    // when sourceTime is null or names a time before 1970 (every field of *tmDest is then -1).
    int localtime_s(struct tm* tmDest, const time_t* sourceTime);

#ifdef __cplusplus
}
#endif
