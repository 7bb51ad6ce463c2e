#pragma once
// A test's helper process, started with CreateProcess: its standard input and output are pipes to the
// test, and a counter both see is a file mapping named after the helper's process id. The program is found
// beside the test's own.

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <string>
#include <vector>

namespace vistra::testing
{

inline std::string helperCounterName(DWORD processId)
{
    return "VistraHelperCounter_" + std::to_string(processId);
}

class HelperProcess
{
public:
    HelperProcess(const std::string& program, const std::vector<std::string>& arguments)
    {
        SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        HANDLE childInput = nullptr;
        HANDLE toChild = nullptr;
        HANDLE fromChild = nullptr;
        HANDLE childOutput = nullptr;
        EXPECT_TRUE(CreatePipe(&childInput, &toChild, &inheritable, 0));
        EXPECT_TRUE(CreatePipe(&fromChild, &childOutput, &inheritable, 0));
        SetHandleInformation(toChild, HANDLE_FLAG_INHERIT, 0);
        SetHandleInformation(fromChild, HANDLE_FLAG_INHERIT, 0);
        STARTUPINFOA startup{};
        startup.cb = sizeof(startup);
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = childInput;
        startup.hStdOutput = childOutput;
        startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
        std::string commandLine = program;
        for (const auto& argument : arguments)
            commandLine += " " + argument;
        PROCESS_INFORMATION started{};
        EXPECT_TRUE(CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED,
                                   nullptr, nullptr, &startup, &started))
            << commandLine << ": error " << GetLastError();
        process = started.hProcess;
        counterMapping =
            CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(std::atomic<long>),
                               helperCounterName(started.dwProcessId).c_str());
        EXPECT_NE(counterMapping, nullptr);
        sharedCounter = static_cast<std::atomic<long>*>(
            MapViewOfFile(counterMapping, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(std::atomic<long>)));
        ResumeThread(started.hThread);
        CloseHandle(started.hThread);
        CloseHandle(childInput);
        CloseHandle(childOutput);
        toHelper = _fdopen(_open_osfhandle(reinterpret_cast<intptr_t>(toChild), _O_WRONLY | _O_TEXT), "w");
        fromHelper =
            _fdopen(_open_osfhandle(reinterpret_cast<intptr_t>(fromChild), _O_RDONLY | _O_TEXT), "r");
    }

    HelperProcess(const HelperProcess&) = delete;
    HelperProcess& operator=(const HelperProcess&) = delete;
    ~HelperProcess()
    {
        fclose(toHelper);
        fclose(fromHelper);
        UnmapViewOfFile(sharedCounter);
        CloseHandle(counterMapping);
        wait();
        CloseHandle(process);
    }

    FILE* input() const { return toHelper; }
    FILE* output() const { return fromHelper; }
    const std::atomic<long>& counter() const { return *sharedCounter; }

    // Waits for its end.
    void wait() { WaitForSingleObject(process, INFINITE); }

    // Ends it at once and waits until it has ended; its process object stays until the end of this one.
    void kill()
    {
        TerminateProcess(process, 9);
        wait();
    }

private:
    HANDLE process = nullptr;
    HANDLE counterMapping = nullptr;
    std::atomic<long>* sharedCounter = nullptr;
    FILE* toHelper = nullptr;
    FILE* fromHelper = nullptr;
};

// The helper's side.
namespace helper
{

// Whether a line (or the end) waits on the standard input.
inline bool lineWaiting()
{
    DWORD available = 0;
    return !PeekNamedPipe(GetStdHandle(STD_INPUT_HANDLE), nullptr, 0, nullptr, &available, nullptr) ||
           available > 0;
}

// The counter its test shares with it; null when there is none.
inline std::atomic<long>* sharedCounter()
{
    const HANDLE mapping =
        OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, helperCounterName(GetCurrentProcessId()).c_str());
    if (mapping == nullptr)
        return nullptr;
    return static_cast<std::atomic<long>*>(
        MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(std::atomic<long>)));
}

} // namespace helper

} // namespace vistra::testing
