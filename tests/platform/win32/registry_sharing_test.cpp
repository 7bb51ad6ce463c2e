// The registry file shared by several processes at once (the helper tests/platform/win32/registry_user.cpp,
// named by WIN32_REGISTRY_USER, is the other program): none of them can break it for the others.

#include "../../support/registry_image.h"
#include "../../support/registry_listing.h"
#include "../../support/temporary_machine.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

using vistra::testing::RegistryImage;
using vistra::testing::subkeyNames;
using vistra::testing::TemporaryMachine;
using vistra::testing::valueList;

namespace
{

// A registry user process; its standard output comes through a pipe, its standard error goes to a file.
class RegistryUser
{
public:
    RegistryUser(const TemporaryMachine& machine, std::vector<std::string> arguments)
        : errors(machine.outside() + "/errors-" + std::to_string(++count))
    {
        int fromChild[2];
        EXPECT_EQ(pipe(fromChild), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
        posix_spawn_file_actions_addclose(&actions, fromChild[0]);
        posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        arguments.insert(arguments.begin(), {WIN32_REGISTRY_USER, machine.registryFile()});
        std::vector<char*> argv;
        for (auto& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        EXPECT_EQ(posix_spawn(&pid, WIN32_REGISTRY_USER, &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        close(fromChild[1]);
        output = fdopen(fromChild[0], "r");
    }
    RegistryUser(const RegistryUser&) = delete;
    RegistryUser& operator=(const RegistryUser&) = delete;
    ~RegistryUser()
    {
        if (pid > 0)
            kill();
        fclose(output);
    }

    std::string nextLine()
    {
        char line[256] = "";
        return fgets(line, sizeof line, output) != nullptr ? line : "";
    }

    bool running()
    {
        if (pid > 0 && waitpid(pid, &status, WNOHANG) == pid)
            pid = -1;
        return pid > 0;
    }

    // Waits for its end: "exit N", "killed" (by SIGKILL) or "signal N".
    std::string wait()
    {
        if (pid > 0)
            waitpid(pid, &status, 0);
        pid = -1;
        if (WIFEXITED(status))
            return "exit " + std::to_string(WEXITSTATUS(status));
        return WTERMSIG(status) == SIGKILL ? "killed" : "signal " + std::to_string(WTERMSIG(status));
    }

    // Kills it, unless it has ended already; how it ended.
    std::string kill()
    {
        if (pid > 0)
            ::kill(pid, SIGKILL);
        return wait();
    }

    // What it wrote on its standard error (a sanitizer's report, the registry's complaints).
    std::string errorOutput() const { return TemporaryMachine::read(errors); }

private:
    static inline int count = 0;
    std::string errors;
    pid_t pid = -1;
    int status = 0;
    FILE* output = nullptr;
};

std::size_t lineCount(const std::string& path)
{
    const std::string text = TemporaryMachine::read(path);
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

std::string valueText(int key, int value)
{
    return "b" + std::to_string(key) + "_" + std::to_string(value);
}

// Four processes delete values and keys of one registry while a fifth lists them; two of the deleters
// are killed midway. No process crashes or complains, and the registry then holds exactly what was
// there less what was deleted: every deletion reported stays, nothing else is gone, nothing is new.
TEST(RegistrySharing, ProcessesDeletingKeysAtOnceKeepOneConsistentRegistry)
{
    constexpr int keys = 400;
    constexpr int values = 4;
    TemporaryMachine machine;
    RegistryImage image;
    for (int key = 0; key < keys; ++key)
    {
        std::string lines;
        for (int value = 0; value < values; ++value)
            lines += "\"v" + std::to_string(value) + "\"=\"" + valueText(key, value) + "\"\n";
        image.key("SOFTWARE\\T\\K" + std::to_string(key), lines);
    }
    machine.writeRegistry(image.text());

    const unsigned seed = std::random_device()();
    SCOPED_TRACE("seed " + std::to_string(seed));
    const std::string stopFile = machine.outside() + "/stop";
    RegistryUser lister(machine, {"enumerate", stopFile});
    std::vector<std::unique_ptr<RegistryUser>> deleters;
    std::vector<std::string> reports;
    for (int deleter = 0; deleter < 4; ++deleter)
    {
        reports.push_back(machine.outside() + "/deleted-" + std::to_string(deleter));
        deleters.push_back(std::make_unique<RegistryUser>(
            machine, std::vector<std::string>{"delete", std::to_string(seed + deleter), std::to_string(keys),
                                              "600", reports.back()}));
    }
    // The first two are killed once they have made some of their deletions.
    for (int victim = 0; victim < 2; ++victim)
    {
        while (deleters[victim]->running() && lineCount(reports[victim]) < 40u + 30u * victim)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_EQ(deleters[victim]->kill(), "killed");
    }
    for (int deleter = 2; deleter < 4; ++deleter)
        EXPECT_EQ(deleters[deleter]->wait(), "exit 0") << deleters[deleter]->errorOutput();
    TemporaryMachine::write(stopFile, "");
    EXPECT_EQ(lister.wait(), "exit 0") << lister.errorOutput();
    for (const auto& user : deleters)
        EXPECT_EQ(user->errorOutput(), "");
    EXPECT_EQ(lister.errorOutput(), "");

    std::set<std::string> deleted;
    for (const auto& report : reports)
    {
        std::istringstream lines(TemporaryMachine::read(report));
        for (std::string line; std::getline(lines, line);)
            EXPECT_TRUE(deleted.insert(line).second) << line << " was deleted twice";
    }
    EXPECT_GT(deleted.size(), 200u);
    // What this process, which never read the file before, finds in it.
    HKEY table = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\T", 0, KEY_READ, &table), ERROR_SUCCESS);
    std::set<std::string> present;
    for (const std::string& name : subkeyNames(table))
    {
        HKEY key = nullptr;
        ASSERT_EQ(RegOpenKeyExA(table, name.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
        present.insert(name);
        for (const auto& [valueName, data] : valueList(key))
            present.insert(name + "/" + valueName + "=" + data.substr(0, data.size() - 1));
        RegCloseKey(key);
    }
    RegCloseKey(table);
    std::set<std::string> expected;
    for (int key = 0; key < keys; ++key)
    {
        const std::string keyName = "K" + std::to_string(key);
        if (deleted.contains(keyName))
            continue;
        expected.insert(keyName);
        for (int value = 0; value < values; ++value)
            if (!deleted.contains(keyName + "/v" + std::to_string(value)))
                expected.insert(keyName + "/v" + std::to_string(value) + "=" + valueText(key, value));
    }
    // A killed deleter may have made its last deletion without reporting it: at most one each.
    std::vector<std::string> missing;
    std::set_difference(expected.begin(), expected.end(), present.begin(), present.end(),
                        std::back_inserter(missing));
    std::vector<std::string> invented;
    std::set_difference(present.begin(), present.end(), expected.begin(), expected.end(),
                        std::back_inserter(invented));
    EXPECT_EQ(invented, std::vector<std::string>{});
    std::set<std::string> keysMissingSomething;
    for (const auto& entry : missing)
        keysMissingSomething.insert(entry.substr(0, entry.find_first_of("/=")));
    EXPECT_LE(keysMissingSomething.size(), 2u) << ::testing::PrintToString(missing);
}

// A text in a file's form: its line ends CR LF or LF, UTF-16LE with a byte-order mark or 8-bit (ASCII here).
std::string inForm(const std::string& text, bool crlf, bool utf16)
{
    std::string lines;
    for (const char character : text)
        lines += character == '\n' && crlf ? "\r\n" : std::string(1, character);
    if (!utf16)
        return lines;
    std::string bytes = "\xFF\xFE";
    for (const char character : lines)
        bytes += std::string{character, '\0'};
    return bytes;
}

std::string queried(HKEY key, const char* name)
{
    char data[64];
    DWORD size = sizeof(data);
    if (RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size) != ERROR_SUCCESS)
        return "<missing>";
    return std::string(data, size - 1);
}

// Hand-written files often end without a line end. Records appended by processes that are killed before
// they rewrite the file start on lines of their own: the file stays readable, for a process that reads it
// anew as for one that takes in what was appended, and its rewrite keeps its form.
TEST(RegistrySharing, AFileWithoutItsLastLineEndStaysReadableAfterChanges)
{
    const std::string values =
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\T]\n\"v1\"=\"b0\"\n\"v2\"=\"b1\"\n\"v3\"=\"b2\"\n"
        "\"v4\"=\"b3\"";
    const std::string rewritten = "\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE]\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\T]\n"
                                  "\"v1\"=\"b0\"\n\"v4\"=\"b3\"\n\n";
    const struct
    {
        std::string header;
        bool crlf;
        bool utf16;
        std::string end; // what follows the last line
    } cases[] = {
        {"REGEDIT4", false, false, ""},
        {"Windows Registry Editor Version 5.00", true, true, ""},
        {"REGEDIT4", true, false, "\r"}, // a CR without its LF
    };
    for (const auto& example : cases)
    {
        SCOPED_TRACE(example.header + (example.crlf ? " CR LF" : " LF") + (example.utf16 ? " UTF-16" : ""));
        TemporaryMachine machine;
        machine.writeRegistry(inForm(example.header + "\n\n" + values, example.crlf, example.utf16) +
                              example.end);
        HKEY key = nullptr;
        ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\T", 0, KEY_READ, &key), ERROR_SUCCESS);
        for (const char* value : {"v2", "v3"})
        {
            RegistryUser user(machine, {"delete-value-and-wait", "SOFTWARE\\T", value});
            EXPECT_EQ(user.nextLine(), "deleted\n") << user.errorOutput();
            EXPECT_EQ(user.kill(), "killed");
        }
        EXPECT_EQ(queried(key, "v1"), "b0");
        EXPECT_EQ(queried(key, "v2"), "<missing>");
        EXPECT_EQ(queried(key, "v3"), "<missing>");
        EXPECT_EQ(queried(key, "v4"), "b3");
        RegCloseKey(key);
        EXPECT_EQ(RegFlushKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);
        EXPECT_EQ(machine.registryText(), inForm(example.header + rewritten, example.crlf, example.utf16));
    }
}

// Only a regular file holds the registry: anything else named as it is a broken registry at once, never
// read or waited for.
TEST(RegistrySharing, ARegistryPathNamingNoRegularFileIsABadDatabase)
{
    const struct
    {
        const char* name;
        void (*make)(const std::string& path);
        const char* message;
    } cases[] = {
        {"folder", [](const std::string& path) { std::filesystem::create_directory(path); },
         "names a folder"},
        {"FIFO", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); },
         "names no regular file"},
        {"device", [](const std::string& path) { std::filesystem::create_symlink("/dev/zero", path); },
         "names no regular file"},
    };
    for (const auto& example : cases)
    {
        SCOPED_TRACE(example.name);
        TemporaryMachine machine;
        example.make(machine.registryFile());
        HKEY key = nullptr;
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "x", 0, KEY_READ, &key), ERROR_BADDB);
        EXPECT_EQ(RegFlushKey(HKEY_LOCAL_MACHINE), ERROR_BADDB);
        EXPECT_NE(::testing::internal::GetCapturedStderr().find(example.message), std::string::npos);
    }
}

} // namespace
