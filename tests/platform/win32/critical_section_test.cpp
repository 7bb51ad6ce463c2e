/*
 * Checks the critical section's rules: its owner may enter again, another thread waits until the
 * section has been left as often as entered, and increments made under it from four threads are
 * not lost.
 */
#include "win32_test_support.h"

#include <atomic>
#include <thread>

TEST(CriticalSection, IsReenteredByItsOwnerAndExcludesOthersUntilLeftAsOftenAsEntered)
{
    CRITICAL_SECTION section;
    InitializeCriticalSection(&section);
    EnterCriticalSection(&section);
    EnterCriticalSection(&section);
    EXPECT_EQ(section.RecursionCount, 2);

    std::atomic<bool> otherEntered{false};
    std::thread other(
        [&]
        {
            EnterCriticalSection(&section);
            otherEntered = true;
            LeaveCriticalSection(&section);
        });
    LeaveCriticalSection(&section);
    // The 20 ms sleep gives the other thread time to try; one Leave of two still keeps the section
    // owned.
    Sleep(20);
    EXPECT_FALSE(otherEntered) << "still entered once";
    LeaveCriticalSection(&section);
    other.join();
    EXPECT_TRUE(otherEntered);
    DeleteCriticalSection(&section);
}

TEST(CriticalSection, KeepsACountConsistentUnderContention)
{
    CRITICAL_SECTION section;
    InitializeCriticalSection(&section);
    long count = 0;
    std::thread threads[4];
    for (auto& thread : threads)
        thread = std::thread(
            [&]
            {
                for (int i = 0; i < 1000; ++i)
                {
                    EnterCriticalSection(&section);
                    ++count;
                    LeaveCriticalSection(&section);
                }
            });
    for (auto& thread : threads)
        thread.join();
    // 4 threads times 1000 increments each.
    EXPECT_EQ(count, 4000);
    DeleteCriticalSection(&section);
}
