#pragma once
// The driver cleaner library, loaded and called as the program outside the system does: by name, knowing
// only its five functions, on the build's test machine (the simulated one on Linux, Windows' own registry
// and drive on Windows). The Windows folder the logs name is the one the system reports.

#include "cleaner_machines.h"
#include "test_machine.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

namespace cleaner_machines
{

using vistra::testing::LoadedLibrary;
using vistra::testing::TestMachine;

// The Windows folder the system reports, with a trailing backslash.
inline std::string windowsFolder()
{
    char folder[MAX_PATH];
    const UINT length = GetWindowsDirectoryA(folder, sizeof(folder));
    return std::string(folder, length) + "\\";
}

inline void addFiles(TestMachine& machine, const std::vector<DriveFile>& files)
{
    for (const DriveFile& file : files)
        machine.addFile(file.path, file.content, file.readOnly);
}

class TraxFTClean : public ::testing::Test
{
protected:
    void SetUp() override
    {
        library = std::make_unique<LoadedLibrary>(TRAXFTCLEAN_LIBRARY);
        ASSERT_TRUE(library->loaded()) << library->failure();
        isDriverInstalled = function<int()>("TraxFT_IsFTDIDriverInstalled");
        clean = function<int()>("TraxFT_Clean");
        errorText = function<const char*()>("TraxFT_GetErrorText");
        logText = function<const char*()>("TraxFT_GetLogText");
        isTableConnected = function<bool()>("TraxFT_IsVistraTraxConnected");
    }
    void TearDown() override { library.reset(); }

    template <typename Signature> Signature* function(const char* name)
    {
        Signature* const address = library->function<Signature>(name);
        EXPECT_NE(address, nullptr) << name;
        return address;
    }

    std::unique_ptr<LoadedLibrary> library;
    int (*isDriverInstalled)() = nullptr;
    int (*clean)() = nullptr;
    const char* (*errorText)() = nullptr;
    const char* (*logText)() = nullptr;
    bool (*isTableConnected)() = nullptr;
};

} // namespace cleaner_machines
