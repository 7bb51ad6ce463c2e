// How a released named mutex reaches a waiter in another process (project) against a waiter thread of
// the same process (baseline), in two cases:
// - hand-over: the holder releases once the waiter sleeps in its wait; the median latency over many
//   hand-overs.
// - contended: the owner loops (takes, holds 0.5 ms, releases, takes again at once) while the waiter
//   waits for it with a time-out of 5 s, ten times a run; the median and the worst wait over the runs.
//   mutex_handover [--short]

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <sys/mman.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

constexpr int contendedWaitsPerRun = 10;
constexpr int maxContendedRuns = 10;

struct Shared
{
    std::atomic<int> ready{-1};   // the round the holder holds the mutex for
    std::atomic<int> waiting{-1}; // the round the waiter waits in
    std::atomic<int> done{-1};    // the round the waiter took the mutex in
    std::atomic<long long> releasedAt{0};
    long long latencies[1000];

    std::atomic<bool> looping{false}; // the contended case's owner holds the mutex in its loop
    std::atomic<bool> stopLooping{false};
    int timeouts = 0;
    long long waits[maxContendedRuns * contendedWaitsPerRun];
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

void loopingOwner(Shared& shared, const std::string& name)
{
    const HANDLE mutex = CreateMutexA(nullptr, FALSE, name.c_str());
    while (!shared.stopLooping)
    {
        WaitForSingleObject(mutex, INFINITE);
        shared.looping = true;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
        ReleaseMutex(mutex);
    }
    CloseHandle(mutex);
}

void contendedWaiter(Shared& shared, const std::string& name, int waits)
{
    const HANDLE mutex = CreateMutexA(nullptr, FALSE, name.c_str());
    while (!shared.looping)
        std::this_thread::yield();
    for (int index = 0; index < waits; ++index)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        const long long start = now();
        const DWORD result = WaitForSingleObject(mutex, 5000);
        shared.waits[index] = now() - start;
        if (result == WAIT_TIMEOUT)
            ++shared.timeouts;
        else
            ReleaseMutex(mutex);
    }
    shared.stopLooping = true;
    CloseHandle(mutex);
}

// Runs `first` and `second` in two processes at once, forked from a child of this process so that
// this one stays without threads for the next fork.
void inTwoProcesses(const std::function<void()>& first, const std::function<void()>& second)
{
    const pid_t runner = fork();
    if (runner == 0)
    {
        const pid_t child = fork();
        if (child == 0)
        {
            second();
            _exit(0);
        }
        first();
        waitpid(child, nullptr, 0);
        _exit(0);
    }
    waitpid(runner, nullptr, 0);
}

void inTwoThreads(const std::function<void()>& first, const std::function<void()>& second)
{
    std::thread thread(second);
    first();
    thread.join();
}

double median(long long* values, int count)
{
    std::sort(values, values + count);
    return static_cast<double>(values[count / 2]);
}

struct ContendedWaits
{
    double medianMs;
    double worstMs;
    int timeouts;
};

ContendedWaits contended(Shared& shared, const std::string& name, int runs,
                         void (*run)(const std::function<void()>&, const std::function<void()>&))
{
    std::vector<long long> all;
    int timeouts = 0;
    for (int index = 0; index < runs; ++index)
    {
        new (&shared) Shared;
        const std::string runName = name + "_" + std::to_string(index);
        run([&] { loopingOwner(shared, runName); },
            [&] { contendedWaiter(shared, runName, contendedWaitsPerRun); });
        all.insert(all.end(), shared.waits, shared.waits + contendedWaitsPerRun);
        timeouts += shared.timeouts;
    }
    const double worst = static_cast<double>(*std::max_element(all.begin(), all.end()));
    return {median(all.data(), static_cast<int>(all.size())) / 1e6, worst / 1e6, timeouts};
}

} // namespace

int main(int argc, char** argv)
{
    const bool isShort = argc > 1 && std::string(argv[1]) == "--short";
    const int rounds = isShort ? 20 : 500;
    const int contendedRuns = isShort ? 3 : maxContendedRuns;
    auto* shared = static_cast<Shared*>(
        mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    if (shared == MAP_FAILED)
        return 1;
    const std::string prefix = "VistraBenchmark_" + std::to_string(getpid());

    // Across processes first, while this process has no threads to fork.
    new (shared) Shared;
    inTwoProcesses([&] { holder(*shared, prefix + "_handover_process", rounds); },
                   [&] { waiter(*shared, prefix + "_handover_process", rounds); });
    const double crossProcess = median(shared->latencies, rounds) / 1000.0;
    const ContendedWaits crossContended =
        contended(*shared, prefix + "_contended_process", contendedRuns, inTwoProcesses);

    new (shared) Shared;
    inTwoThreads([&] { holder(*shared, prefix + "_handover_thread", rounds); },
                 [&] { waiter(*shared, prefix + "_handover_thread", rounds); });
    const double inProcess = median(shared->latencies, rounds) / 1000.0;
    const ContendedWaits inContended =
        contended(*shared, prefix + "_contended_thread", contendedRuns, inTwoThreads);

    std::printf(
        "mutex_handover: a released named mutex reaching a waiter in another process (project) and in "
        "the same process (baseline), median of %d\n",
        rounds);
    std::printf("measure: project %.1f us, baseline %.1f us, ratio %.2f (named mutex hand-over)\n",
                crossProcess, inProcess, crossProcess / inProcess);
    std::printf("mutex_handover: a wait (time-out 5 s) for a named mutex that its owner takes again at once "
                "after each release, %d runs of %d waits; time-outs: project %d, baseline %d\n",
                contendedRuns, contendedWaitsPerRun, crossContended.timeouts, inContended.timeouts);
    std::printf("measure: project %.2f ms, baseline %.2f ms, ratio %.2f (contended wait, median)\n",
                crossContended.medianMs, inContended.medianMs,
                crossContended.medianMs / inContended.medianMs);
    std::printf("measure: project %.2f ms, baseline %.2f ms, ratio %.2f (contended wait, worst)\n",
                crossContended.worstMs, inContended.worstMs, crossContended.worstMs / inContended.worstMs);
    return 0;
}
