#pragma once
// A helper process (tests/platform/win32/mutex_holder.cpp, named by WIN32_MUTEX_HOLDER) that takes a
// named mutex and holds it until told to end: "release" releases it first, "exit" ends without
// releasing, "loop" releases and takes it again and again until then (rounds() counts them); kill()
// ends it midway.

#include <windows.h>

#include "helper_process.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace vistra::testing
{

class MutexHolder
{
public:
    MutexHolder(const std::string& name, const char* ending) : process(WIN32_MUTEX_HOLDER, {name, ending}) {}

    // Waits until the helper has opened the mutex; it waits for the mutex next.
    void waitUntilOpened()
    {
        char line[16] = "";
        EXPECT_NE(fgets(line, sizeof line, process.output()), nullptr);
        EXPECT_STREQ(line, "open\n");
        opened = true;
    }

    // Waits until the helper owns the mutex; returns its wait's result.
    DWORD waitUntilOwned()
    {
        if (!opened)
            waitUntilOpened();
        unsigned long result = WAIT_FAILED;
        EXPECT_EQ(fscanf(process.output(), "wait %lu", &result), 1);
        return static_cast<DWORD>(result);
    }

    // The rounds a "loop" helper has made: each one ends with the helper taking the mutex again.
    long rounds() const { return process.counter().load(); }

    // Lets it end as it was told, and waits for its end.
    void end()
    {
        fputs("go\n", process.input());
        fflush(process.input());
        process.wait();
    }

    // Kills it and waits until it has ended.
    void kill() { process.kill(); }

private:
    HelperProcess process;
    bool opened = false;
};

} // namespace vistra::testing
