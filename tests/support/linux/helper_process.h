#pragma once
// A test's helper process, started with the POSIX calls: its standard input and output are pipes to the
// test, and a counter in memory both see is its descriptor 3.

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace vistra::testing
{

class HelperProcess
{
public:
    HelperProcess(const std::string& program, std::vector<std::string> arguments)
    {
        int toChild[2];
        int fromChild[2];
        EXPECT_EQ(pipe(toChild), 0);
        EXPECT_EQ(pipe(fromChild), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
        posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
        const int counterMemory = memfd_create("helper-counter", MFD_CLOEXEC);
        EXPECT_EQ(ftruncate(counterMemory, sizeof(std::atomic<long>)), 0);
        sharedCounter = static_cast<std::atomic<long>*>(
            mmap(nullptr, sizeof(std::atomic<long>), PROT_READ | PROT_WRITE, MAP_SHARED, counterMemory, 0));
        posix_spawn_file_actions_adddup2(&actions, counterMemory, 3);
        posix_spawn_file_actions_addclose(&actions, toChild[1]);
        posix_spawn_file_actions_addclose(&actions, fromChild[0]);
        std::string programArgument = program;
        std::vector<char*> argv{programArgument.data()};
        for (auto& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        EXPECT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        close(counterMemory);
        close(toChild[0]);
        close(fromChild[1]);
        toHelper = fdopen(toChild[1], "w");
        fromHelper = fdopen(fromChild[0], "r");
    }

    HelperProcess(const HelperProcess&) = delete;
    HelperProcess& operator=(const HelperProcess&) = delete;
    ~HelperProcess()
    {
        fclose(toHelper);
        fclose(fromHelper);
        munmap(sharedCounter, sizeof(std::atomic<long>));
        if (pid > 0)
            waitpid(pid, nullptr, 0);
    }

    FILE* input() const { return toHelper; }
    FILE* output() const { return fromHelper; }
    const std::atomic<long>& counter() const { return *sharedCounter; }

    // Waits for its end.
    void wait()
    {
        waitpid(pid, nullptr, 0);
        pid = -1;
    }

    // Kills it and waits until it has ended, leaving it unreaped (as a process whose parent has not yet
    // looked) until the end of this object.
    void kill()
    {
        ::kill(pid, SIGKILL);
        siginfo_t info{};
        waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT);
    }

private:
    pid_t pid = -1;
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
    pollfd input{STDIN_FILENO, POLLIN, 0};
    return ::poll(&input, 1, 0) == 1;
}

// The counter its test shares with it; null when there is none.
inline std::atomic<long>* sharedCounter()
{
    void* memory = ::mmap(nullptr, sizeof(std::atomic<long>), PROT_READ | PROT_WRITE, MAP_SHARED, 3, 0);
    return memory == MAP_FAILED ? nullptr : static_cast<std::atomic<long>*>(memory);
}

} // namespace helper

} // namespace vistra::testing
