// Helper process of the mutex tests: opens a named mutex and says so ("open"), takes it and says so
// ("wait <result>"), then ends as asked:
// - "release" waits for a line on its input and releases the mutex;
// - "exit" waits for a line on its input and ends without releasing;
// - "loop" holds it 0.5 ms, releases it and takes it again at once, counting the rounds in the shared
//   counter it shares with the test, until a line comes on its input or after many rounds; then releases
//   it.

#include <windows.h>

#include "helper_process.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

namespace
{

constexpr long maxRounds = 10000;

namespace helper = vistra::testing::helper;

void loop(HANDLE mutex)
{
    std::atomic<long>* rounds = helper::sharedCounter();
    if (rounds == nullptr)
        std::exit(4);
    for (long round = 0; round < maxRounds && !helper::lineWaiting(); ++round)
    {
        std::this_thread::sleep_for(std::chrono::microseconds(500));
        ReleaseMutex(mutex);
        WaitForSingleObject(mutex, INFINITE);
        ++*rounds;
    }
    ReleaseMutex(mutex);
}

} // namespace

int main(int argc, char** argv)
{
    const std::string ending = argc == 3 ? argv[2] : "";
    if (ending != "release" && ending != "exit" && ending != "loop")
    {
        std::cerr << "usage: win32_mutex_holder NAME release|exit|loop\n";
        return 2;
    }
    const HANDLE mutex = CreateMutexA(nullptr, FALSE, argv[1]);
    if (mutex == nullptr)
        return 3;
    std::cout << "open" << std::endl;
    std::cout << "wait " << WaitForSingleObject(mutex, INFINITE) << std::endl;
    if (ending == "loop")
    {
        loop(mutex);
        return 0;
    }
    std::string line;
    std::getline(std::cin, line);
    if (ending == "release")
        ReleaseMutex(mutex);
    return 0;
}
