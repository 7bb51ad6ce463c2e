// The stand-in's testing hook that holds a new thread back, and where it ends a running thread.

#include "win32_test_support.h"

#include <vistra/win32_testing.h>

#include <atomic>
#include <chrono>
#include <list>
#include <thread>

using namespace win32_test;

namespace
{

using ThreadTest = ScaledTime;

using StartTime = std::atomic<std::chrono::steady_clock::time_point>;

DWORD WINAPI noteStart(LPVOID startTime)
{
    static_cast<StartTime*>(startTime)->store(std::chrono::steady_clock::now());
    return 0;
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

} // namespace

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

// Windows ends a terminated thread at once, wherever it is; the stand-in's threads are POSIX threads,
// which can be ended only where they block.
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

// The testing hook that holds a yield: the next Sleep(0) blocks until released, and the one after it does
// not; a release before the yield comes lets it by.
TEST_F(ThreadTest, AHeldYieldReturnsWhenReleasedAndOnlyOneIsHeld)
{
    static std::list<Spinner> spinners; // fresh for each run
    Spinner& held = spinners.emplace_back();
    Spinner& next = spinners.emplace_back();
    held.mayGoOn = true;
    next.mayGoOn = true;
    vistra::win32::testing::holdNextYield();
    DWORD heldId = 0;
    const HANDLE heldThread = CreateThread(nullptr, 0, spinThenSleep, &held, 0, &heldId);
    ASSERT_NE(heldThread, nullptr);
    bool blocked = false;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!blocked && std::chrono::steady_clock::now() < giveUp)
    {
        blocked = vistra::win32::testing::blockingCalls(heldId).blockedNow;
        std::this_thread::yield();
    }
    ASSERT_TRUE(blocked) << "the yield blocks";
    const HANDLE nextThread = CreateThread(nullptr, 0, spinThenSleep, &next, 0, nullptr);
    EXPECT_EQ(WaitForSingleObject(nextThread, INFINITE), WAIT_OBJECT_0);
    EXPECT_TRUE(next.sleptAndCameBack) << "the next yield is not held";
    EXPECT_FALSE(held.sleptAndCameBack);
    vistra::win32::testing::releaseHeldYields();
    EXPECT_EQ(WaitForSingleObject(heldThread, INFINITE), WAIT_OBJECT_0);
    EXPECT_TRUE(held.sleptAndCameBack);
    CloseHandle(heldThread);
    CloseHandle(nextThread);

    // A release that comes before the held yield lets it by.
    Spinner& late = spinners.emplace_back();
    vistra::win32::testing::holdNextYield();
    vistra::win32::testing::releaseHeldYields();
    const HANDLE lateThread = CreateThread(nullptr, 0, spinThenSleep, &late, 0, nullptr);
    late.mayGoOn = true;
    EXPECT_EQ(WaitForSingleObject(lateThread, INFINITE), WAIT_OBJECT_0);
    EXPECT_TRUE(late.sleptAndCameBack);
    CloseHandle(lateThread);
}
