// The stand-in's drive C:, inside the sandbox folder: nothing outside it is reached, and host names
// Windows cannot have are not seen. Each expectation is Windows' result and error code; file_test.cpp
// has the cases that run over Windows too.

#include "../../support/temporary_machine.h"

#include <gtest/gtest.h>
#include <share.h>
#include <windows.h>

#include <atomic>
#include <fcntl.h>
#include <filesystem>
#include <stdio.h>
#include <thread>
#include <unistd.h>

using vistra::testing::TemporaryMachine;

namespace
{

// Turns a BOOL result into ERROR_SUCCESS or the last error, so one expectation checks both the
// outcome and the code.
DWORD errorOf(BOOL result)
{
    return result ? ERROR_SUCCESS : GetLastError();
}

// Windows documents no order for FindFirstFile and FindNextFile (file_test.cpp compares sorted names);
// the stand-in lists as NTFS does: "." and ".." (not at the root), then by upper-cased name.
TEST(Files, StandInSearchesListInNtfsOrder)
{
    TemporaryMachine machine;
    // Upper-cased, OEM1.PNF sorts before OEM10.INF because '.' is below '0'; sub/x makes a folder
    // sub, listed by its own name.
    for (const char* name : {"oem10.inf", "OEM2.INF", "oem1.pnf", "k7trax.inf", "README", "sub/x"})
        machine.addFile(std::string("WINDOWS/INF/") + name);
    machine.addFile("k7.txt");

    const struct
    {
        const char* pattern;
        std::vector<std::string> names;
    } cases[] = {
        {"C:\\WINDOWS\\INF\\*.*",
         {".", "..", "k7trax.inf", "oem1.pnf", "oem10.inf", "OEM2.INF", "README", "sub"}},
        {"C:\\*", {"k7.txt", "WINDOWS"}},
    };
    for (const auto& example : cases)
    {
        WIN32_FIND_DATAA found;
        HANDLE search = FindFirstFileA(example.pattern, &found);
        ASSERT_NE(search, INVALID_HANDLE_VALUE) << example.pattern;
        std::vector<std::string> names;
        do
            names.push_back(found.cFileName);
        while (FindNextFileA(search, &found));
        FindClose(search);
        EXPECT_EQ(names, example.names) << example.pattern;
    }
}

TEST(Files, NothingOutsideTheDriveIsReached)
{
    TemporaryMachine machine;
    TemporaryMachine::write(machine.outside() + "/secret.txt", "keep");
    // A link inside the drive that leads to the outside folder holding secret.txt.
    std::filesystem::create_directory_symlink(machine.outside(), machine.drive() + "/link");

    const struct
    {
        const char* path;
        DWORD error;
    } cases[] = {
        {"C:\\..\\secret.txt", ERROR_FILE_NOT_FOUND},
        {"C:\\WINDOWS\\..\\..\\..\\secret.txt", ERROR_FILE_NOT_FOUND},
        {"..\\secret.txt", ERROR_FILE_NOT_FOUND},
        {"C:\\link\\secret.txt", ERROR_ACCESS_DENIED},
        {"C:\\link", ERROR_ACCESS_DENIED},
        {"\\\\server\\share\\secret.txt", ERROR_BAD_PATHNAME},
        {"C:\\se<cret.txt", ERROR_INVALID_NAME},
    };
    for (const auto& example : cases)
    {
        EXPECT_EQ(errorOf(SetFileAttributesA(example.path, FILE_ATTRIBUTE_NORMAL)), example.error)
            << example.path;
        EXPECT_EQ(errorOf(DeleteFileA(example.path)), example.error) << example.path;
    }
    // Neither the outside file nor the link was changed by the calls.
    EXPECT_EQ(TemporaryMachine::read(machine.outside() + "/secret.txt"), "keep");
    EXPECT_TRUE(std::filesystem::is_symlink(machine.drive() + "/link"));
}

TEST(Files, WindowsFolderIsOnTheSandboxDrive)
{
    TemporaryMachine machine;
    char folder[MAX_PATH];
    // C:\WINDOWS is 10 characters; a 10-byte buffer has no room for the terminator, so the call
    // returns the size needed, 11.
    EXPECT_EQ(GetWindowsDirectoryA(folder, sizeof(folder)), 10u);
    EXPECT_STREQ(folder, "C:\\WINDOWS");
    EXPECT_EQ(GetWindowsDirectoryA(folder, 10), 11u);

    auto config = vistra::bench::current();
    // With a root that does not exist the call fails with ERROR_PATH_NOT_FOUND.
    config.windows.root = machine.outside() + "/missing";
    vistra::bench::configure(config);
    EXPECT_EQ(GetWindowsDirectoryA(folder, sizeof(folder)), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

TEST(Files, NamesWindowsCannotHaveAreNeitherListedNorReached)
{
    TemporaryMachine machine;
    machine.addFile("WINDOWS/INF/k7trax.inf", "keep");
    // A host name holding backslashes, which Windows reads as separators, so this entry is never
    // listed.
    machine.addFile("WINDOWS/system32/DRVSTORE/k7trax\\..\\..\\..\\INF/x.inf");
    for (const char* name :
         {"a:b", "star*", "what?", "quote\"", "lt<", "gt>", "pipe|", "tab\t", "back\\slash"})
        machine.addFile(std::string("WINDOWS/odd/") + name);
    machine.addFile("WINDOWS/odd/plain.txt");

    const auto listed = [](const char* pattern)
    {
        std::vector<std::string> names;
        WIN32_FIND_DATAA found;
        HANDLE search = FindFirstFileA(pattern, &found);
        if (search == INVALID_HANDLE_VALUE)
            return names;
        do
            names.emplace_back(found.cFileName);
        while (FindNextFileA(search, &found));
        FindClose(search);
        return names;
    };
    // Of the odd folder only plain.txt is listed.
    EXPECT_EQ(listed("C:\\WINDOWS\\odd\\*"), (std::vector<std::string>{".", "..", "plain.txt"}));
    EXPECT_EQ(listed("C:\\WINDOWS\\system32\\DRVSTORE\\k7trax*"), std::vector<std::string>{});
    EXPECT_EQ(errorOf(DeleteFileA("C:\\WINDOWS\\odd\\tab\t")), static_cast<DWORD>(ERROR_INVALID_NAME));
    // The host name's backslashes are separators of the Windows path: its ".." is resolved on the Windows
    // path, which names C:\WINDOWS\INF (not empty).
    EXPECT_EQ(errorOf(RemoveDirectoryA("C:\\WINDOWS\\system32\\DRVSTORE\\k7trax\\..\\..\\..\\INF")),
              static_cast<DWORD>(ERROR_DIR_NOT_EMPTY));
    // The INF file keeps its attributes, so the calls above changed nothing there.
    EXPECT_EQ(GetFileAttributesA("C:\\WINDOWS\\INF\\k7trax.inf"), static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE));
}

TEST(Files, RootThatIsALinkIsRefused)
{
    TemporaryMachine machine;
    machine.addFile("WINDOWS/INF/oem1.inf");
    std::filesystem::create_directory_symlink(machine.drive(), machine.outside() + "/linked-drive");
    auto config = vistra::bench::current();
    config.windows.root = machine.outside() + "/linked-drive";
    vistra::bench::configure(config);
    // A root reached through a symbolic link is refused outright, for delete and for open alike,
    // and the file behind the link is kept.
    EXPECT_EQ(errorOf(DeleteFileA("C:\\WINDOWS\\INF\\oem1.inf")), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    EXPECT_EQ(_fsopen("C:\\WINDOWS\\INF\\oem1.inf", "r", _SH_DENYNO), nullptr);
    EXPECT_TRUE(std::filesystem::exists(machine.drive() + "/WINDOWS/INF/oem1.inf"));
}

// A folder on the way swapped for a link to an outside folder while the calls run: every call acts inside
// the drive or fails, never on the outside file.
TEST(Files, FolderSwappedForALinkDuringACallIsNotFollowed)
{
    TemporaryMachine machine;
    machine.addFolder("WINDOWS/INF");
    TemporaryMachine::write(machine.outside() + "/k7trax.INF", "outside");
    // 0444 makes the outside file read-only; its removal or a write bit on it marks the outside as
    // reached.
    chmod((machine.outside() + "/k7trax.INF").c_str(), 0444);
    std::filesystem::create_directory_symlink(machine.outside(), machine.drive() + "/WINDOWS/swap");
    // Folder descriptors let the swapper and the file creation act on the real folders however the
    // names move.
    const int windows = ::open((machine.drive() + "/WINDOWS").c_str(), O_RDONLY | O_DIRECTORY);
    const int inf = ::open((machine.drive() + "/WINDOWS/INF").c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(windows, 0);
    ASSERT_GE(inf, 0);

    std::atomic<bool> stop = false;
    std::thread swapper(
        [&]
        {
            while (!stop)
                ::renameat2(windows, "INF", windows, "swap", RENAME_EXCHANGE);
        });
    const auto outsideIntact = [&]
    {
        struct stat info
        {
        };
        // True while the outside file exists with no write bit set.
        return ::stat((machine.outside() + "/k7trax.INF").c_str(), &info) == 0 && (info.st_mode & 0222) == 0;
    };
    int attempts = 0;
    // Up to 3000 rounds, stopping early once the outside file is touched.
    for (; attempts < 3000 && outsideIntact(); ++attempts)
    {
        ::close(::openat(inf, "k7trax.INF", O_CREAT | O_WRONLY, 0444));
        SetFileAttributesA("C:\\WINDOWS\\INF\\k7trax.INF", FILE_ATTRIBUTE_NORMAL);
        DeleteFileA("C:\\WINDOWS\\INF\\k7trax.INF");
        if (FILE* file = _fsopen("C:\\WINDOWS\\INF\\k7trax.INF", "w", _SH_DENYNO))
            std::fclose(file);
    }
    stop = true;
    swapper.join();
    ::close(inf);
    ::close(windows);
    EXPECT_TRUE(outsideIntact()) << "after " << attempts << " calls";
    EXPECT_EQ(TemporaryMachine::read(machine.outside() + "/k7trax.INF"), "outside");
}

} // namespace
