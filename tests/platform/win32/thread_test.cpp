#include "win32_test_support.h"

#include <vistra/win32_testing.h>

#include <atomic>
#include <chrono>
#include <list>

using namespace win32_test;

namespace
{

using ThreadTest = ScaledTime;

struct Gate
{
    HANDLE go = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::atomic<bool> passed{false};
    ~Gate() { CloseHandle(go); }
};

DWORD WINAPI waitAtGate(LPVOID gate)
{
    auto& self = *static_cast<Gate*>(gate);
    WaitForSingleObject(self.go, INFINITE);
    self.passed = true;
    return 42;
}

struct Spinner
{
    std::atomic<bool> running{false};
    std::atomic<bool> mayGoOn{false};
    std::atomic<bool> sleptAndCameBack{false};
};

DWORD WINAPI spinThenSleep(LPVOID spinner)
{
    auto& self = *static_cast<Spinner*>(spinner);
    self.running = true;
    while (!self.mayGoOn)
    {
    }
    Sleep(0);
    self.sleptAndCameBack = true;
    return 0;
}

struct Holder
{
    HANDLE mutex = CreateMutexA(nullptr, FALSE, nullptr);
    HANDLE owned = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE never = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ~Holder()
    {
        CloseHandle(mutex);
        CloseHandle(owned);
        CloseHandle(never);
    }
};

DWORD WINAPI holdMutexForever(LPVOID holder)
{
    auto& self = *static_cast<Holder*>(holder);
    WaitForSingleObject(self.mutex, INFINITE);
    SetEvent(self.owned);
    WaitForSingleObject(self.never, INFINITE);
    return 0;
}

using StartTime = std::atomic<std::chrono::steady_clock::time_point>;

DWORD WINAPI noteStart(LPVOID startTime)
{
    static_cast<StartTime*>(startTime)->store(std::chrono::steady_clock::now());
    return 0;
}

} // namespace

TEST_F(ThreadTest, ReportsStillActiveUntilItEndsThenItsExitCode)
{
    Gate gate;
    DWORD threadId = 0;
    const HANDLE thread = CreateThread(nullptr, 0, waitAtGate, &gate, 0, &threadId);
    ASSERT_NE(thread, nullptr);
    EXPECT_NE(threadId, 0u);
    EXPECT_NE(threadId, GetCurrentThreadId());

    DWORD exitCode = 0;
    ASSERT_TRUE(GetExitCodeThread(thread, &exitCode));
    EXPECT_EQ(exitCode, static_cast<DWORD>(STILL_ACTIVE));
    EXPECT_EQ(WaitForSingleObject(thread, 50), static_cast<DWORD>(WAIT_TIMEOUT));

    SetEvent(gate.go);
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    ASSERT_TRUE(GetExitCodeThread(thread, &exitCode));
    EXPECT_EQ(exitCode, 42u);
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0) << "stays signalled";
    CloseHandle(thread);
}

TEST_F(ThreadTest, RecordsAndReportsItsPriority)
{
    Gate gate;
    const HANDLE thread = CreateThread(nullptr, 0, waitAtGate, &gate, 0, nullptr);
    EXPECT_EQ(GetThreadPriority(thread), THREAD_PRIORITY_NORMAL);
    for (const int priority :
         {THREAD_PRIORITY_IDLE, THREAD_PRIORITY_LOWEST, THREAD_PRIORITY_BELOW_NORMAL,
          THREAD_PRIORITY_ABOVE_NORMAL, THREAD_PRIORITY_HIGHEST, THREAD_PRIORITY_TIME_CRITICAL})
    {
        ASSERT_TRUE(SetThreadPriority(thread, priority));
        EXPECT_EQ(GetThreadPriority(thread), priority);
    }
    SetLastError(sentinel);
    EXPECT_FALSE(SetThreadPriority(thread, 3));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(GetThreadPriority(thread), THREAD_PRIORITY_TIME_CRITICAL);

    ASSERT_TRUE(SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_ABOVE_NORMAL));
    EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_ABOVE_NORMAL);
    EXPECT_EQ(GetThreadPriority(thread), THREAD_PRIORITY_TIME_CRITICAL) << "each thread has its own";
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL);

    SetLastError(sentinel);
    EXPECT_EQ(GetThreadPriority(nullptr), THREAD_PRIORITY_ERROR_RETURN);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));

    SetEvent(gate.go);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
}

TEST_F(ThreadTest, TerminatedWhileBlockedEndsAtOnceAndNeverRunsOn)
{
    // The ended thread keeps a pointer to its gate: each run gets a fresh one that outlives the test.
    static std::list<Gate> gates;
    Gate& gate = gates.emplace_back();
    const HANDLE thread = CreateThread(nullptr, 0, waitAtGate, &gate, 0, nullptr);
    ASSERT_TRUE(TerminateThread(thread, 0xFFFFFFFF));
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    DWORD exitCode = 0;
    GetExitCodeThread(thread, &exitCode);
    EXPECT_EQ(exitCode, 0xFFFFFFFFu);

    SetEvent(gate.go);
    Sleep(2000);
    EXPECT_FALSE(gate.passed);
    CloseHandle(thread);
}

TEST_F(ThreadTest, TerminatedWhileRunningEndsAtItsNextBlockingCall)
{
    static std::list<Spinner> spinners; // fresh for each run, outliving the terminated thread
    Spinner& spinner = spinners.emplace_back();
    const HANDLE thread = CreateThread(nullptr, 0, spinThenSleep, &spinner, 0, nullptr);
    while (!spinner.running)
    {
    }
    ASSERT_TRUE(TerminateThread(thread, 5));
    EXPECT_EQ(WaitForSingleObject(thread, 0), static_cast<DWORD>(WAIT_TIMEOUT))
        << "still running its own code";

    spinner.mayGoOn = true;
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    DWORD exitCode = 0;
    GetExitCodeThread(thread, &exitCode);
    EXPECT_EQ(exitCode, 5u);
    EXPECT_FALSE(spinner.sleptAndCameBack);
    CloseHandle(thread);
}

TEST_F(ThreadTest, TerminatedOwnerAbandonsItsMutexes)
{
    static std::list<Holder> holders; // fresh for each run, outliving the terminated thread
    Holder& holder = holders.emplace_back();
    const HANDLE thread = CreateThread(nullptr, 0, holdMutexForever, &holder, 0, nullptr);
    ASSERT_EQ(WaitForSingleObject(holder.owned, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(holder.mutex, 0), static_cast<DWORD>(WAIT_TIMEOUT));

    TerminateThread(thread, 1);
    EXPECT_EQ(WaitForSingleObject(holder.mutex, INFINITE), WAIT_ABANDONED);
    ReleaseMutex(holder.mutex);
    CloseHandle(thread);
}

TEST_F(ThreadTest, CallsOnWhatIsNoThreadFailWithInvalidHandle)
{
    const HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    DWORD exitCode = 0;
    SetLastError(sentinel);
    EXPECT_FALSE(GetExitCodeThread(event, &exitCode));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    SetLastError(sentinel);
    EXPECT_FALSE(TerminateThread(event, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    CloseHandle(event);
}

// The testing hook: the next thread's routine starts after the delay of the machine's clock (the
// fixture scales the bench's time a hundredfold), CreateThread returns at once, and the thread made
// after it is not held back.
TEST_F(ThreadTest, AHeldBackThreadRunsItsRoutineAfterTheDelay)
{
    using namespace std::chrono;
    constexpr milliseconds delay(400);
    StartTime heldStart{};
    StartTime nextStart{};
    vistra::win32::testing::holdBackNextThread(delay.count());
    const auto before = steady_clock::now();
    const HANDLE held = CreateThread(nullptr, 0, noteStart, &heldStart, 0, nullptr);
    const auto returned = steady_clock::now();
    const HANDLE next = CreateThread(nullptr, 0, noteStart, &nextStart, 0, nullptr);
    ASSERT_NE(held, nullptr);
    ASSERT_NE(next, nullptr);
    ASSERT_EQ(WaitForSingleObject(held, INFINITE), WAIT_OBJECT_0);
    ASSERT_EQ(WaitForSingleObject(next, INFINITE), WAIT_OBJECT_0);
    EXPECT_GE(heldStart.load() - before, delay);
    EXPECT_LT(returned - before, delay / 2) << "CreateThread does not wait for the thread";
    EXPECT_LT(nextStart.load(), heldStart.load()) << "only one thread is held back";
    CloseHandle(held);
    CloseHandle(next);
}

TEST_F(ThreadTest, TerminatedWhileHeldBackNeverRunsItsRoutine)
{
    static StartTime started{}; // the parked thread keeps its parameter
    vistra::win32::testing::holdBackNextThread(60'000);
    const HANDLE thread = CreateThread(nullptr, 0, noteStart, &started, 0, nullptr);
    ASSERT_TRUE(TerminateThread(thread, 3));
    EXPECT_EQ(WaitForSingleObject(thread, 10'000), WAIT_OBJECT_0) << "ends without waiting out the delay";
    DWORD exitCode = 0;
    GetExitCodeThread(thread, &exitCode);
    EXPECT_EQ(exitCode, 3u);
    EXPECT_EQ(started.load(), std::chrono::steady_clock::time_point{});
    CloseHandle(thread);
}
