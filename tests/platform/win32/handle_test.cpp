/*
 * Checks that handle calls refuse values that are not handles of the right kind: CloseHandle on
 * null, a made-up value and an already-closed event; WaitForSingleObject on null and on a critical
 * section's address; and event, mutex and semaphore calls each given another kind's handle. Each
 * expected failure is preceded by the sentinel, so ERROR_INVALID_HANDLE must be set by the call
 * itself.
 */
#include "win32_test_support.h"

using namespace win32_test;

TEST(CloseHandle, FailsWithInvalidHandleOnWhatIsNoHandle)
{
    const HANDLE closed = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    ASSERT_TRUE(CloseHandle(closed));

    // The closed event's handle value is reused here after CloseHandle has already succeeded on
    // it.
    for (const HANDLE notAHandle : {HANDLE{nullptr}, reinterpret_cast<HANDLE>(0x1234), closed})
    {
        SetLastError(sentinel);
        EXPECT_FALSE(CloseHandle(notAHandle)) << notAHandle;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE)) << notAHandle;
    }
}

TEST(CloseHandle, OfAPseudoHandleSucceedsAndChangesNothing)
{
    EXPECT_TRUE(CloseHandle(GetCurrentThread()));
    EXPECT_TRUE(CloseHandle(GetCurrentProcess()));
    // Closing the pseudo-handle leaves the current thread's handle usable, and the thread's
    // priority is still the default.
    EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_NORMAL);
}

TEST(WaitForSingleObject, FailsOnWhatIsNoWaitableHandle)
{
    CRITICAL_SECTION section;
    InitializeCriticalSection(&section);
    for (const HANDLE notAHandle : {HANDLE{nullptr}, reinterpret_cast<HANDLE>(&section)})
    {
        SetLastError(sentinel);
        EXPECT_EQ(WaitForSingleObject(notAHandle, 0), WAIT_FAILED);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    }
    DeleteCriticalSection(&section);
}

TEST(Handles, OfOneKindAreRefusedByAnotherKindsCalls)
{
    const HANDLE mutex = CreateMutexA(nullptr, FALSE, nullptr);
    const HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);

    SetLastError(sentinel);
    EXPECT_FALSE(SetEvent(mutex));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    SetLastError(sentinel);
    EXPECT_FALSE(ReleaseMutex(event));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    SetLastError(sentinel);
    EXPECT_FALSE(ReleaseSemaphore(event, 1, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));

    CloseHandle(mutex);
    CloseHandle(event);
}
