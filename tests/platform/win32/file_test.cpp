// Drive C: as Windows' file calls see it: each expectation is Windows' result and error code. The
// files are the test's own, in a folder of their own (TestMachine), so these run over Windows itself
// too; file_stand_in_test.cpp tests the stand-in's sandbox drive.

#include <windows.h>

#include "test_machine.h"

#include <gtest/gtest.h>
#include <share.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

using vistra::testing::TestMachine;

namespace
{

// Turns a BOOL result into an error code. On success it gives ERROR_SUCCESS without reading
// GetLastError, so a leftover last error from an earlier call is never compared. On failure it
// must be called straight after the call, before anything else can overwrite the thread's last
// error.
DWORD errorOf(BOOL result)
{
    return result ? ERROR_SUCCESS : GetLastError();
}

TEST(Files, NamesAreFoundWithoutRegardToCase)
{
    TestMachine machine;
    machine.addFile("Vistra/inf/Oem5.inf", "[Version]\n");
    // The third argument true is what makes this file show FILE_ATTRIBUTE_READONLY below, next to
    // the archive attribute.
    machine.addFile("Vistra/drivers/ftd2xx.sys", "", true);

    // A file written since the last backup has the archive attribute.
    EXPECT_EQ(GetFileAttributesA("c:\\vistra\\INF\\OEM5.INF"), static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE));
    // Forward slashes work as separators. A folder reports only FILE_ATTRIBUTE_DIRECTORY, with no
    // archive attribute.
    EXPECT_EQ(GetFileAttributesA("C:/Vistra/inf"), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
    EXPECT_EQ(GetFileAttributesA("C:\\VISTRA\\DRIVERS\\FTD2XX.SYS"),
              static_cast<DWORD>(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE));

    // _SH_DENYNO opens the file with no sharing restriction. The "t" opens it in text mode, so the
    // "\n" written by addFile reads back as written.
    FILE* file = _fsopen("C:\\VISTRA\\INF\\oem5.INF", "rt", _SH_DENYNO);
    ASSERT_NE(file, nullptr);
    // Zero-filled so that a failing fgets leaves an empty string for EXPECT_STREQ to compare
    // rather than stack garbage.
    char line[32] = {};
    EXPECT_NE(std::fgets(line, sizeof(line), file), nullptr);
    EXPECT_STREQ(line, "[Version]\n");
    std::fclose(file);
    // Case is folded, but the name itself must match: oem6.inf differs from oem5.inf and is not
    // found.
    EXPECT_EQ(_fsopen("C:\\VISTRA\\INF\\oem6.inf", "r", _SH_DENYNO), nullptr);
}

TEST(Files, DeletingFollowsWindows)
{
    TestMachine machine;
    machine.addFile("Vistra/ro.sys", "", true);
    machine.addFile("Vistra/full/file.txt");
    machine.addFolder("Vistra/empty");

    // The sentinel makes sure ERROR_ACCESS_DENIED is set by DeleteFileA itself and was not left
    // over from before.
    SetLastError(0xDEAD);
    EXPECT_EQ(errorOf(DeleteFileA("C:\\Vistra\\ro.sys")), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(errorOf(SetFileAttributesA("C:\\Vistra\\ro.sys", FILE_ATTRIBUTE_NORMAL)), ERROR_SUCCESS);
    EXPECT_EQ(errorOf(DeleteFileA("C:\\Vistra\\ro.sys")), ERROR_SUCCESS);
    // The second delete of the same file gives ERROR_FILE_NOT_FOUND. A missing parent folder gives
    // ERROR_PATH_NOT_FOUND instead.
    EXPECT_EQ(errorOf(DeleteFileA("C:\\Vistra\\ro.sys")), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(errorOf(DeleteFileA("C:\\Vistra\\nowhere\\ro.sys")), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    // The calls do not cross over. DeleteFileA on a folder is ERROR_ACCESS_DENIED, and
    // RemoveDirectoryA on a file is ERROR_DIRECTORY.
    EXPECT_EQ(errorOf(DeleteFileA("C:\\Vistra\\empty")), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(errorOf(RemoveDirectoryA("C:\\Vistra\\full")), static_cast<DWORD>(ERROR_DIR_NOT_EMPTY));
    EXPECT_EQ(errorOf(RemoveDirectoryA("C:\\Vistra\\full\\file.txt")), static_cast<DWORD>(ERROR_DIRECTORY));
    EXPECT_EQ(errorOf(RemoveDirectoryA("C:\\Vistra\\EMPTY")), ERROR_SUCCESS);
    // Only ro.sys and the empty folder are gone. Folders are listed with a trailing slash.
    EXPECT_EQ(machine.driveContents(),
              (std::vector<std::string>{"Vistra/", "Vistra/full/", "Vistra/full/file.txt"}));
}

// Microsoft documents no order for FindFirstFile and FindNextFile: the names are compared sorted.
TEST(Files, WildcardSearchesFindTheMatchingNames)
{
    // "sub/x" makes a folder sub inside INF. The searches list sub itself but never x, because
    // they do not descend into folders.
    TestMachine machine;
    for (const char* name : {"oem10.inf", "OEM2.INF", "oem1.pnf", "k7trax.inf", "README", "sub/x"})
        machine.addFile(std::string("Vistra/INF/") + name);

    // A case with error 0 expects the search to succeed. Otherwise no handle is expected, only
    // that error. Patterns show three points: "*.*" also matches names without a dot (README, sub,
    // "." and ".."); "?" matches exactly one character, so oem10.inf fails "oem?.*"; matching
    // ignores case.
    const struct
    {
        const char* pattern;
        // Sorted by std::sort, which compares bytes, so upper-case names come first: "OEM2.INF" <
        // "README" < "k7trax.inf".
        std::vector<std::string> names; // sorted
        DWORD error;
    } cases[] = {
        {"C:\\Vistra\\INF\\*.*",
         {".", "..", "OEM2.INF", "README", "k7trax.inf", "oem1.pnf", "oem10.inf", "sub"},
         0},
        {"C:\\Vistra\\INF\\OEM*.INF", {"OEM2.INF", "oem10.inf"}, 0},
        {"C:\\Vistra\\INF\\oem?.*", {"OEM2.INF", "oem1.pnf"}, 0},
        {"C:\\VISTRA\\INF\\K7TRAX*", {"k7trax.inf"}, 0},
        {"C:\\Vistra\\*", {".", "..", "INF"}, 0},
        {"C:\\Vistra\\INF\\*.cat", {}, ERROR_FILE_NOT_FOUND},
        {"C:\\Vistra\\NOWHERE\\*.*", {}, ERROR_PATH_NOT_FOUND},
    };
    for (const auto& example : cases)
    {
        SCOPED_TRACE(example.pattern);
        WIN32_FIND_DATAA found;
        SetLastError(0xDEAD);
        HANDLE search = FindFirstFileA(example.pattern, &found);
        if (example.error != 0)
        {
            EXPECT_EQ(search, INVALID_HANDLE_VALUE);
            EXPECT_EQ(GetLastError(), example.error);
            continue;
        }
        ASSERT_NE(search, INVALID_HANDLE_VALUE);
        std::vector<std::string> names;
        // A do-while, because FindFirstFileA has already filled found with the first match.
        do
            names.push_back(found.cFileName);
        while (FindNextFileA(search, &found));
        // The loop ends when FindNextFileA fails. Its error is read before FindClose, which could
        // change it.
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
        EXPECT_TRUE(FindClose(search));
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, example.names);
    }
}

// Names with a character Windows does not allow in a name are invalid, whether or not such a file could
// be there.
TEST(Files, NamesWithForbiddenCharactersAreInvalid)
{
    TestMachine machine;
    machine.addFolder("Vistra");
    // The Vistra folder exists, so the error can only come from the name: '<', a tab and '|' are
    // each forbidden.
    for (const char* path : {"C:\\Vistra\\se<cret.txt", "C:\\Vistra\\tab\t", "C:\\Vistra\\pipe|"})
    {
        EXPECT_EQ(errorOf(DeleteFileA(path)), static_cast<DWORD>(ERROR_INVALID_NAME)) << path;
        EXPECT_EQ(errorOf(SetFileAttributesA(path, FILE_ATTRIBUTE_NORMAL)),
                  static_cast<DWORD>(ERROR_INVALID_NAME))
            << path;
    }
}

// Microsoft documents no error code for a drive that is not there: the calls only fail.
TEST(Files, CallsOnADriveThatIsNotThereFail)
{
    TestMachine machine;
    std::string missing;
    // Scans from Y: down to D: for a letter whose root has no attributes, and stops at the first
    // one found. The same letter then stands for a drive that is not there in every call below.
    for (char letter = 'Y'; letter >= 'D' && missing.empty(); --letter)
        if (GetFileAttributesA((std::string(1, letter) + ":\\").c_str()) == INVALID_FILE_ATTRIBUTES)
            missing = std::string(1, letter) + ":\\";
    ASSERT_FALSE(missing.empty()) << "every drive letter from D: to Y: is taken";
    const std::string file = missing + "secret.txt";
    EXPECT_FALSE(DeleteFileA(file.c_str())) << file;
    EXPECT_FALSE(SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_NORMAL)) << file;
    EXPECT_EQ(GetFileAttributesA(file.c_str()), INVALID_FILE_ATTRIBUTES) << file;
    WIN32_FIND_DATAA found;
    EXPECT_EQ(FindFirstFileA((missing + "*").c_str(), &found), INVALID_HANDLE_VALUE) << file;
}

} // namespace
