// How long a released named mutex takes to reach a waiter in another process (project) against a
// waiter thread of the same process (baseline): the median over many hand-overs.
//   mutex_handover [--short]

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <sys/mman.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{

struct Shared
{
    std::atomic<int> ready{-1};   // the round the holder holds the mutex for
    std::atomic<int> waiting{-1}; // the round the waiter waits in
    std::atomic<int> done{-1};    // the round the waiter took the mutex in
    std::atomic<long long> releasedAt{0};
    long long latencies[1000];
};

long long now()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void waiter(Shared& shared, const std::string& name, int rounds)
{
    const HANDLE mutex = CreateMutexA(nullptr, FALSE, name.c_str());
    for (int round = 0; round < rounds; ++round)
    {
        while (shared.ready != round)
            std::this_thread::yield();
        shared.waiting = round;
        WaitForSingleObject(mutex, INFINITE);
        shared.latencies[round] = now() - shared.releasedAt;
        ReleaseMutex(mutex);
        shared.done = round;
    }
    CloseHandle(mutex);
}

void holder(Shared& shared, const std::string& name, int rounds)
{
    const HANDLE mutex = CreateMutexA(nullptr, FALSE, name.c_str());
    for (int round = 0; round < rounds; ++round)
    {
        WaitForSingleObject(mutex, INFINITE);
        shared.ready = round;
        while (shared.waiting != round)
            std::this_thread::yield();
        Sleep(2); // the waiter is asleep in its wait by now
        shared.releasedAt = now();
        ReleaseMutex(mutex);
        while (shared.done != round)
            std::this_thread::yield();
    }
    CloseHandle(mutex);
}

double medianMicroseconds(Shared& shared, int rounds)
{
    std::sort(shared.latencies, shared.latencies + rounds);
    return static_cast<double>(shared.latencies[rounds / 2]) / 1000.0;
}

} // namespace

int main(int argc, char** argv)
{
    const bool isShort = argc > 1 && std::string(argv[1]) == "--short";
    const int rounds = isShort ? 20 : 500;
    auto* shared = static_cast<Shared*>(
        mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    if (shared == MAP_FAILED)
        return 1;

    // Across processes first, while this process has no threads to fork.
    new (shared) Shared;
    const std::string crossName = "VistraBenchmark_handover_process_" + std::to_string(getpid());
    const pid_t child = fork();
    if (child == 0)
    {
        waiter(*shared, crossName, rounds);
        _exit(0);
    }
    holder(*shared, crossName, rounds);
    waitpid(child, nullptr, 0);
    const double crossProcess = medianMicroseconds(*shared, rounds);

    new (shared) Shared;
    const std::string inName = "VistraBenchmark_handover_thread_" + std::to_string(getpid());
    std::thread thread([&] { waiter(*shared, inName, rounds); });
    holder(*shared, inName, rounds);
    thread.join();
    const double inProcess = medianMicroseconds(*shared, rounds);

    std::printf(
        "mutex_handover: a released named mutex reaching a waiter in another process (project) and in "
        "the same process (baseline), median of %d\n",
        rounds);
    std::printf("measure: project %.1f us, baseline %.1f us, ratio %.2f (named mutex hand-over)\n",
                crossProcess, inProcess, crossProcess / inProcess);
    return 0;
}
