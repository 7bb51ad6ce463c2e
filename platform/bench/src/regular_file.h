#pragma once
// Inside the bench library: reading a file the bench names. Only a regular file is read, and no further
// than the size it had when it was opened, so a device, a FIFO or a folder in its place, or a file still
// growing, cannot hold the process or fill its memory.

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace vistra::bench
{

// Why a file was not read: "cannot be read", or "cannot be read: a FIFO, not a regular file".
class RegularFileError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class RegularFile
{
public:
    // Opens the file (without waiting for a FIFO's writer) and takes its size from the open descriptor;
    // anything but a regular file is refused.
    explicit RegularFile(const std::filesystem::path& path);
    ~RegularFile();
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;

    // The size when the file was opened: the caller checks it before reading.
    std::uintmax_t size() const { return bytes; }

    // The first size() bytes; a file that has shrunk meanwhile cannot be read.
    std::string contents() const;

private:
    int descriptor = -1;
    std::uintmax_t bytes = 0;
};

} // namespace vistra::bench
