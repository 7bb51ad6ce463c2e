/*
 * Checks FormatMessageA on system message texts. systemText fetches a code's text in the default
 * language, with inserts ignored. The tests compare the exact wording, each ending in "\r\n", then
 * the failures for a code with no text, a language with no texts and a buffer one byte short. Last
 * comes the mode where the call allocates the buffer and the caller frees it with LocalFree.
 * Before each failing call the sentinel from the support header is set, so the expected error must
 * come from FormatMessageA itself.
 */
#include "win32_test_support.h"

#include <string>
#include <vector>

using namespace win32_test;

namespace
{

// FORMAT_MESSAGE_IGNORE_INSERTS leaves any %1-style inserts in a system text as they are, so no
// argument list is needed and nullptr is passed for it.
constexpr DWORD fromSystem = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;

std::string systemText(DWORD code)
{
    char buffer[512];
    // Language 0 lets the system pick the language. The returned length leaves out the terminating
    // NUL, and it is 0 on failure, so the result is then an empty string.
    const DWORD length = FormatMessageA(fromSystem, nullptr, code, 0, buffer, sizeof buffer, nullptr);
    return std::string(buffer, length);
}

} // namespace

TEST(FormatMessage, GivesTheSystemTextsAsWindowsWordsThem)
{
    struct Case
    {
        DWORD code;
        const char* text;
    };
    const Case cases[] = {
        {ERROR_SUCCESS, "The operation completed successfully.\r\n"},
        {ERROR_FILE_NOT_FOUND, "The system cannot find the file specified.\r\n"},
        {ERROR_ACCESS_DENIED, "Access is denied.\r\n"},
        {ERROR_INVALID_HANDLE, "The handle is invalid.\r\n"},
        {ERROR_GEN_FAILURE, "A device attached to the system is not functioning.\r\n"},
        {ERROR_INVALID_PARAMETER, "The parameter is incorrect.\r\n"},
        {ERROR_SEM_TIMEOUT, "The semaphore timeout period has expired.\r\n"},
        {ERROR_INSUFFICIENT_BUFFER, "The data area passed to a system call is too small.\r\n"},
        {ERROR_NO_MORE_ITEMS, "No more data is available.\r\n"},
        {ERROR_NOT_OWNER, "Attempt to release mutex not owned by caller.\r\n"},
        {ERROR_TOO_MANY_POSTS, "Too many posts were made to a semaphore.\r\n"},
        {ERROR_OPERATION_ABORTED,
         "The I/O operation has been aborted because of either a thread exit or an application request.\r\n"},
        {ERROR_IO_INCOMPLETE, "Overlapped I/O event is not in a signaled state.\r\n"},
        {ERROR_IO_PENDING, "Overlapped I/O operation is in progress.\r\n"},
        {ERROR_DEVICE_NOT_CONNECTED, "The device is not connected.\r\n"},
        {ERROR_NO_SYSTEM_RESOURCES,
         "Insufficient system resources exist to complete the requested service.\r\n"},
    };
    // The code is streamed on a mismatch, so the failing entry can be told apart.
    for (const Case& expected : cases)
        EXPECT_EQ(systemText(expected.code), expected.text) << expected.code;
}

TEST(FormatMessage, FailsForACodeWithoutText)
{
    char buffer[64] = "untouched";
    SetLastError(sentinel);
    // Only the return value and the last error are checked, not what is left in the buffer.
    EXPECT_EQ(FormatMessageA(fromSystem, nullptr, 0x2F0F0F0F, 0, buffer, sizeof buffer, nullptr), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MR_MID_NOT_FOUND));
}

// An English Windows has no German texts. Wine carries the messages in every language: the case runs
// on Windows and over the stand-in (tests/platform/win32/CMakeLists.txt).
TEST(FormatMessage, FailsForALanguageWithoutTexts)
{
    char buffer[64] = "untouched";
    SetLastError(sentinel);
    EXPECT_EQ(FormatMessageA(fromSystem, nullptr, ERROR_ACCESS_DENIED, MAKELANGID(0x07, SUBLANG_DEFAULT),
                             buffer, sizeof buffer, nullptr),
              0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_LANG_NOT_FOUND));
}

// The two tests below take the text from the system: its wording is checked above.
TEST(FormatMessage, FailsWhenTheTextAndItsTerminatorDoNotFit)
{
    const std::string text = systemText(ERROR_ACCESS_DENIED);
    ASSERT_FALSE(text.empty());
    // Exactly text.size() bytes leaves room for the characters but not for the terminating NUL.
    // For example, a 19-character text fails with a 19-byte buffer and succeeds with 20.
    std::vector<char> buffer(text.size());
    SetLastError(sentinel);
    EXPECT_EQ(FormatMessageA(fromSystem, nullptr, ERROR_ACCESS_DENIED, 0, buffer.data(),
                             static_cast<DWORD>(buffer.size()), nullptr),
              0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));

    buffer.resize(text.size() + 1);
    EXPECT_EQ(FormatMessageA(fromSystem, nullptr, ERROR_ACCESS_DENIED, 0, buffer.data(),
                             static_cast<DWORD>(buffer.size()), nullptr),
              text.size());
    EXPECT_STREQ(buffer.data(), text.c_str());
}

TEST(FormatMessage, AllocatesTheBufferForLocalFreeOnRequest)
{
    const std::string expected = systemText(ERROR_ACCESS_DENIED);
    ASSERT_FALSE(expected.empty());
    LPSTR text = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the buffer argument is the address of an LPSTR, passed
    // cast to LPSTR. The size 0 is the minimum to allocate, and the system allocates the text with
    // LocalAlloc.
    const DWORD length =
        FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | fromSystem, nullptr, ERROR_ACCESS_DENIED,
                       MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<LPSTR>(&text), 0, nullptr);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(length, expected.size());
    EXPECT_STREQ(text, expected.c_str());
    // LocalFree returns NULL when it frees the block.
    EXPECT_EQ(LocalFree(text), nullptr);
}
