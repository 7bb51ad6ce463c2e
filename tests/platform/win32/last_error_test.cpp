#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

// Each thread reads its last error with no other call since it set it: starting and joining a thread
// make calls of their own, which may reset the caller's last error.
TEST(LastError, IsKeptPerThread)
{
    std::atomic<int> step{0};
    DWORD seenByOtherThreadAtStart = 0xDEADBEEF;
    DWORD seenByOtherThreadAtEnd = 0xDEADBEEF;
    std::thread other(
        [&]
        {
            seenByOtherThreadAtStart = GetLastError();
            SetLastError(ERROR_FILE_NOT_FOUND);
            step = 1;
            while (step != 2)
            {
            }
            seenByOtherThreadAtEnd = GetLastError();
        });
    SetLastError(ERROR_ACCESS_DENIED);
    while (step != 1)
    {
    }
    const DWORD seenHere = GetLastError();
    step = 2;
    other.join();
    EXPECT_EQ(seenHere, static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(seenByOtherThreadAtStart, static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(seenByOtherThreadAtEnd, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}
