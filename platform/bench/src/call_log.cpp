/*
 * Appends one "channel text" line per call to the file named by the VISTRA_BENCH_LOG environment
 * variable, which is read again on every call. The file is opened for append and closed for each
 * line, and nothing is written when the variable is unset or empty; quoted turns a C string into a
 * quoted, escaped token for such lines.
 */
#include "bench/call_log.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace vistra::bench
{

void writeLogLine(const std::string& channel, const std::string& text)
{
    // Function-local static, so writers on different threads take turns at the open, append and
    // close, and their lines do not interleave.
    static std::mutex logMutex;
    const char* path = std::getenv("VISTRA_BENCH_LOG");
    if (path == nullptr || *path == '\0')
        return;
    const std::string line = channel + " " + text + "\n";
    std::lock_guard lock(logMutex);
    if (std::FILE* file = std::fopen(path, "a"))
    {
        std::fwrite(line.data(), 1, line.size(), file);
        std::fclose(file);
    }
}

bool callLogEnabled()
{
    const char* path = std::getenv("VISTRA_BENCH_LOG");
    return path != nullptr && *path != '\0';
}

std::string quoted(const char* text)
{
    if (text == nullptr)
        return "null";
    std::string result = "\"";
    for (const char* at = text; *at != '\0'; ++at)
    {
        const auto c = static_cast<unsigned char>(*at);
        if (c == '"' || c == '\\')
            result += std::string("\\") + static_cast<char>(c);
        else if (c == '\n')
            result += "\\n";
        else if (c < 0x20 || c == 0x7F)
        {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            result += escaped;
        }
        else
            result += static_cast<char>(c);
    }
    return result + "\"";
}

} // namespace vistra::bench
