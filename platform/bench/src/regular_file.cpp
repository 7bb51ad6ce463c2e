/*
 * Opens a file read-only without blocking, refuses anything fstat does not report as a regular
 * file, and keeps the descriptor together with the size it had when opened. The constructor closes
 * the descriptor itself before throwing, because a destructor never runs for an object whose
 * constructor threw. Otherwise the destructor closes it. contents() then reads exactly that many
 * bytes, however many read calls it takes.
 */
#include "regular_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vistra::bench
{
namespace
{

// Picks the reason by file type. A failed fstat arrives here with the zero-initialised mode, which
// matches none of the tests and gives the plain message.
std::string notRegular(mode_t mode)
{
    if (S_ISDIR(mode))
        return "cannot be read: a folder, not a regular file";
    if (S_ISFIFO(mode))
        return "cannot be read: a FIFO, not a regular file";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "cannot be read: a device, not a regular file";
    return "cannot be read: not a regular file";
}

} // namespace

RegularFile::RegularFile(const std::filesystem::path& path)
    : descriptor(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY))
{
    if (descriptor < 0)
        throw RegularFileError("cannot be read");
    struct stat info
    {
    };
    if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode))
    {
        const mode_t mode = info.st_mode;
        ::close(descriptor);
        throw RegularFileError(notRegular(mode));
    }
    bytes = static_cast<std::uintmax_t>(info.st_size);
}

RegularFile::~RegularFile()
{
    ::close(descriptor);
}

std::string RegularFile::contents() const
{
    std::string text(static_cast<std::size_t>(bytes), '\0');
    for (std::size_t done = 0; done < text.size();)
    {
        const ssize_t got = ::read(descriptor, text.data() + done, text.size() - done);
        // A read interrupted by a signal is retried without advancing done.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw RegularFileError("cannot be read");
        // Zero bytes before the opened size is reached means the file ended early.
        if (got == 0)
            throw RegularFileError("cannot be read: it shrank while being read");
        done += static_cast<std::size_t>(got);
    }
    return text;
}

} // namespace vistra::bench
