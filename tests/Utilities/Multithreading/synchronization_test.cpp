/*
 * Checks the Windows lock classes on a time-scaled fixture. The empty name gives a critical
 * section and any other name gives a named Windows mutex. Mutexes may be re-entered by their
 * holder but exclude other threads, including through a second object of the same name. The tests
 * also cover failing waits and creations, the semaphore and ScopedLock. Contender is the other
 * thread whose progress shows whether a lock is held.
 */
#include "Utilities/Exceptions/TraceGuard.h"
#include "Utilities/Multithreading/LockableImpl.h"
#include "Utilities/Multithreading/Mutex.h"
#include "Utilities/Multithreading/ScopedLock.h"

#include "../../support/scaled_time.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <optional>
#include <stdexcept>
#include <thread>
#include <type_traits>
#include <typeinfo>
#include <unistd.h>

using namespace Vandrel::Utilities::Multithreading;
using Vandrel::Utilities::Exceptions::InvalidArgumentException;
using Vandrel::Utilities::Exceptions::RuntimeException;

namespace
{

// Compared character for character with the text TryLock throws on an unnamed mutex.
const char* const criticalSectionTryLockText =
    "CriticalSection::TryLock: not yet implemented (TryEnterCriitcalSection not exists on  Win9X)";

class SynchronizationTest : public vistra::testing::ScaledTime
{
protected:
    // The test name and process id make each named kernel object distinct per test and per
    // concurrent test process.
    static std::string UniqueName()
    {
        return std::string("SynchronizationTest_") +
               ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
               std::to_string(getpid());
    }
};

// Another thread taking the lock (and releasing it at once) while the test looks on.
class Contender
{
public:
    // The thread starts here and blocks in ScopedLock until the lock is free; got turns true only
    // once it holds the lock. got is declared before thread, so it is initialised before the
    // thread can touch it.
    explicit Contender(Lockable& lock)
        : thread(
              [this, &lock]
              {
                  ScopedLock held(lock);
                  got = true;
              })
    {
    }
    // If GotItAtLast was never called, this waits for the thread, which only returns once the lock
    // has been released.
    ~Contender()
    {
        if (thread.joinable())
            thread.join();
    }

    // Whether it has the lock after a short while.
    bool GotItSoon()
    {
        Sleep(2000); // 20 ms at the bench's time scale
        return got;
    }

    // Whether it gets the lock at all (after the test has released it).
    bool GotItAtLast()
    {
        thread.join();
        thread = std::thread();
        return got;
    }

private:
    std::atomic<bool> got{false};
    std::thread thread;
};

// A traced caller, as the instrument library's methods are.
bool TracedTryLock(TryLockable& lock)
{
    VANDREL_TRACED_BEGIN
    return lock.TryLock(0);
    VANDREL_TRACED_END
}

} // namespace

// A critical section has no kernel handle, so waiting on what GetHandle returns fails. The named
// mutex's zero wait succeeds and takes ownership, which Unlock then returns.
TEST_F(SynchronizationTest, AnEmptyNameGivesACriticalSectionAnyOtherAWindowsMutex)
{
    const auto unnamed = CreateMutexImpl("");
    EXPECT_NE(dynamic_cast<CriticalSection*>(unnamed.get()), nullptr);
    EXPECT_EQ(WaitForSingleObject(unnamed->GetHandle(), 0), WAIT_FAILED) << "an address, not a handle";

    const auto named = CreateMutexImpl(UniqueName());
    EXPECT_NE(dynamic_cast<MutexImpl*>(named.get()), nullptr);
    EXPECT_EQ(WaitForSingleObject(named->GetHandle(), 0), WAIT_OBJECT_0);
    named->Unlock();
}

TEST_F(SynchronizationTest, MutexIsReenteredByItsHolderAndExcludesOthersInBothForms)
{
    // Both forms must let the holding thread lock again (inner) while a contender stays blocked
    // until the outer scope releases it.
    for (const std::string& name : {std::string(), UniqueName()})
    {
        SCOPED_TRACE(name.empty() ? "unnamed" : "named");
        Mutex mutex(name);
        std::optional<Contender> contender;
        {
            ScopedLock outer(mutex);
            {
                ScopedLock inner(mutex);
            }
            contender.emplace(mutex);
            EXPECT_FALSE(contender->GotItSoon()) << "still held by the outer scope";
        }
        EXPECT_TRUE(contender->GotItAtLast());
    }
}

// Two objects of one name share a kernel mutex. The checks run on other threads because the
// holding thread could re-enter. TryLock(-1) waits without limit until first.Unlock, and the
// waiter unlocks what it took.
TEST_F(SynchronizationTest, TwoNamedMutexesOfOneNameExcludeEachOther)
{
    Mutex first(UniqueName());
    Mutex second(UniqueName());
    first.Lock();
    bool triedAtOnce = true;
    std::thread([&] { triedAtOnce = second.TryLock(0); }).join();
    EXPECT_FALSE(triedAtOnce);

    std::atomic<bool> waitedWithoutLimit{false};
    std::thread waiter(
        [&]
        {
            waitedWithoutLimit = second.TryLock(-1);
            second.Unlock();
        });
    Sleep(2000);
    EXPECT_FALSE(waitedWithoutLimit);
    first.Unlock();
    waiter.join();
    EXPECT_TRUE(waitedWithoutLimit);
}

// Every timeout, including the unlimited -1, throws a plain std::runtime_error. Through a traced
// caller it becomes RuntimeException with the same text.
TEST_F(SynchronizationTest, TryLockOnAnUnnamedMutexThrowsTheCriticalSectionsText)
{
    Mutex mutex("");
    for (const std::int32_t milliseconds : {-1, 0, 100})
    {
        try
        {
            mutex.TryLock(milliseconds);
            ADD_FAILURE() << "no exception";
        }
        catch (const std::exception& error)
        {
            EXPECT_TRUE(typeid(error) == typeid(std::runtime_error));
            EXPECT_STREQ(error.what(), criticalSectionTryLockText);
        }
    }
    try
    {
        TracedTryLock(mutex);
        ADD_FAILURE() << "no exception";
    }
    catch (const RuntimeException& error)
    {
        EXPECT_STREQ(error.what(), criticalSectionTryLockText);
    }
}

TEST_F(SynchronizationTest, TryLockOnAnAbandonedMutexOwnsIt)
{
    Mutex mutex(UniqueName());
    // The thread exits still owning the mutex, leaving it abandoned.
    std::thread([&] { mutex.Lock(); }).join(); // ends without unlocking

    // The abandoned wait counts as success, and the caller now owns the mutex, as the blocked
    // contender shows.
    EXPECT_TRUE(mutex.TryLock(0));
    Contender contender(mutex);
    EXPECT_FALSE(contender.GotItSoon()) << "the caller holds it";
    mutex.Unlock();
    EXPECT_TRUE(contender.GotItAtLast());
}

// Closing the handle behind the MutexImpl makes every wait fail. Lock and TryLock must both throw
// InvalidArgumentException with two entries, throw site and guard, each naming the Win32Lockable
// method.
TEST_F(SynchronizationTest, AFailedWaitIsReportedByLockAndTryLock)
{
    MutexImpl mutex(UniqueName());
    CloseHandle(mutex.GetHandle());
    const auto expectInvalidMutex = [](const std::function<void()>& call, const char* method)
    {
        try
        {
            call();
            ADD_FAILURE() << method << ": no exception";
        }
        catch (const InvalidArgumentException& error)
        {
            EXPECT_STREQ(error.what(), "invalid mutex");
            ASSERT_EQ(error.GetTrace().size(), 2u) << "throw site and guard";
            for (const auto& entry : error.GetTrace())
            {
                EXPECT_NE(entry.find("Win32Lockable<"), std::string::npos) << entry;
                EXPECT_NE(entry.find(std::string(">::") + method + "(): "), std::string::npos) << entry;
            }
        }
    };
    expectInvalidMutex([&] { mutex.Lock(); }, "Lock");
    expectInvalidMutex([&] { mutex.TryLock(0); }, "TryLock");
}

TEST_F(SynchronizationTest, AMutexThatCannotBeCreatedFailsWithHandleIsNull)
{
    const std::string name = UniqueName();
    // The event holds the name, so creating a mutex of that name fails and the constructor throws.
    // The event is closed afterwards to free the name.
    const HANDLE event = CreateEventA(nullptr, FALSE, FALSE, name.c_str()); // the name is taken
    try
    {
        Mutex mutex(name);
        ADD_FAILURE() << "no exception";
    }
    catch (const InvalidArgumentException& error)
    {
        EXPECT_STREQ(error.what(), "handle is NULL");
        ASSERT_EQ(error.GetTrace().size(), 2u);
        EXPECT_NE(error.GetTrace()[0].find("Win32Lockable<"), std::string::npos) << error.GetTrace()[0];
    }
    CloseHandle(event);
}

TEST_F(SynchronizationTest, SemaphoreStartsAtOneAndIsNotReentrant)
{
    // Even with 2 as first argument the semaphore admits one at first: the same thread's second
    // TryLock(0) fails, and only Unlock lets a third succeed.
    const auto semaphore = CreateSemaphoreImpl(2, "");
    EXPECT_TRUE(semaphore->TryLock(0));
    EXPECT_FALSE(semaphore->TryLock(0));
    semaphore->Unlock();
    EXPECT_TRUE(semaphore->TryLock(0));
}

TEST(ScopedLock, UnlocksWhenItsScopeIsLeftByAnException)
{
    // ScopedLock cannot be copied, so no copy could release the lock a second time.
    static_assert(!std::is_copy_constructible_v<ScopedLock> && !std::is_copy_assignable_v<ScopedLock>);

    struct CountingLock : Lockable
    {
        int locks = 0;
        int unlocks = 0;
        void Lock() override { ++locks; }
        void Unlock() override { ++unlocks; }
    } lock;
    try
    {
        ScopedLock held(lock);
        EXPECT_EQ(lock.locks, 1);
        EXPECT_EQ(lock.unlocks, 0);
        throw std::runtime_error("leaving");
    }
    catch (const std::runtime_error&)
    {
    }
    // Leaving the scope by the exception released the lock exactly once.
    EXPECT_EQ(lock.unlocks, 1);
}
