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

TEST_F(MutexTest, NamesNoProcessHoldsLeaveNothingInTheRuntimeFolder)
{
    // Lock files are named after the name's first 40 letters and digits, which these names share. The
    // process id leads them: the runtime folder is the user's, and this test may run in another process
    // at the same time (another build tree), whose files are not counted here.
    const std::string shared = std::to_string(::getpid()) + "_" + uniqueName("mutex");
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
