// Reading a file the bench names: only a regular file is opened for reading, and no further than the
// size it had when it was opened.

#include "regular_file.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using vistra::bench::RegularFile;
using vistra::bench::RegularFileError;

namespace
{

class RegularFileTest : public ::testing::Test
{
protected:
    RegularFileTest()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "regular-file-XXXXXX").string();
        folder = ::mkdtemp(pattern.data());
    }
    ~RegularFileTest() override { std::filesystem::remove_all(folder); }

    std::string folder;
};

// A file that grows after it was opened is read to the size it had then: what is appended meanwhile is
// not read, however much it is.
TEST_F(RegularFileTest, ReadingStopsAtTheSizeFoundOnOpening)
{
    const std::string path = folder + "/growing.json";
    std::ofstream(path) << "{}";
    const RegularFile file(path);
    ASSERT_EQ(file.size(), 2u);
    std::ofstream(path, std::ios::app) << std::string(1 << 20, ' ');
    EXPECT_EQ(file.contents(), "{}");
}

// A file that shrinks after it was opened cannot be read.
TEST_F(RegularFileTest, AFileThatShrankSinceOpeningCannotBeRead)
{
    const std::string path = folder + "/shrinking.json";
    std::ofstream(path) << "{}  ";
    const RegularFile file(path);
    ASSERT_EQ(::truncate(path.c_str(), 2), 0);
    EXPECT_THROW(file.contents(), RegularFileError);
}

// Anything but a regular file is refused when it is opened, before a byte is read: a FIFO whose writer
// has written into it keeps what was written, a device that never ends is not read, a folder neither.
TEST_F(RegularFileTest, AnythingButARegularFileIsRefusedOnOpening)
{
    const std::string fifo = folder + "/a-fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::write(writer, "{}", 2), 2);
    for (const std::string& path : {fifo, std::string("/dev/zero"), folder})
    {
        SCOPED_TRACE(path);
        EXPECT_THROW(RegularFile{path}, RegularFileError);
    }
    char kept[3] = {};
    EXPECT_EQ(::read(reader, kept, sizeof kept), 2);
    EXPECT_STREQ(kept, "{}");
    ::close(writer);
    ::close(reader);
}

} // namespace
