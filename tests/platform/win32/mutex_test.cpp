/*
 * Checks Win32 mutex behaviour, first within one process and then across processes. Within one
 * process it covers recursion counts, ownership kept per thread, initial ownership, and
 * abandonment when an owning thread ends. The cross-process cases drive a MutexHolder helper
 * through an ending mode ("release", "exit" or "loop"). Each waits until the helper has opened or
 * owns the name, then ends or kills it. Two tests count the lock files named mutexes leave in the
 * runtime folder: those starting with "mutex-", then the name's first 40 letters and digits, then
 * "-". The fixture base, uniqueName and sentinel come from the support header.
 */
#include "win32_test_support.h"

#include "../../support/mutex_holder.h"

#include <bench/runtime_directory.h>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <thread>

using namespace win32_test;

namespace
{

// Probing from a new thread is needed because the mutex is recursive: the owning thread's own wait
// would always succeed. The probe releases anything it took, so ownership is unchanged afterwards.
// Every result but WAIT_TIMEOUT counts as taken, WAIT_ABANDONED included.
struct MutexTest : ScaledTime
{
    // Whether another thread can take the mutex right now (it releases it again at once).
    static bool otherThreadCanTake(HANDLE mutex)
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
};

// Thread routine that takes the mutex and returns without releasing it, so the thread ends as its
// owner. The wait result becomes the thread's exit code.
DWORD WINAPI takeAndEnd(LPVOID mutex)
{
    return WaitForSingleObject(static_cast<HANDLE>(mutex), INFINITE);
}

} // namespace

TEST_F(MutexTest, IsReenteredByItsOwnerAndFreeAfterAsManyReleases)
{
    const HANDLE mutex = CreateMutexA(nullptr, FALSE, nullptr);
    // Two successful waits by the owner leave a count of two. One release still keeps others out,
    // and the second frees the mutex.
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
    // Fails for a mutex nobody owns, and below for one that another thread owns.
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
    // The creator's TRUE gives it ownership at once, with no wait needed.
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
    // A TRUE from the second CreateMutexA of the same name gets ERROR_ALREADY_EXISTS. One release
    // by the creator is then enough to free the mutex.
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
    // Both handles name one mutex, so the two waits count on the same owner, and a release through
    // either handle lowers that count.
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
    // Runs once unnamed (nullptr) and once named.
    for (const char* mutexName : {static_cast<const char*>(nullptr), name.c_str()})
    {
        const HANDLE mutex = CreateMutexA(nullptr, FALSE, mutexName);
        const HANDLE thread = CreateThread(nullptr, 0, takeAndEnd, mutex, 0, nullptr);
        // Waiting on the thread handle guarantees the thread has ended owning the mutex before the
        // check.
        ASSERT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);

        // WAIT_ABANDONED still hands ownership to the waiter, which is why ReleaseMutex succeeds
        // next.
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
    // Each case is the helper's ending mode, whether it is killed, and what this process's wait
    // then returns. Only a helper that releases gives WAIT_OBJECT_0. Ending without releasing, or
    // being killed, abandons the mutex.
    for (const Case& ending : {Case{"release", false, WAIT_OBJECT_0}, Case{"exit", false, WAIT_ABANDONED},
                               Case{"exit", true, WAIT_ABANDONED}})
    {
        SCOPED_TRACE(std::string(ending.ending) + (ending.killed ? ", killed" : ""));
        const std::string name = uniqueName("mutex");
        const HANDLE mutex = CreateMutexA(nullptr, FALSE, name.c_str());
        MutexHolder holder(name, ending.ending);
        ASSERT_EQ(holder.waitUntilOwned(), WAIT_OBJECT_0);

        // Both the immediate wait and a 50 ms wait time out while the helper owns the mutex.
        EXPECT_EQ(WaitForSingleObject(mutex, 0), static_cast<DWORD>(WAIT_TIMEOUT));
        EXPECT_EQ(WaitForSingleObject(mutex, 50), static_cast<DWORD>(WAIT_TIMEOUT));
        if (ending.killed)
            holder.kill();
        else
            holder.end();

        // An INFINITE wait returns only once the helper's ending hands the mutex over.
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
    // The waiter thread starts before holder.end, so it is already blocked when the helper
    // releases.
    std::thread waiter([&] { result = WaitForSingleObject(mutex, INFINITE); });
    holder.end();
    waiter.join();
    EXPECT_EQ(result, WAIT_OBJECT_0);
    // The mutex went to the waiter thread, so this thread's release fails.
    EXPECT_FALSE(ReleaseMutex(mutex)) << "the waiting thread owns it, not this one";
    CloseHandle(mutex);
}

TEST_F(MutexTest, AbandonedByItsLastUserIsNewForTheNextCreator)
{
    const std::string name = uniqueName("mutex");
    {
        MutexHolder holder(name, "exit");
        ASSERT_EQ(holder.waitUntilOwned(), WAIT_OBJECT_0);
        // The helper ends owning the mutex, and no other handle to the name is open here.
        holder.end();
    }
    SetLastError(sentinel);
    const HANDLE mutex = CreateMutexA(nullptr, FALSE, name.c_str());
    // The sentinel proves ERROR_SUCCESS was set, not left over. With the last user gone, the name
    // starts a new mutex that is neither abandoned nor owned.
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
    // Asking for initial ownership of an existing mutex gives none, so there is nothing to
    // release.
    EXPECT_FALSE(ReleaseMutex(mutex)) << "no initial ownership for an existing mutex";
    holder.end();
    CloseHandle(mutex);
}

TEST_F(MutexTest, NamesNoProcessHoldsLeaveNothingInTheRuntimeFolder)
{
    // Lock files are named after the name's first 40 letters and digits, which these names share. The
    // process id leads them: the runtime folder is the user's, and this test may run in another process
    // at the same time (another build tree), whose files are not counted here.
    const std::string shared = std::to_string(::getpid()) + "_" + uniqueName("mutex");
    // Builds the same readable prefix from which the lock files take their names: letters and
    // digits only, at most 40.
    std::string readable;
    for (const char character : shared)
        if (std::isalnum(static_cast<unsigned char>(character)) != 0 && readable.size() < 40)
            readable += character;
    const auto lockFiles = [&]
    {
        std::size_t count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(vistra::bench::runtimeDirectory()))
            count += entry.path().filename().string().starts_with("mutex-" + readable + "-") ? 1 : 0;
        return count;
    };
    // Twenty names share one readable prefix. In each round the helper takes the mutex from this
    // process, ends without releasing, and the second handle must see WAIT_ABANDONED on the same
    // mutex. Once both handles are closed, nothing may be left.
    for (int index = 0; index < 20; ++index)
    {
        const std::string name = shared + "_" + std::to_string(index);
        const HANDLE first = CreateMutexA(nullptr, FALSE, name.c_str());
        const HANDLE second = CreateMutexA(nullptr, FALSE, name.c_str());
        EXPECT_EQ(WaitForSingleObject(first, 0), WAIT_OBJECT_0);
        MutexHolder holder(name, "exit");
        ReleaseMutex(first);
        ASSERT_EQ(holder.waitUntilOwned(), WAIT_OBJECT_0);
        holder.end();
        EXPECT_EQ(WaitForSingleObject(second, INFINITE), static_cast<DWORD>(WAIT_ABANDONED))
            << "still the same mutex";
        ReleaseMutex(second);
        CloseHandle(first);
        CloseHandle(second);
    }
    EXPECT_EQ(lockFiles(), 0u);
}

// A runtime folder of this test's own (its helpers inherit it): no other test process opening a name
// removes what this test counts.
class OwnRuntimeFolder
{
public:
    // Saves the current XDG_RUNTIME_DIR and sets it to a new temporary folder. mkdtemp replaces
    // the XXXXXX in place, which is why it gets the string's writable data().
    OwnRuntimeFolder()
    {
        const char* current = std::getenv("XDG_RUNTIME_DIR");
        previous = current != nullptr ? std::optional<std::string>(current) : std::nullopt;
        std::string pattern = (std::filesystem::temp_directory_path() / "mutex-runtime-XXXXXX").string();
        folder = ::mkdtemp(pattern.data());
        ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    }
    // Restores the saved value, or unsets the variable if it had none, then deletes the folder and
    // everything in it.
    ~OwnRuntimeFolder()
    {
        if (previous)
            ::setenv("XDG_RUNTIME_DIR", previous->c_str(), 1);
        else
            ::unsetenv("XDG_RUNTIME_DIR");
        std::filesystem::remove_all(folder);
    }
    // Copying is deleted because each copy would restore the variable and remove the folder again.
    OwnRuntimeFolder(const OwnRuntimeFolder&) = delete;
    OwnRuntimeFolder& operator=(const OwnRuntimeFolder&) = delete;

private:
    // Empty when XDG_RUNTIME_DIR was unset, so the destructor unsets it rather than setting an
    // empty value.
    std::optional<std::string> previous;
    std::string folder;
};

// Processes killed while they hold a name leave its files; the next process to open any name removes
// them, and leaves the files of a name a live process holds.
TEST_F(MutexTest, FilesOfNamesWhoseUsersWereAllKilledAreRemovedByTheNextOpening)
{
    // Declared before the helpers, so it is destroyed after them and the folder outlives every
    // helper process.
    const OwnRuntimeFolder runtimeFolder;
    const std::string prefix = std::to_string(::getpid()) + "killed" + uniqueName("mutex");
    const auto filesOf = [](const std::string& name)
    {
        std::string readable;
        for (const char character : name)
            if (std::isalnum(static_cast<unsigned char>(character)) != 0 && readable.size() < 40)
                readable += character;
        std::size_t count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(vistra::bench::runtimeDirectory()))
            count += entry.path().filename().string().starts_with("mutex-" + readable + "-") ? 1 : 0;
        return count;
    };
    // Readable parts differ within their first 40 characters.
    const std::string dead = "dead" + prefix;
    const std::string live = "live" + prefix;
    MutexHolder liveOwner(live, "release");
    ASSERT_EQ(liveOwner.waitUntilOwned(), WAIT_OBJECT_0);
    {
        // The owner takes the dead name, and the user opens it and then waits. Killing both leaves
        // the name with no live user.
        MutexHolder owner(dead, "exit");
        ASSERT_EQ(owner.waitUntilOwned(), WAIT_OBJECT_0);
        MutexHolder user(dead, "release");
        user.waitUntilOpened();
        owner.kill();
        user.kill();
    }
    // Two files remain for each name, with nothing cleaned up yet.
    EXPECT_EQ(filesOf(dead), 2u);
    EXPECT_EQ(filesOf(live), 2u);

    // Opening an unrelated name is what removes the dead name's files. The live name keeps its
    // files.
    const HANDLE other = CreateMutexA(nullptr, FALSE, ("other" + prefix).c_str());
    EXPECT_EQ(filesOf(dead), 0u);
    EXPECT_EQ(filesOf(live), 2u);
    // The live name is still the helper's mutex: it already exists and is owned.
    const HANDLE held = CreateMutexA(nullptr, FALSE, live.c_str());
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS)) << "the live mutex";
    EXPECT_EQ(WaitForSingleObject(held, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    liveOwner.end();
    CloseHandle(held);
    CloseHandle(other);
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
        // The helper's round count is read just before the wait. The difference after it is how
        // many times the helper retook the mutex while this process waited.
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
        // This process owns the mutex first, so the helper blocks in its wait.
        ASSERT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
        MutexHolder waiter(name, "release");
        waiter.waitUntilOpened();
        std::this_thread::sleep_for(std::chrono::milliseconds(500)); // it waits for the mutex by now
        if (killed)
            waiter.kill();

        // With a live waiter the release hands the mutex to it, so the immediate retake times out.
        // With the waiter killed, no one is owed the mutex and it is retaken at once.
        ASSERT_TRUE(ReleaseMutex(mutex));
        const DWORD retaken = WaitForSingleObject(mutex, 0);
        if (retaken == WAIT_OBJECT_0)
            ReleaseMutex(mutex);
        if (killed)
            EXPECT_EQ(retaken, WAIT_OBJECT_0);
        else
        {
            EXPECT_EQ(retaken, static_cast<DWORD>(WAIT_TIMEOUT)) << "handed over to the waiting process";
            // The helper then reports that it owns the mutex.
            EXPECT_EQ(waiter.waitUntilOwned(), WAIT_OBJECT_0);
            waiter.end();
        }
        CloseHandle(mutex);
    }
}
