// The stand-in's testing hook of event creation.

#include "win32_test_support.h"

#include <vistra/win32_testing.h>

#include <thread>

using namespace win32_test;

using EventTest = ScaledTime;

// The testing hook: the next creation, on whichever thread, fails as on a machine out of resources, and
// makes nothing; the one after it succeeds.
TEST_F(EventTest, AFailedCreationStrikesOnceWhicheverThreadCreates)
{
    const std::string name = uniqueName("failed");
    vistra::win32::testing::failNextEventCreation();
    HANDLE failed = INVALID_HANDLE_VALUE;
    DWORD error = 0;
    std::thread(
        [&]
        {
            SetLastError(sentinel);
            failed = CreateEventA(nullptr, TRUE, FALSE, name.c_str());
            error = GetLastError();
        })
        .join();
    EXPECT_EQ(failed, nullptr);
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_NO_SYSTEM_RESOURCES));

    SetLastError(sentinel);
    const HANDLE named = CreateEventA(nullptr, TRUE, FALSE, name.c_str());
    EXPECT_NE(named, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS)) << "the failed creation made no event";
    const HANDLE unnamed = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    EXPECT_NE(unnamed, nullptr);
    CloseHandle(named);
    CloseHandle(unnamed);
}
