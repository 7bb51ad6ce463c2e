// The system message table, in English, worded and line-ended as Windows words it.

#include <windows.h>

#include <cstring>
#include <string_view>

namespace
{

// Answers FormatMessageA from a fixed table of English system messages, each ending in CRLF as
// Windows words them. Only a lookup from the system is served: a caller's string, a module, a
// line-width limit or a null buffer is refused with ERROR_INVALID_PARAMETER. Language zero,
// neutral default or US English all read the same table, and any other language is refused. The
// code's text is copied with a terminating zero, either into the caller's buffer or into a
// LocalAlloc block whose address is stored through lpBuffer, and its length without the zero is
// returned.
struct Message
{
    DWORD code;
    // Every text is non-empty, so an empty view after the lookup can only mean that no entry
    // matched.
    std::string_view text;
};

// Scanned in full on each call, so the order of entries does not matter for the lookup.
constexpr Message systemMessages[] = {
    {ERROR_SUCCESS, "The operation completed successfully.\r\n"},
    {ERROR_INVALID_FUNCTION, "Incorrect function.\r\n"},
    {ERROR_FILE_NOT_FOUND, "The system cannot find the file specified.\r\n"},
    {ERROR_PATH_NOT_FOUND, "The system cannot find the path specified.\r\n"},
    {ERROR_TOO_MANY_OPEN_FILES, "The system cannot open the file.\r\n"},
    {ERROR_ACCESS_DENIED, "Access is denied.\r\n"},
    {ERROR_INVALID_HANDLE, "The handle is invalid.\r\n"},
    {ERROR_NOT_ENOUGH_MEMORY, "Not enough storage is available to process this command.\r\n"},
    {ERROR_INVALID_DATA, "The data is invalid.\r\n"},
    {ERROR_OUTOFMEMORY, "Not enough storage is available to complete this operation.\r\n"},
    {ERROR_NO_MORE_FILES, "There are no more files.\r\n"},
    {ERROR_NOT_READY, "The device is not ready.\r\n"},
    {ERROR_GEN_FAILURE, "A device attached to the system is not functioning.\r\n"},
    {ERROR_SHARING_VIOLATION,
     "The process cannot access the file because it is being used by another process.\r\n"},
    {ERROR_HANDLE_EOF, "Reached the end of the file.\r\n"},
    {ERROR_NOT_SUPPORTED, "The request is not supported.\r\n"},
    {ERROR_FILE_EXISTS, "The file exists.\r\n"},
    {ERROR_INVALID_PARAMETER, "The parameter is incorrect.\r\n"},
    {ERROR_BROKEN_PIPE, "The pipe has been ended.\r\n"},
    {ERROR_CALL_NOT_IMPLEMENTED, "This function is not supported on this system.\r\n"},
    {ERROR_SEM_TIMEOUT, "The semaphore timeout period has expired.\r\n"},
    {ERROR_INSUFFICIENT_BUFFER, "The data area passed to a system call is too small.\r\n"},
    {ERROR_INVALID_NAME, "The filename, directory name, or volume label syntax is incorrect.\r\n"},
    {ERROR_MOD_NOT_FOUND, "The specified module could not be found.\r\n"},
    {ERROR_PROC_NOT_FOUND, "The specified procedure could not be found.\r\n"},
    {ERROR_WAIT_NO_CHILDREN, "There are no child processes to wait for.\r\n"},
    {ERROR_DIR_NOT_EMPTY, "The directory is not empty.\r\n"},
    {ERROR_BAD_PATHNAME, "The specified path is invalid.\r\n"},
    {ERROR_ALREADY_EXISTS, "Cannot create a file when that file already exists.\r\n"},
    {ERROR_MORE_DATA, "More data is available.\r\n"},
    {WAIT_TIMEOUT, "The wait operation timed out.\r\n"},
    {ERROR_NO_MORE_ITEMS, "No more data is available.\r\n"},
    {ERROR_NOT_OWNER, "Attempt to release mutex not owned by caller.\r\n"},
    {ERROR_TOO_MANY_POSTS, "Too many posts were made to a semaphore.\r\n"},
    {ERROR_OPERATION_ABORTED,
     "The I/O operation has been aborted because of either a thread exit or an application request.\r\n"},
    {ERROR_IO_INCOMPLETE, "Overlapped I/O event is not in a signaled state.\r\n"},
    {ERROR_IO_PENDING, "Overlapped I/O operation is in progress.\r\n"},
    {ERROR_NOACCESS, "Invalid access to memory location.\r\n"},
    {ERROR_KEY_DELETED,
     "Illegal operation attempted on a registry key that has been marked for deletion.\r\n"},
    {ERROR_DEVICE_NOT_CONNECTED, "The device is not connected.\r\n"},
    {ERROR_NOT_FOUND, "Element not found.\r\n"},
    {ERROR_NO_SYSTEM_RESOURCES, "Insufficient system resources exist to complete the requested service.\r\n"},
    {ERROR_TIMEOUT, "This operation returned because the timeout period expired.\r\n"},
    {ERROR_RESOURCE_LANG_NOT_FOUND,
     "The specified resource language ID cannot be found in the image file.\r\n"},
};

bool isEnglishOrDefault(DWORD languageId)
{
    // Zero, neutral default and US English all get the English texts.
    return languageId == 0 || languageId == MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT) ||
           languageId == MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
}

} // namespace

extern "C" DWORD WINAPI FormatMessageA(DWORD dwFlags, LPCVOID, DWORD dwMessageId, DWORD dwLanguageId,
                                       LPSTR lpBuffer, DWORD nSize, va_list*)
{
    // Keeps only the three source bits, so FROM_SYSTEM combined with FROM_HMODULE or FROM_STRING
    // fails the check below.
    const DWORD source =
        dwFlags & (FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_FROM_SYSTEM);
    // The null check covers both modes, since with ALLOCATE_BUFFER lpBuffer is where the block's
    // address is written.
    if (source != FORMAT_MESSAGE_FROM_SYSTEM || (dwFlags & FORMAT_MESSAGE_MAX_WIDTH_MASK) != 0 ||
        lpBuffer == nullptr)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (!isEnglishOrDefault(dwLanguageId))
    {
        SetLastError(ERROR_RESOURCE_LANG_NOT_FOUND);
        return 0;
    }
    std::string_view text;
    // There is no break, so if a code appeared twice the last entry would win.
    for (const auto& message : systemMessages)
        if (message.code == dwMessageId)
            text = message.text;
    if (text.empty())
    {
        // No entry for the code gives ERROR_MR_MID_NOT_FOUND, as Windows reports a message number
        // missing from its table.
        SetLastError(ERROR_MR_MID_NOT_FOUND);
        return 0;
    }

    // The length excludes the terminating zero and is the return value: "Access is denied.\r\n" is
    // 19 characters and needs 20 bytes.
    const DWORD length = static_cast<DWORD>(text.size());
    char* target = lpBuffer;
    if ((dwFlags & FORMAT_MESSAGE_ALLOCATE_BUFFER) != 0)
    {
        // lpBuffer then points to the caller's pointer, which receives a block for LocalFree.
        const DWORD capacity = length + 1 > nSize ? length + 1 : nSize;
        // For that text with nSize 0 the block is 20 bytes; with nSize 64 it is 64, since nSize
        // then gives a minimum size.
        target = static_cast<char*>(LocalAlloc(LMEM_FIXED, capacity));
        if (target == nullptr)
            return 0;
        *reinterpret_cast<LPSTR*>(lpBuffer) = target;
    }
    else if (nSize < length + 1)
    {
        // Without allocation the caller's buffer must hold text and zero: nSize 19 for "Access is
        // denied.\r\n" fails, 20 succeeds.
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(target, text.data(), length);
    target[length] = '\0';
    return length;
}
