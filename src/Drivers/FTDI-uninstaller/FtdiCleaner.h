#pragma once
// The cleaner of the FTDI-based driver: its registry keys and values, its files and folders.

#include "DriverCleaner.h"

class FtdiCleaner : public DriverCleaner
{
public:
    int cleanRegistry(const char* deviceId, const char* serviceName, const char* uninstallPrefix) override;
    int cleanFiles(const char* deviceId, const char* sysName, const char* reserved1, const char* reserved2,
                   const char* infList, const char* reserved3, const char* reserved4,
                   const char* reserved5) override;
};
