/*
 * Checks Win32 counting semaphores: each zero-timeout wait takes one count until a wait times out,
 * a release that would pass the maximum fails with ERROR_TOO_MANY_POSTS and changes neither the
 * count nor the previous-count output, and counts out of range are refused with
 * ERROR_INVALID_PARAMETER. Each error check first sets the sentinel error, so a call that fails
 * without setting its own code shows up.
 */
#include "win32_test_support.h"

using namespace win32_test;

using SemaphoreTest = ScaledTime;

TEST_F(SemaphoreTest, EachWaitTakesOneCount)
{
    const HANDLE semaphore = CreateSemaphoreA(nullptr, 2, 3, nullptr);
    EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_OBJECT_0);
    // The initial count of 2 covers the first two waits; the third finds zero and times out.
    EXPECT_EQ(WaitForSingleObject(semaphore, 100), static_cast<DWORD>(WAIT_TIMEOUT));
    CloseHandle(semaphore);
}

TEST_F(SemaphoreTest, ReleasedPastItsMaximumFailsWithTooManyPostsAndKeepsItsCount)
{
    const HANDLE semaphore = CreateSemaphoreA(nullptr, 1, 3, nullptr);
    LONG previous = -1;
    ASSERT_TRUE(ReleaseSemaphore(semaphore, 1, &previous));
    EXPECT_EQ(previous, 1);

    previous = -1;
    SetLastError(sentinel);
    // The count is 2 after the first release; adding 2 would make 4, above the maximum of 3.
    EXPECT_FALSE(ReleaseSemaphore(semaphore, 2, &previous));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TOO_MANY_POSTS));
    EXPECT_EQ(previous, -1);

    ASSERT_TRUE(ReleaseSemaphore(semaphore, 1, &previous));
    EXPECT_EQ(previous, 2) << "the failed release added nothing";
    // The count is now 3 (2 + 1), so exactly three waits succeed and a fourth times out.
    for (int taken = 0; taken < 3; ++taken)
        EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(semaphore, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    CloseHandle(semaphore);
}

TEST_F(SemaphoreTest, RefusesCountsOutsideItsRange)
{
    struct Counts
    {
        LONG initial;
        LONG maximum;
    };
    // {0, 0} has no positive maximum, {-1, 2} a negative initial count and {3, 2} an initial count
    // above the maximum.
    for (const Counts counts : {Counts{0, 0}, Counts{-1, 2}, Counts{3, 2}})
    {
        SetLastError(sentinel);
        EXPECT_EQ(CreateSemaphoreA(nullptr, counts.initial, counts.maximum, nullptr), nullptr);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    }
}

// A release count must be greater than zero. Wine accepts 0: the case runs on Windows and over the
// stand-in (tests/platform/win32/CMakeLists.txt).
TEST_F(SemaphoreTest, RefusesAReleaseOfNothing)
{
    const HANDLE semaphore = CreateSemaphoreA(nullptr, 0, 1, nullptr);
    SetLastError(sentinel);
    EXPECT_FALSE(ReleaseSemaphore(semaphore, 0, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    CloseHandle(semaphore);
}
