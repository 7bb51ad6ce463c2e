// Loaded into a probe through LD_PRELOAD: counts the time the process's main thread spends asleep in
// the Windows stand-in's Sleep() (the program's prescribed pauses, scaled by the bench) and in
// nanosleep() (the simulated instrument taking the time an action takes, also scaled). The probe reads
// the count through mainThreadSleptMilliseconds() in Measurement.h.

#include <dlfcn.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>

namespace
{
std::atomic<long long> sleptNanoseconds{0};

bool onMainThread()
{
    return syscall(SYS_gettid) == getpid();
}

template <typename Function> Function next(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

template <typename Call> auto countedIfOnMainThread(Call call)
{
    if (!onMainThread())
        return call();
    const auto start = std::chrono::steady_clock::now();
    const auto result = call();
    sleptNanoseconds +=
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start)
            .count();
    return result;
}
} // namespace

extern "C" double vistraProbeSleptMilliseconds()
{
    return static_cast<double>(sleptNanoseconds.load()) / 1e6;
}

extern "C" void Sleep(unsigned int milliseconds)
{
    static const auto sleep = next<void (*)(unsigned int)>("Sleep");
    countedIfOnMainThread(
        [milliseconds]
        {
            sleep(milliseconds);
            return 0;
        });
}

extern "C" int nanosleep(const timespec* duration, timespec* remaining)
{
    static const auto sleep = next<int (*)(const timespec*, timespec*)>("nanosleep");
    return countedIfOnMainThread([duration, remaining] { return sleep(duration, remaining); });
}
