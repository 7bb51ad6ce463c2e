// What the stand-in's named mutexes leave in the runtime folder.

#include "win32_test_support.h"

#include "../../support/mutex_holder.h"

#include <bench/runtime_directory.h>
#include <cctype>
#include <filesystem>
#include <unistd.h>

using namespace win32_test;
using vistra::testing::MutexHolder;

using MutexTest = ScaledTime;

namespace
{

// The files of a name in the runtime folder: they are named after its first 40 letters and digits.
std::size_t filesOfName(const std::string& name)
{
    std::string readable;
    for (const char character : name)
        if (std::isalnum(static_cast<unsigned char>(character)) != 0 && readable.size() < 40)
            readable += character;
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(vistra::bench::runtimeDirectory()))
        count += entry.path().filename().string().starts_with("mutex-" + readable + "-") ? 1 : 0;
    return count;
}

} // namespace

TEST_F(MutexTest, NamesNoProcessHoldsLeaveNothingInTheRuntimeFolder)
{
    // The names share their first 40 letters and digits, and with them their files' names.
    const std::string shared = std::to_string(::getpid()) + "_" + uniqueName("mutex");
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
    EXPECT_EQ(filesOfName(shared), 0u);
}

// Processes killed while they hold a name leave its files; the next process to open any name removes
// them, and leaves the files of a name a live process holds.
TEST_F(MutexTest, FilesOfNamesWhoseUsersWereAllKilledAreRemovedByTheNextOpening)
{
    const std::string prefix = std::to_string(::getpid()) + "killed" + uniqueName("mutex");
    // Readable parts differ within their first 40 characters.
    const std::string dead = "dead" + prefix;
    const std::string live = "live" + prefix;
    MutexHolder liveOwner(live, "release");
    ASSERT_EQ(liveOwner.waitUntilOwned(), WAIT_OBJECT_0);
    {
        MutexHolder owner(dead, "exit");
        ASSERT_EQ(owner.waitUntilOwned(), WAIT_OBJECT_0);
        MutexHolder user(dead, "release");
        user.waitUntilOpened();
        owner.kill();
        user.kill();
    }
    EXPECT_EQ(filesOfName(dead), 2u);
    EXPECT_EQ(filesOfName(live), 2u);

    const HANDLE other = CreateMutexA(nullptr, FALSE, ("other" + prefix).c_str());
    EXPECT_EQ(filesOfName(dead), 0u);
    EXPECT_EQ(filesOfName(live), 2u);
    const HANDLE held = CreateMutexA(nullptr, FALSE, live.c_str());
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS)) << "the live mutex";
    EXPECT_EQ(WaitForSingleObject(held, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    liveOwner.end();
    CloseHandle(held);
    CloseHandle(other);
}
