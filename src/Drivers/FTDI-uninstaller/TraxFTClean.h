#pragma once
// The driver cleaner library's functions, for the program that loads it.

#ifdef __cplusplus
extern "C"
{
#else
#include <stdbool.h>
#endif

    // 1 when the old FTDI driver of the scanning table is installed, else 0.
    int TraxFT_IsFTDIDriverInstalled(void);
    // Removes the old driver's registry entries, files and folders; 0 once the cleaning has run.
    int TraxFT_Clean(void);
    // The error and log texts of the last cleaning and of the installation checks since.
    const char* TraxFT_GetErrorText(void);
    const char* TraxFT_GetLogText(void);
    // Whether the scanning table is plugged in.
    bool TraxFT_IsVistraTraxConnected(void);

#ifdef __cplusplus
}
#endif
