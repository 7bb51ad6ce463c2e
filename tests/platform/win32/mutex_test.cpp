#include "win32_test_support.h"

#include "../../support/mutex_holder.h"

#include <chrono>
#include <thread>

using namespace win32_test;

namespace
{

using MutexTest = ScaledTime;

// Whether another thread can take the mutex right now (it releases it again at once).
bool otherThreadCanTake(HANDLE mutex)
{
    DWORD result = 0;
    std::thread(
        [&]
        {
            result = WaitForSingleObject(mutex, 0);
            if (result == WAIT_OBJECT_0 || result == WAIT_ABANDONED)
                ReleaseMutex(mutex);
        })
        .join();
    return result != WAIT_TIMEOUT;
}

DWORD WINAPI takeAndEnd(LPVOID mutex)
{
    return WaitForSingleObject(static_cast<HANDLE>(mutex), INFINITE);
}

} // namespace

TEST_F(MutexTest, IsReenteredByItsOwnerAndFreeAfterAsManyReleases)
{
    const HANDLE mutex = CreateMutexA(nullptr, FALSE, nullptr);
    ASSERT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
    ASSERT_EQ(WaitForSingleObject(mutex, INFINITE), WAIT_OBJECT_0);
    EXPECT_FALSE(otherThreadCanTake(mutex));
    ASSERT_TRUE(ReleaseMutex(mutex));
    EXPECT_FALSE(otherThreadCanTake(mutex)) << "still held once";
    ASSERT_TRUE(ReleaseMutex(mutex));
    EXPECT_TRUE(otherThreadCanTake(mutex));
    CloseHandle(mutex);
}

TEST_F(MutexTest, ReleaseByAThreadThatDoesNotOwnItFailsWithNotOwner)
{
    const HANDLE mutex = CreateMutexA(nullptr, FALSE, nullptr);
    SetLastError(sentinel);
    EXPECT_FALSE(ReleaseMutex(mutex)) << "owned by nobody";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));

    ASSERT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
    BOOL released = TRUE;
    DWORD error = 0;
    std::thread(
        [&]
        {
            SetLastError(sentinel);
            released = ReleaseMutex(mutex);
            error = GetLastError();
        })
        .join();
    EXPECT_FALSE(released) << "owned by another thread";
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_NOT_OWNER));
    EXPECT_TRUE(ReleaseMutex(mutex));
    CloseHandle(mutex);
}

TEST_F(MutexTest, InitialOwnershipGoesToTheCreatorOnly)
{
    const std::string name = uniqueName("mutex");
    const HANDLE created = CreateMutexA(nullptr, TRUE, name.c_str());
    EXPECT_FALSE(otherThreadCanTake(created));

    HANDLE opened = nullptr;
    DWORD error = 0;
    std::thread(
        [&]
        {
            SetLastError(sentinel);
            opened = CreateMutexA(nullptr, TRUE, name.c_str());
            error = GetLastError();
        })
        .join();
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_TRUE(ReleaseMutex(created)) << "the creator owns it, once";
    EXPECT_TRUE(otherThreadCanTake(opened));
    CloseHandle(opened);
    CloseHandle(created);
}

TEST_F(MutexTest, NamedIsReenteredByItsOwnerThroughTwoHandles)
{
    const std::string name = uniqueName("mutex");
    const HANDLE first = CreateMutexA(nullptr, FALSE, name.c_str());
    const HANDLE second = CreateMutexA(nullptr, FALSE, name.c_str());
    ASSERT_EQ(WaitForSingleObject(first, 0), WAIT_OBJECT_0);
    ASSERT_EQ(WaitForSingleObject(second, 0), WAIT_OBJECT_0);
    EXPECT_FALSE(otherThreadCanTake(first));
    ASSERT_TRUE(ReleaseMutex(second));
    EXPECT_FALSE(otherThreadCanTake(second));
    ASSERT_TRUE(ReleaseMutex(first));
    EXPECT_TRUE(otherThreadCanTake(second));
    CloseHandle(first);
    CloseHandle(second);
}

TEST_F(MutexTest, OwnedByAThreadThatEndsIsAbandonedToTheNextWaiter)
{
    const std::string name = uniqueName("mutex");
    for (const char* mutexName : {static_cast<const char*>(nullptr), name.c_str()})
    {
        const HANDLE mutex = CreateMutexA(nullptr, FALSE, mutexName);
        const HANDLE thread = CreateThread(nullptr, 0, takeAndEnd, mutex, 0, nullptr);
        ASSERT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);

        EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_ABANDONED) << (mutexName ? "named" : "unnamed");
        ASSERT_TRUE(ReleaseMutex(mutex)) << "the abandoned mutex was handed to the waiter";
        EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0) << "abandoned only once";
        ReleaseMutex(mutex);
        CloseHandle(thread);
        CloseHandle(mutex);
    }
}

// ---- Across processes ---------------------------------------------------------------------------------

using vistra::testing::MutexHolder;

TEST_F(MutexTest, NamedHeldByAnotherProcessExcludesUntilItEnds)
{
    struct Case
    {
        const char* ending;
        bool killed;
        DWORD waitAfterwards;
    };
    for (const Case& ending : {Case{"release", false, WAIT_OBJECT_0}, Case{"exit", false, WAIT_ABANDONED},
                               Case{"exit", true, WAIT_ABANDONED}})
    {
        SCOPED_TRACE(std::string(ending.ending) + (ending.killed ? ", killed" : ""));
        const std::string name = uniqueName("mutex");
        const HANDLE mutex = CreateMutexA(nullptr, FALSE, name.c_str());
        MutexHolder holder(name, ending.ending);
        ASSERT_EQ(holder.waitUntilOwned(), WAIT_OBJECT_0);

        EXPECT_EQ(WaitForSingleObject(mutex, 0), static_cast<DWORD>(WAIT_TIMEOUT));
        EXPECT_EQ(WaitForSingleObject(mutex, 50), static_cast<DWORD>(WAIT_TIMEOUT));
        if (ending.killed)
            holder.kill();
        else
            holder.end();

        EXPECT_EQ(WaitForSingleObject(mutex, INFINITE), ending.waitAfterwards);
        ASSERT_TRUE(ReleaseMutex(mutex));
        EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0) << "released cleanly this time";
        ReleaseMutex(mutex);
        CloseHandle(mutex);
    }
}

TEST_F(MutexTest, NamedWaitsForAnotherProcessToRelease)
{
    const std::string name = uniqueName("mutex");
    const HANDLE mutex = CreateMutexA(nullptr, FALSE, name.c_str());
    MutexHolder holder(name, "release");
    ASSERT_EQ(holder.waitUntilOwned(), WAIT_OBJECT_0);

    DWORD result = 0;
    std::thread waiter([&] { result = WaitForSingleObject(mutex, INFINITE); });
    holder.end();
    waiter.join();
    EXPECT_EQ(result, WAIT_OBJECT_0);
    EXPECT_FALSE(ReleaseMutex(mutex)) << "the waiting thread owns it, not this one";
    CloseHandle(mutex);
}

TEST_F(MutexTest, AbandonedByItsLastUserIsNewForTheNextCreator)
{
    const std::string name = uniqueName("mutex");
    {
        MutexHolder holder(name, "exit");
        ASSERT_EQ(holder.waitUntilOwned(), WAIT_OBJECT_0);
        holder.end();
    }
    SetLastError(sentinel);
    const HANDLE mutex = CreateMutexA(nullptr, FALSE, name.c_str());
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS)) << "a new mutex";
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
    ReleaseMutex(mutex);
    CloseHandle(mutex);
}

TEST_F(MutexTest, NamedOpenInAnotherProcessAlreadyExists)
{
    const std::string name = uniqueName("mutex");
    MutexHolder holder(name, "release");
    ASSERT_EQ(holder.waitUntilOwned(), WAIT_OBJECT_0);
    SetLastError(sentinel);
    const HANDLE mutex = CreateMutexA(nullptr, TRUE, name.c_str());
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_FALSE(ReleaseMutex(mutex)) << "no initial ownership for an existing mutex";
    holder.end();
    CloseHandle(mutex);
}

TEST_F(MutexTest, NamedReleasedGoesToAWaiterOfAnotherProcessBeforeItsOwnerTakesItAgain)
{
    // The helper takes the mutex again at once after each release; each wait here must end before it
    // has gone round many times (one or two rounds when the hand-over works; a starved waiter sees
    // hundreds).
    constexpr long roundsAllowed = 20;
    const std::string name = uniqueName("mutex");
    const HANDLE mutex = CreateMutexA(nullptr, FALSE, name.c_str());
    MutexHolder owner(name, "loop");
    ASSERT_EQ(owner.waitUntilOwned(), WAIT_OBJECT_0);
    for (int wait = 0; wait < 10; ++wait)
    {
        const long roundsBefore = owner.rounds();
        ASSERT_EQ(WaitForSingleObject(mutex, INFINITE), WAIT_OBJECT_0);
        EXPECT_LE(owner.rounds() - roundsBefore, roundsAllowed) << "wait " << wait;
        ASSERT_TRUE(ReleaseMutex(mutex));
    }
    owner.end();
    CloseHandle(mutex);
}

TEST_F(MutexTest, NamedReleasedIsTakenAgainAtOnceUnlessALiveProcessWaitsForIt)
{
    for (const bool killed : {false, true})
    {
        SCOPED_TRACE(killed ? "the waiting process killed" : "the other process waiting");
        const std::string name = uniqueName("mutex");
        const HANDLE mutex = CreateMutexA(nullptr, FALSE, name.c_str());
        ASSERT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
        MutexHolder waiter(name, "release");
        waiter.waitUntilOpened();
        std::this_thread::sleep_for(std::chrono::milliseconds(500)); // it waits for the mutex by now
        if (killed)
            waiter.kill();

        ASSERT_TRUE(ReleaseMutex(mutex));
        const DWORD retaken = WaitForSingleObject(mutex, 0);
        if (retaken == WAIT_OBJECT_0)
            ReleaseMutex(mutex);
        if (killed)
            EXPECT_EQ(retaken, WAIT_OBJECT_0);
        else
        {
            EXPECT_EQ(retaken, static_cast<DWORD>(WAIT_TIMEOUT)) << "handed over to the waiting process";
            EXPECT_EQ(waiter.waitUntilOwned(), WAIT_OBJECT_0);
            waiter.end();
        }
        CloseHandle(mutex);
    }
}
