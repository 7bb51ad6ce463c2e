#pragma once
// A helper process (tests/platform/win32/mutex_holder.cpp, named by WIN32_MUTEX_HOLDER) that takes a
// named mutex and holds it until told to end: "release" releases it first, "exit" ends without
// releasing; kill() ends it midway.

#include <windows.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <spawn.h>
#include <string>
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
        posix_spawn_file_actions_addclose(&actions, toChild[1]);
        posix_spawn_file_actions_addclose(&actions, fromChild[0]);
        std::string program = WIN32_MUTEX_HOLDER;
        std::string nameArgument = name;
        std::string endingArgument = ending;
        char* argv[] = {program.data(), nameArgument.data(), endingArgument.data(), nullptr};
        EXPECT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ), 0);
        posix_spawn_file_actions_destroy(&actions);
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
        if (pid > 0)
            waitpid(pid, nullptr, 0);
    }

    // Waits until the helper owns the mutex; returns its wait's result.
    DWORD waitUntilOwned()
    {
        unsigned long result = WAIT_FAILED;
        EXPECT_EQ(fscanf(output, "wait %lu", &result), 1);
        return static_cast<DWORD>(result);
    }

    // Lets it end as it was told, and waits for its end.
    void end()
    {
        fputs("go\n", input);
        fflush(input);
        reap();
    }

    void kill()
    {
        ::kill(pid, SIGKILL);
        reap();
    }

private:
    void reap()
    {
        waitpid(pid, nullptr, 0);
        pid = -1;
    }

    pid_t pid = -1;
    FILE* input = nullptr;
    FILE* output = nullptr;
};

} // namespace vistra::testing
