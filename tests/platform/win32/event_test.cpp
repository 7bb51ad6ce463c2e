/*
 * Checks events: an auto-reset event is cleared by the wait it ends, a manual-reset one stays set
 * until ResetEvent, SetEvent wakes an infinite wait on another thread, and a name opens the
 * existing event but is refused to a mutex.
 */
#include "win32_test_support.h"

#include <thread>

using namespace win32_test;

using EventTest = ScaledTime;

TEST_F(EventTest, AutoResetIsConsumedByTheWaitItEnds)
{
    const HANDLE event = CreateEventA(nullptr, FALSE, TRUE, nullptr);
    SetLastError(sentinel);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(event, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    // A wait with a time-out also fails: nothing sets the event meanwhile.
    EXPECT_EQ(WaitForSingleObject(event, 100), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_EQ(GetLastError(), sentinel); // waits that end normally leave the last error alone
    CloseHandle(event);
}

TEST_F(EventTest, ManualResetStaysSignalledUntilReset)
{
    const HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    EXPECT_EQ(WaitForSingleObject(event, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    ASSERT_TRUE(SetEvent(event));
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    // A signalled manual-reset event satisfies even an infinite wait at once, and stays set for
    // the next.
    EXPECT_EQ(WaitForSingleObject(event, INFINITE), WAIT_OBJECT_0);
    ASSERT_TRUE(ResetEvent(event));
    EXPECT_EQ(WaitForSingleObject(event, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    CloseHandle(event);
}

TEST_F(EventTest, SetWakesAnInfiniteWaitOnAnotherThread)
{
    const HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    DWORD result = 0;
    std::thread waiter([&] { result = WaitForSingleObject(event, INFINITE); });
    SetEvent(event);
    waiter.join();
    EXPECT_EQ(result, WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(event, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "consumed by the waiter";
    CloseHandle(event);
}

TEST_F(EventTest, ANameOpensTheSameEventAndAnotherKindsNameIsRefused)
{
    const std::string name = uniqueName("event");
    SetLastError(sentinel);
    const HANDLE first = CreateEventA(nullptr, TRUE, FALSE, name.c_str());
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    // The second creation opens the first event, reporting ERROR_ALREADY_EXISTS; setting first is
    // then seen through second.
    const HANDLE second = CreateEventA(nullptr, TRUE, FALSE, name.c_str());
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    SetEvent(first);
    EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_OBJECT_0);

    SetLastError(sentinel);
    // A mutex under an event's name is refused with no handle and ERROR_INVALID_HANDLE.
    EXPECT_EQ(CreateMutexA(nullptr, FALSE, name.c_str()), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    CloseHandle(first);
    CloseHandle(second);
}
