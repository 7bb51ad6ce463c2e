// The test programs' private folders: a program that is killed leaves its folder, and the next program
// removes it; the folder of a program that still runs, of one whose forked child or a program it started
// still runs, and one being made right now stay.

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace
{

namespace fs = std::filesystem;

// One run of the child program, with TMPDIR pointing at base; keptFolder, when given, is the folder it
// keeps (VISTRA_TEST_FOLDER).
class Child
{
public:
    Child(const fs::path& base, const char* mode, const std::string& keptFolder = {})
    {
        std::vector<std::string> variables;
        for (char** variable = environ; *variable != nullptr; ++variable)
        {
            const std::string text = *variable;
            if (!text.starts_with("TMPDIR=") && !text.starts_with("VISTRA_TEST_FOLDER="))
                variables.push_back(text);
        }
        variables.push_back("TMPDIR=" + base.string());
        if (!keptFolder.empty())
            variables.push_back("VISTRA_TEST_FOLDER=" + keptFolder);
        std::vector<char*> environment;
        for (std::string& variable : variables)
            environment.push_back(variable.data());
        environment.push_back(nullptr);

        int output[2];
        if (pipe2(output, O_CLOEXEC) != 0)
            return;
        pid = fork();
        if (pid == 0)
        {
            const rlimit noCore{0, 0}; // the signals that dump core need not write one
            setrlimit(RLIMIT_CORE, &noCore);
            dup2(output[1], STDOUT_FILENO);
            char* arguments[] = {const_cast<char*>(PRIVATE_FOLDER_CHILD), const_cast<char*>(mode), nullptr};
            execve(PRIVATE_FOLDER_CHILD, arguments, environment.data());
            _exit(127);
        }
        close(output[1]);
        stream = fdopen(output[0], "r");
        folder = ReadLine();
        if (std::strcmp(mode, "fork") == 0)
            forkedChild = std::atoi(ReadLine().c_str());
    }
    ~Child()
    {
        if (forkedChild > 0)
            kill(forkedChild, SIGKILL);
        if (pid > 0)
            End(SIGKILL);
        if (stream != nullptr)
            fclose(stream);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // Ends the program with the signal (none: waits for it to end by itself).
    int End(int signal = 0)
    {
        if (pid <= 0)
            return -1;
        if (signal != 0)
            kill(pid, signal);
        int status = 0;
        waitpid(pid, &status, 0);
        pid = -1;
        return status;
    }
    void EndForkedChild()
    {
        kill(forkedChild, SIGKILL);
        forkedChild = -1; // a grandchild: init reaps it
    }

    std::string folder;

private:
    std::string ReadLine()
    {
        char line[4096] = {};
        if (stream == nullptr || fgets(line, sizeof line, stream) == nullptr)
            return {};
        std::string text(line);
        if (!text.empty() && text.back() == '\n')
            text.pop_back();
        return text;
    }

    pid_t pid = -1;
    pid_t forkedChild = -1;
    FILE* stream = nullptr;
};

// The base the children make their folders in: a folder of this program's own.
class PrivateFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        base = fs::path(std::getenv("TMPDIR")) / "base";
        fs::create_directories(base);
    }
    void TearDown() override { fs::remove_all(base); }

    // The next program: it makes its own folder, and removes it as it ends.
    void RunNextProgram()
    {
        Child next(base, "exit");
        EXPECT_TRUE(next.folder.starts_with((base / "vistra-test-").string())) << next.folder;
        EXPECT_TRUE(WIFEXITED(next.End()));
        EXPECT_FALSE(fs::exists(next.folder));
    }

    fs::path base;
};

TEST_F(PrivateFolder, AKilledProgramsFolderIsRemovedByTheNextProgram)
{
    for (const int signal : {SIGKILL, SIGTERM, SIGABRT, SIGSEGV})
    {
        SCOPED_TRACE(strsignal(signal));
        Child killed(base, "wait");
        ASSERT_TRUE(fs::is_directory(killed.folder));
        EXPECT_NE(killed.End(signal), 0); // a sanitizer may end it by its own handler, short of its exit too
        ASSERT_TRUE(fs::is_directory(killed.folder)) << "left by the killed program";
        RunNextProgram();
        EXPECT_FALSE(fs::exists(killed.folder));
    }
}

// Running, or outlived by its forked child or by a program that keeps its folder: the folder stays until
// the last of them is gone.
TEST_F(PrivateFolder, AFolderStaysWhileAnyOfItsProgramsRuns)
{
    {
        SCOPED_TRACE("the program runs");
        Child running(base, "wait");
        RunNextProgram();
        EXPECT_TRUE(fs::is_directory(running.folder));
    }
    {
        SCOPED_TRACE("its forked child runs");
        Child parent(base, "fork");
        parent.End(SIGKILL);
        RunNextProgram();
        EXPECT_TRUE(fs::is_directory(parent.folder));
        parent.EndForkedChild();
        // The forked child's end is not waited for here (it is not this program's child): the folder goes
        // with the first program that starts after it.
        for (int round = 0; round < 1000 && fs::exists(parent.folder); ++round)
            RunNextProgram();
        EXPECT_FALSE(fs::exists(parent.folder));
    }
    {
        SCOPED_TRACE("a program keeping its folder runs");
        Child maker(base, "wait");
        Child keeping(base, "wait", maker.folder);
        EXPECT_EQ(keeping.folder, maker.folder);
        maker.End(SIGKILL);
        RunNextProgram();
        EXPECT_TRUE(fs::is_directory(maker.folder));
        keeping.End(SIGKILL);
        RunNextProgram();
        EXPECT_FALSE(fs::exists(maker.folder));
    }
}

// A folder whose owner file is not in place yet is being made right now: it stays, as does any folder of
// the name that a test program did not make.
TEST_F(PrivateFolder, AFolderBeingMadeStays)
{
    const fs::path beingMade = base / "vistra-test-making";
    fs::create_directories(beingMade);
    const int owner = open((beingMade / "owner.new").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(owner, 0);
    RunNextProgram();
    EXPECT_TRUE(fs::exists(beingMade / "owner.new"));
    close(owner);
}

} // namespace
