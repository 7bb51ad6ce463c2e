// The bench's time scale, the beeps the stand-in records, and its localtime_s against the C library's
// localtime_r.

#include "win32_test_support.h"

#include <sys/timeb.h>

#include <bench/usb.h>
#include <vistra/win32_testing.h>

#include <chrono>
#include <ctime>
#include <future>

using namespace win32_test;

namespace
{

using TimeTest = BenchRestored;

void useTimeScale(double scale)
{
    vistra::bench::BenchConfig config;
    config.windows.timeScale = scale;
    vistra::bench::configure(config);
}

// How an event comes to complete device I/O on the bench's instrument: as the event of an interrupt read
// that stays under way (nobody presses the button), or of a closing request that completed at once.
enum class DeviceIoUse
{
    PendingRead,
    CompletedAtOnce
};

// A never-signalled event (after its use below) that completes device I/O; the bench must be in place.
class DeviceIoEvent
{
public:
    explicit DeviceIoEvent(DeviceIoUse use)
    {
        const std::string path = vistra::bench::usb::devices().at(0).driverPath;
        overlapped.hEvent = event;
        if (use == DeviceIoUse::PendingRead)
        {
            device = open(path + "\\PIPE03");
            accepted =
                !ReadFile(device, &byte, 1, nullptr, &overlapped) && GetLastError() == ERROR_IO_PENDING;
        }
        else
        {
            device = open(path);
            unsigned char block[10] = {0, 0, 0, 0, 0x00, 0, 0x84, 0, 0, 0};
            unsigned char zeros[8] = {};
            accepted = DeviceIoControl(device, 0x220009, block, sizeof block, zeros, sizeof zeros, nullptr,
                                       &overlapped) &&
                       WaitForSingleObject(event, 0) == WAIT_OBJECT_0; // takes the completion's signal
        }
    }
    ~DeviceIoEvent()
    {
        CloseHandle(device);
        CloseHandle(event);
    }
    DeviceIoEvent(const DeviceIoEvent&) = delete;
    DeviceIoEvent& operator=(const DeviceIoEvent&) = delete;

    const HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    bool accepted = false;

private:
    static HANDLE open(const std::string& name)
    {
        return CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_FLAG_OVERLAPPED, nullptr);
    }

    HANDLE device = INVALID_HANDLE_VALUE;
    OVERLAPPED overlapped{};
    unsigned char byte = 0;
};

DWORD WINAPI waitForever(LPVOID event)
{
    return WaitForSingleObject(static_cast<HANDLE>(event), INFINITE);
}

} // namespace

TEST_F(TimeTest, TheBenchTimeScaleShortensSleepsAndDeviceIoTimeOuts)
{
    useTimeScale(0.0001);
    const DeviceIoEvent io(DeviceIoUse::PendingRead);
    ASSERT_TRUE(io.accepted);
    const auto start = std::chrono::steady_clock::now();
    Sleep(600'000);                                                                      // ten minutes
    EXPECT_EQ(WaitForSingleObject(io.event, 600'000), static_cast<DWORD>(WAIT_TIMEOUT)); // ten minutes
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
}

// A time-out of a wait on an event completing device I/O keeps at least half a second of the clock (or
// its own length when shorter): the completion reaches the waiter at the machine's speed, whatever the
// bench's time scale. A sleep is scaled whole.
TEST_F(TimeTest, ScaledTimeOutsKeepHalfASecond)
{
    using namespace std::chrono;
    for (const DeviceIoUse use : {DeviceIoUse::PendingRead, DeviceIoUse::CompletedAtOnce})
    {
        SCOPED_TRACE(use == DeviceIoUse::PendingRead ? "pending read" : "completed at once");
        useTimeScale(0.001);
        const DeviceIoEvent io(use);
        ASSERT_TRUE(io.accepted);
        auto start = steady_clock::now();
        EXPECT_EQ(WaitForSingleObject(io.event, 2000), static_cast<DWORD>(WAIT_TIMEOUT));
        EXPECT_GE(steady_clock::now() - start, milliseconds(500));
        EXPECT_LT(steady_clock::now() - start, milliseconds(2000)) << "scaled";
        start = steady_clock::now();
        EXPECT_EQ(WaitForSingleObject(io.event, 100), static_cast<DWORD>(WAIT_TIMEOUT));
        EXPECT_GE(steady_clock::now() - start, milliseconds(100));
        EXPECT_EQ(WaitForSingleObject(io.event, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    }
    const auto start = steady_clock::now();
    Sleep(100'000);
    EXPECT_LT(steady_clock::now() - start, milliseconds(500));
}

// Waits for what is not the instrument's time (a thread's start signal, a thread ending, a count, a lock,
// the instrument's system-wide mutex) run on the machine's clock: scaled, a 1000 ms time-out at 0.001 would
// end after half a second.
TEST_F(TimeTest, OtherWaitsAreNotScaled)
{
    using namespace std::chrono;
    useTimeScale(0.001);
    const HANDLE plainEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    const HANDLE never = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    const HANDLE thread = CreateThread(nullptr, 0, waitForever, never, 0, nullptr);
    const HANDLE semaphore = CreateSemaphoreA(nullptr, 0, 1, nullptr);
    // Owned by this thread: another one waits. A named one is of the kind that guards an instrument.
    const HANDLE mutex = CreateMutexA(nullptr, TRUE, nullptr);
    const HANDLE namedMutex = CreateMutexA(nullptr, TRUE, "VistraTimeTestNamedMutex");
    const HANDLE namedEvent = CreateEventA(nullptr, FALSE, FALSE, "VistraTimeTestNamedEvent");
    ASSERT_NE(thread, nullptr);
    ASSERT_NE(mutex, nullptr);
    ASSERT_NE(namedMutex, nullptr);
    ASSERT_NE(namedEvent, nullptr);
    for (const auto& [name, object] :
         {std::pair{"plain event", plainEvent}, std::pair{"thread", thread},
          std::pair{"semaphore", semaphore}, std::pair{"mutex", mutex}, std::pair{"named mutex", namedMutex},
          std::pair{"named event", namedEvent}})
    {
        const auto waited = std::async(std::launch::async,
                                       [object]
                                       {
                                           const auto start = steady_clock::now();
                                           const DWORD result = WaitForSingleObject(object, 1000);
                                           return std::pair{result, steady_clock::now() - start};
                                       })
                                .get();
        EXPECT_EQ(waited.first, static_cast<DWORD>(WAIT_TIMEOUT)) << name;
        EXPECT_GE(waited.second, milliseconds(1000)) << name;
    }
    SetEvent(never);
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_TRUE(ReleaseMutex(namedMutex));
    for (const HANDLE handle : {plainEvent, never, thread, semaphore, mutex, namedMutex, namedEvent})
        CloseHandle(handle);
}

TEST_F(TimeTest, BeepIsRecordedAndTakesItsDuration)
{
    useTimeScale(0.01);
    vistra::win32::testing::clearBeeps();
    const DWORD before = GetTickCount();
    ASSERT_TRUE(Beep(2000, 1000));
    EXPECT_GE(GetTickCount() - before, 10u) << "1000 ms at a time scale of 0.01";

    SetLastError(sentinel);
    EXPECT_FALSE(Beep(20, 100)) << "below the audible range Windows accepts";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

    const auto beeps = vistra::win32::testing::beeps();
    ASSERT_EQ(beeps.size(), 1u);
    EXPECT_EQ(beeps[0].frequency, 2000u);
    EXPECT_EQ(beeps[0].duration, 1000u);
}

TEST_F(TimeTest, LocaltimeSGivesTheLocalCalendarFields)
{
    const time_t now = time(nullptr);
    tm expected{};
    ASSERT_NE(localtime_r(&now, &expected), nullptr);
    tm local{};
    ASSERT_EQ(localtime_s(&local, &now), 0);
    EXPECT_EQ(mktime(&local), now);
    EXPECT_EQ(local.tm_year, expected.tm_year);
    EXPECT_EQ(local.tm_yday, expected.tm_yday);
    EXPECT_EQ(local.tm_hour, expected.tm_hour);
    EXPECT_EQ(local.tm_isdst, expected.tm_isdst);
}

// Windows' run-time reads time() and _ftime from one system time. Just after a second begins, the fine
// clock of the machine is in it before the C library's time() is: a reading of _ftime taken then must not
// be in a second that a later time() has not reached. The readings go on around the starts of seconds
// until one is taken in that gap.
TEST_F(TimeTest, FtimeIsNeverAheadOfALaterTime)
{
    using namespace std::chrono;
    long aheadOfTime = 0;
    bool gapMet = false;
    const auto deadline = steady_clock::now() + seconds(10);
    while (!gapMet && steady_clock::now() < deadline)
    {
        timespec fine{};
        clock_gettime(CLOCK_REALTIME, &fine);
        const timespec shortlyBefore{fine.tv_sec, 995'000'000};
        if (fine.tv_nsec < shortlyBefore.tv_nsec)
            clock_nanosleep(CLOCK_REALTIME, TIMER_ABSTIME, &shortlyBefore, nullptr);
        const timespec shortlyAfter{fine.tv_sec + 1, 20'000'000};
        do
        {
            clock_gettime(CLOCK_REALTIME, &fine);
            struct _timeb reading
            {
            };
            _ftime(&reading);
            const time_t later = time(nullptr);
            aheadOfTime += reading.time > later ? 1 : 0;
            gapMet = gapMet || fine.tv_sec > later;
        } while (fine.tv_sec < shortlyAfter.tv_sec ||
                 (fine.tv_sec == shortlyAfter.tv_sec && fine.tv_nsec < shortlyAfter.tv_nsec));
    }
    if (!gapMet)
        GTEST_SKIP() << "time() was never behind the fine clock";
    EXPECT_EQ(aheadOfTime, 0) << "readings in a second that a later time() had not reached";
}
