/*
 * Exercises thread creation, exit codes, priorities and termination against Windows' results.
 * Threads park either on a Gate, whose event they wait on before setting passed and returning 42,
 * or on a Holder, whose routine takes the mutex, signals owned and then waits on an event that
 * nobody sets. A test either opens a gate with SetEvent or ends a thread with TerminateThread,
 * then waits on the thread handle, which becomes signalled once the thread has ended.
 */
#include "win32_test_support.h"

#include <atomic>
#include <list>

using namespace win32_test;

namespace
{

using ThreadTest = ScaledTime;

struct Gate
{
    // Created unsignalled with manual reset, so once SetEvent is called the event stays set for
    // the waiter.
    HANDLE go = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::atomic<bool> passed{false};
    ~Gate() { CloseHandle(go); }
};

DWORD WINAPI waitAtGate(LPVOID gate)
{
    auto& self = *static_cast<Gate*>(gate);
    WaitForSingleObject(self.go, INFINITE);
    self.passed = true;
    // 42 is the exit code the tests check, distinct from both zero and STILL_ACTIVE.
    return 42;
}

struct Holder
{
    // Created unowned, so the first waiter, the spawned thread, takes ownership.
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
    // From here until it ends, the thread owns the mutex; owned tells the test so, and never keeps
    // the thread from ever releasing it.
    WaitForSingleObject(self.mutex, INFINITE);
    SetEvent(self.owned);
    WaitForSingleObject(self.never, INFINITE);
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
    // Until the gate opens, the exit code reads STILL_ACTIVE and a 50 ms wait on the thread times
    // out.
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
    // 3 is none of the levels accepted above, so the call is refused and the earlier TIME_CRITICAL
    // stays in place.
    EXPECT_FALSE(SetThreadPriority(thread, 3));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(GetThreadPriority(thread), THREAD_PRIORITY_TIME_CRITICAL);

    ASSERT_TRUE(SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_ABOVE_NORMAL));
    EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_ABOVE_NORMAL);
    EXPECT_EQ(GetThreadPriority(thread), THREAD_PRIORITY_TIME_CRITICAL) << "each thread has its own";
    // The main thread is put back to normal so that later tests do not run at a raised priority.
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL);

    SetLastError(sentinel);
    // A null handle yields THREAD_PRIORITY_ERROR_RETURN rather than a priority, and the call sets
    // the last error.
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
    // Using 0xFFFFFFFF as the exit code checks that the full 32-bit value comes back through
    // GetExitCodeThread.
    ASSERT_TRUE(TerminateThread(thread, 0xFFFFFFFF));
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    DWORD exitCode = 0;
    GetExitCodeThread(thread, &exitCode);
    EXPECT_EQ(exitCode, 0xFFFFFFFFu);

    // Opening the gate after termination and then waiting two seconds shows that the routine never
    // resumes to set passed.
    SetEvent(gate.go);
    Sleep(2000);
    EXPECT_FALSE(gate.passed);
    CloseHandle(thread);
}

TEST_F(ThreadTest, TerminatedOwnerAbandonsItsMutexes)
{
    static std::list<Holder> holders; // fresh for each run, outliving the terminated thread
    Holder& holder = holders.emplace_back();
    const HANDLE thread = CreateThread(nullptr, 0, holdMutexForever, &holder, 0, nullptr);
    ASSERT_EQ(WaitForSingleObject(holder.owned, INFINITE), WAIT_OBJECT_0);
    // A zero time-out wait from this thread fails while the other thread owns the mutex.
    EXPECT_EQ(WaitForSingleObject(holder.mutex, 0), static_cast<DWORD>(WAIT_TIMEOUT));

    TerminateThread(thread, 1);
    // Ownership passes to this thread with WAIT_ABANDONED, so the mutex must still be released.
    EXPECT_EQ(WaitForSingleObject(holder.mutex, INFINITE), WAIT_ABANDONED);
    ReleaseMutex(holder.mutex);
    CloseHandle(thread);
}

TEST_F(ThreadTest, CallsOnWhatIsNoThreadFailWithInvalidHandle)
{
    const HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    DWORD exitCode = 0;
    SetLastError(sentinel);
    // An event handle is a valid handle but not a thread, so both calls fail with
    // ERROR_INVALID_HANDLE.
    EXPECT_FALSE(GetExitCodeThread(event, &exitCode));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    SetLastError(sentinel);
    EXPECT_FALSE(TerminateThread(event, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    CloseHandle(event);
}
