// Sleeping, beeping and reading the clocks. Sleeps and beeps take the bench's time scale; the clocks
// run in real time, the calendar time on the C library's clock.

#include <sys/timeb.h>
#include <windows.h>

#include "synch/kernel_lock.h"
#include "thread/thread_object.h"
#include "vistra/win32_testing.h"

#include <cerrno>
#include <ctime>
#include <mutex>
#include <thread>
#include <utility>

using namespace vistra::win32;

namespace
{

constexpr LONGLONG performanceFrequency = 10'000'000; // counts per second

struct Beeps
{
    std::mutex mutex;
    std::vector<testing::BeepRecord> records;
};

Beeps& beepLog()
{
    static auto* instance = new Beeps;
    return *instance;
}

// Under the kernel lock: set by testing::holdNextYield until a yield takes it, with the count of releases
// at that moment, which testing::releaseHeldYields raises. A release before the yield comes lets it by.
bool nextYieldHeld = false;
unsigned long yieldReleases = 0;
unsigned long yieldReleasesAtHold = 0;

std::int64_t monotonicNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

} // namespace

namespace vistra::win32::testing
{

std::vector<BeepRecord> beeps()
{
    std::lock_guard lock(beepLog().mutex);
    return beepLog().records;
}

void clearBeeps()
{
    std::lock_guard lock(beepLog().mutex);
    beepLog().records.clear();
}

void holdNextYield()
{
    KernelLock lock(kernelMutex());
    nextYieldHeld = true;
    yieldReleasesAtHold = yieldReleases;
}

void releaseHeldYields()
{
    KernelLock lock(kernelMutex());
    ++yieldReleases;
    notifyWaiters();
}

} // namespace vistra::win32::testing

extern "C" VOID WINAPI Sleep(DWORD dwMilliseconds)
{
    const auto self = currentThread();
    KernelLock lock(kernelMutex());
    if (dwMilliseconds == 0)
    {
        if (std::exchange(nextYieldHeld, false))
            waitUntil(
                lock, *self, [] { return yieldReleases != yieldReleasesAtHold; }, std::nullopt);
        self->stopIfTerminated(lock);
        lock.unlock();
        std::this_thread::yield(); // gives up the rest of the time slice
        return;
    }
    waitUntil(
        lock, *self, [] { return false; }, deadlineAfter(dwMilliseconds));
}

extern "C" BOOL WINAPI Beep(DWORD dwFreq, DWORD dwDuration)
{
    if (dwFreq < 0x25 || dwFreq > 0x7FFF)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    {
        std::lock_guard lock(beepLog().mutex);
        beepLog().records.push_back({dwFreq, dwDuration});
    }
    if (dwDuration != 0)
        Sleep(dwDuration);
    return TRUE;
}

extern "C" DWORD WINAPI GetTickCount()
{
    return static_cast<DWORD>(monotonicNanoseconds() / 1'000'000);
}

extern "C" BOOL WINAPI QueryPerformanceCounter(LARGE_INTEGER* lpPerformanceCount)
{
    lpPerformanceCount->QuadPart = monotonicNanoseconds() / (1'000'000'000 / performanceFrequency);
    return TRUE;
}

extern "C" BOOL WINAPI QueryPerformanceFrequency(LARGE_INTEGER* lpFrequency)
{
    lpFrequency->QuadPart = performanceFrequency;
    return TRUE;
}

extern "C" void _ftime(struct _timeb* timeptr)
{
    // Windows' run-time reads time() and _ftime from one system time, advanced by the timer tick. The C
    // library's time() reads the kernel's calendar time of the last tick, which is this clock: a reading
    // of the fine clock could be in a second that a later time() has not reached.
    timespec now{};
    clock_gettime(CLOCK_REALTIME_COARSE, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    timeptr->time = now.tv_sec;
    timeptr->millitm = static_cast<unsigned short>(now.tv_nsec / 1'000'000);
    timeptr->dstflag = static_cast<short>(local.tm_isdst > 0 ? 1 : 0);
    // Minutes west of UTC in standard time, as the Windows run-time gives them.
    timeptr->timezone = static_cast<short>(-local.tm_gmtoff / 60 + (local.tm_isdst > 0 ? 60 : 0));
}

extern "C" int localtime_s(struct tm* tmDest, const time_t* sourceTime)
{
    if (tmDest == nullptr)
        return EINVAL;
    if (sourceTime == nullptr || *sourceTime < 0 || localtime_r(sourceTime, tmDest) == nullptr)
    {
        tm invalid;
        invalid.tm_sec = invalid.tm_min = invalid.tm_hour = -1;
        invalid.tm_mday = invalid.tm_mon = invalid.tm_year = -1;
        invalid.tm_wday = invalid.tm_yday = invalid.tm_isdst = -1;
        *tmDest = invalid;
        return EINVAL;
    }
    return 0;
}
