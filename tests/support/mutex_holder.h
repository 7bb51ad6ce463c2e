#pragma once
// A helper process (tests/platform/win32/mutex_holder.cpp, named by WIN32_MUTEX_HOLDER) that takes a
// named mutex and holds it until told to end: "release" releases it first, "exit" ends without
// releasing, "loop" releases and takes it again and again until then (rounds() counts them); kill()
// ends it midway.

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <spawn.h>
#include <string>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vistra::testing
{

class MutexHolder
{
public:
    MutexHolder(const std::string& name, const char* ending)
    {
        int toChild[2];
        int fromChild[2];
        EXPECT_EQ(pipe(toChild), 0);
        EXPECT_EQ(pipe(fromChild), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
        posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
        const int roundsMemory = memfd_create("mutex-holder-rounds", MFD_CLOEXEC);
        EXPECT_EQ(ftruncate(roundsMemory, sizeof(std::atomic<long>)), 0);
        loopRounds = static_cast<std::atomic<long>*>(
            mmap(nullptr, sizeof(std::atomic<long>), PROT_READ | PROT_WRITE, MAP_SHARED, roundsMemory, 0));
        posix_spawn_file_actions_adddup2(&actions, roundsMemory, 3);
        posix_spawn_file_actions_addclose(&actions, toChild[1]);
        posix_spawn_file_actions_addclose(&actions, fromChild[0]);
        std::string program = WIN32_MUTEX_HOLDER;
        std::string nameArgument = name;
        std::string endingArgument = ending;
        char* argv[] = {program.data(), nameArgument.data(), endingArgument.data(), nullptr};
        EXPECT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        close(roundsMemory);
        close(toChild[0]);
        close(fromChild[1]);
        input = fdopen(toChild[1], "w");
        output = fdopen(fromChild[0], "r");
    }

    MutexHolder(const MutexHolder&) = delete;
    MutexHolder& operator=(const MutexHolder&) = delete;
    ~MutexHolder()
    {
        fclose(input);
        fclose(output);
        munmap(loopRounds, sizeof(std::atomic<long>));
        if (pid > 0)
            waitpid(pid, nullptr, 0);
    }

    // Waits until the helper has opened the mutex; it waits for the mutex next.
    void waitUntilOpened()
    {
        char line[16] = "";
        EXPECT_NE(fgets(line, sizeof line, output), nullptr);
        EXPECT_STREQ(line, "open\n");
        opened = true;
    }

    // Waits until the helper owns the mutex; returns its wait's result.
    DWORD waitUntilOwned()
    {
        if (!opened)
            waitUntilOpened();
        unsigned long result = WAIT_FAILED;
        EXPECT_EQ(fscanf(output, "wait %lu", &result), 1);
        return static_cast<DWORD>(result);
    }

    // The rounds a "loop" helper has made: each one ends with the helper taking the mutex again.
    long rounds() const { return loopRounds->load(); }

    // Lets it end as it was told, and waits for its end.
    void end()
    {
        fputs("go\n", input);
        fflush(input);
        reap();
    }

    // Kills it and waits until it has ended, leaving it unreaped (as a process whose parent has not yet
    // looked) until the holder's end.
    void kill()
    {
        ::kill(pid, SIGKILL);
        siginfo_t info{};
        waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT);
    }

private:
    void reap()
    {
        waitpid(pid, nullptr, 0);
        pid = -1;
    }

    pid_t pid = -1;
    bool opened = false;
    std::atomic<long>* loopRounds = nullptr;
    FILE* input = nullptr;
    FILE* output = nullptr;
};

} // namespace vistra::testing
