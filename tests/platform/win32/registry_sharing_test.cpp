// The registry file shared by several processes at once (the helper tests/platform/win32/registry_user.cpp,
// named by WIN32_REGISTRY_USER, is the other program): none of them can break it for the others.

#include "../../support/registry_image.h"
#include "../../support/registry_listing.h"
#include "../../support/temporary_machine.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <poll.h>
#include <random>
#include <set>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/file.h>
#include <sys/resource.h>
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

    // Whether a line (or the end of its output) is there to be read.
    bool hasOutput()
    {
        pollfd ready{fileno(output), POLLIN, 0};
        return ::poll(&ready, 1, 0) == 1;
    }

    // Whether it waits for a file lock (the kernel lists it as blocked on one).
    bool waitsForALock() const
    {
        std::istringstream locks(TemporaryMachine::read("/proc/locks"));
        for (std::string line; std::getline(locks, line);)
        {
            std::istringstream fields(line);
            std::string number, arrow, kind, mode, access;
            pid_t holder = 0;
            if (fields >> number >> arrow >> kind >> mode >> access >> holder && arrow == "->" &&
                holder == pid)
                return true;
        }
        return false;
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

// The files beside the registry whose names are those of its rewrites.
std::vector<std::string> rewritesBeside(const TemporaryMachine& machine)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(machine.outside()))
        if (entry.path().filename().string().starts_with("registry.reg.rewrite-"))
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string valueText(int key, int value)
{
    return "b" + std::to_string(key) + "_" + std::to_string(value);
}

// Six processes delete values and keys of one registry while a seventh lists them. Four deleters are
// killed midway: two from outside once they have made some of their deletions, one at a random byte of
// its appends, one at a random byte of its rewrites. No process crashes or complains, and the registry
// then holds exactly what was there less what was deleted: every deletion reported stays, nothing else is
// gone, nothing is new; no rewrite is left beside it.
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
    std::mt19937 random(seed);
    // Bytes within the first few dozen records, or within the first rewrite (about 30 000 bytes).
    const std::vector<std::string> appendKill{"append", std::to_string(random() % 3000)};
    const std::vector<std::string> rewriteKill{"rewrite", std::to_string(random() % 25000)};
    const std::string stopFile = machine.outside() + "/stop";
    RegistryUser lister(machine, {"enumerate", stopFile});
    std::vector<std::unique_ptr<RegistryUser>> deleters;
    std::vector<std::string> reports;
    for (int deleter = 0; deleter < 6; ++deleter)
    {
        reports.push_back(machine.outside() + "/deleted-" + std::to_string(deleter));
        std::vector<std::string> arguments{"delete", std::to_string(seed + deleter), std::to_string(keys),
                                           "600", reports.back()};
        if (deleter == 2 || deleter == 3)
            arguments.insert(arguments.end(), deleter == 2 ? appendKill.begin() : rewriteKill.begin(),
                             deleter == 2 ? appendKill.end() : rewriteKill.end());
        deleters.push_back(std::make_unique<RegistryUser>(machine, arguments));
    }
    // The first two are killed once they have made some of their deletions.
    for (int victim = 0; victim < 2; ++victim)
    {
        while (deleters[victim]->running() && lineCount(reports[victim]) < 40u + 30u * victim)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_EQ(deleters[victim]->kill(), "killed");
    }
    EXPECT_EQ(deleters[2]->wait(), "killed") << "in an append, at byte " << appendKill[1];
    EXPECT_EQ(deleters[3]->wait(), "killed") << "in a rewrite, at byte " << rewriteKill[1];
    for (int deleter = 4; deleter < 6; ++deleter)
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
    EXPECT_LE(keysMissingSomething.size(), 4u) << ::testing::PrintToString(missing);
    EXPECT_EQ(RegFlushKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);
    EXPECT_EQ(rewritesBeside(machine), std::vector<std::string>{});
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

// The two forms of a registry editor's export: REGEDIT4 in 8-bit text with LF, and Version 5.00 in UTF-16
// with CR LF.
const struct FileForm
{
    std::string header;
    bool crlf;
    bool utf16;
} fileForms[] = {
    {"REGEDIT4", false, false},
    {"Windows Registry Editor Version 5.00", true, true},
};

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

// A text's lines in a file's form, without a byte-order mark.
std::string linesInForm(const std::string& text, bool crlf, bool utf16)
{
    return utf16 ? inForm(text, crlf, true).substr(2) : inForm(text, crlf, false);
}

// The CRC-32 of a text (the one of zlib and PNG).
std::uint32_t crc32Of(const std::string& text)
{
    std::uint32_t crc = 0xFFFFFFFF;
    for (const char character : text)
    {
        crc ^= static_cast<unsigned char>(character);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) != 0 ? (crc >> 1) ^ 0xEDB88320 : crc >> 1;
    }
    return ~crc;
}

// The mark line of a record whose change lines follow it, in a file's form, without its line end:
// ";change <length> <check>", the length that of the lines after it and the empty line, the check the
// CRC-32 of ";change <length>".
std::string recordMarkInForm(const std::string& changeLines, bool crlf, bool utf16)
{
    const std::string mark = ";change " + std::to_string(linesInForm(changeLines + "\n", crlf, utf16).size());
    char check[9];
    std::snprintf(check, sizeof(check), "%08x", static_cast<unsigned>(crc32Of(mark)));
    return linesInForm(mark + " " + check, crlf, utf16);
}

// A record as the registry appends it, in a file's form: its mark, its change lines, an empty line.
std::string recordInForm(const std::string& changeLines, bool crlf, bool utf16)
{
    return recordMarkInForm(changeLines, crlf, utf16) + linesInForm("\n" + changeLines + "\n", crlf, utf16);
}

// The values of a key as a process that never read the registry before lists them.
std::string listedByAFreshProcess(const TemporaryMachine& machine, const std::string& key)
{
    RegistryUser reader(machine, {"list", key});
    std::string listing;
    for (std::string line = reader.nextLine(); line != "end\n" && !line.empty(); line = reader.nextLine())
        listing += line;
    EXPECT_EQ(reader.errorOutput(), "");
    return listing;
}

// Deletes a value in a child process (a copy of this one, which has read the registry) whose files may
// not grow beyond `fileSizeLimit` bytes: a write past it kills it (SIGXFSZ). How the child ended.
std::string deleteInAChildCutAt(HKEY key, const char* value, std::size_t fileSizeLimit)
{
    const pid_t child = ::fork();
    if (child == 0)
    {
        const rlimit noCore{0, 0};
        const rlimit fileSize{fileSizeLimit, fileSizeLimit};
        ::setrlimit(RLIMIT_CORE, &noCore);
        ::setrlimit(RLIMIT_FSIZE, &fileSize);
        ::_exit(RegDeleteValueA(key, value) == ERROR_SUCCESS ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? "exit " + std::to_string(WEXITSTATUS(status))
                             : "signal " + std::to_string(WTERMSIG(status));
}

// Runs `read` as a process that never read the registry before: this process, given a new path (a link)
// to the registry file, reads it anew, as it does when given its path back (its handles then name keys of
// a registry that is gone).
template <typename Read> void readAnew(const TemporaryMachine& machine, Read read)
{
    const std::string link = machine.outside() + "/link.reg";
    std::filesystem::remove(link);
    std::filesystem::create_symlink(machine.registryFile(), link);
    const auto useRegistry = [&machine](const std::string& path)
    {
        vistra::bench::BenchConfig config;
        config.windows.root = machine.drive();
        config.windows.registry = path;
        vistra::bench::configure(config);
    };
    useRegistry(link);
    read();
    useRegistry(machine.registryFile());
}

// The values of a key ("name=data" lines) as a process that never read the registry before finds them.
std::string listedAnew(const TemporaryMachine& machine, const std::string& key)
{
    std::string listing;
    readAnew(machine,
             [&]
             {
                 HKEY opened = nullptr;
                 if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS)
                     return;
                 for (const auto& [name, data] : valueList(opened))
                     listing += name + "=" + data.substr(0, data.size() - 1) + "\n";
                 RegCloseKey(opened);
             });
    return listing;
}

// A writer cut short at any byte of its record (its file size limited there, so that the write past it
// kills it) loses its own change only: this process, which read the registry before, reads it without
// the change, as does a reader that reads it anew (and, for a cut in the middle, another process). The
// next change rewrites the file without the torn record, then appends its own; a mark cut short before
// its check is whole is a comment, after which the next change appends its record.
TEST(RegistrySharing, AWriterCutShortAnywhereInItsRecordLosesOnlyItsOwnChange)
{
    // Another key makes the file large enough that two records do not start a rewrite.
    const std::string values =
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Other]\n\"filler\"=\"" + std::string(200, 'x') +
        "\"\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\T]\n\"v1\"=\"b0\"\n\"v2\"=\"b1\"\n\"v3\"=\"b2\"\n";
    const std::string allValues = "v1=b0\nv2=b1\nv3=b2\n";
    const std::string rewritten = "\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE]\n\n" + values + "\n";
    const auto changeLines = [](const std::string& value)
    { return "[HKEY_LOCAL_MACHINE\\SOFTWARE\\T]\n\"" + value + "\"=-\n"; };
    const struct
    {
        std::string header;
        bool crlf;
        bool utf16;
        bool lastLineEnded;
    } cases[] = {
        {"REGEDIT4", false, false, true},
        {"REGEDIT4", false, false, false},
        {"Windows Registry Editor Version 5.00", true, true, false},
    };
    for (const auto& example : cases)
    {
        const std::string original = inForm(example.header + "\n\n" + values, example.crlf, example.utf16);
        const std::string file =
            example.lastLineEnded
                ? original
                : original.substr(0, original.size() - (example.crlf ? 2 : 1) * (example.utf16 ? 2 : 1));
        const std::string lineEnd =
            example.lastLineEnded ? "" : linesInForm("\n", example.crlf, example.utf16);
        const std::string change = lineEnd + recordInForm(changeLines("v2"), example.crlf, example.utf16);
        const std::size_t markEnd =
            lineEnd.size() + recordMarkInForm(changeLines("v2"), example.crlf, example.utf16).size();
        const std::size_t unit = example.utf16 ? 2 : 1;
        for (std::size_t cut = 0; cut <= change.size(); ++cut)
        {
            SCOPED_TRACE(example.header + (example.crlf ? " CR LF" : " LF") +
                         (example.utf16 ? " UTF-16" : "") +
                         (example.lastLineEnded ? "" : ", no last line end") + ", cut after " +
                         std::to_string(cut) + " of " + std::to_string(change.size()) + " bytes");
            const bool complete = cut == change.size();
            // Whole characters of the line end, or of the mark short of its check, are complete text: the
            // next change finishes the line end, or ends the mark's line.
            const bool torn = cut % unit != 0 || (cut >= markEnd && !complete);
            const bool partMark = !torn && cut > lineEnd.size() && cut < markEnd;
            TemporaryMachine machine;
            machine.writeRegistry(file);
            HKEY key = nullptr;
            ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\T", 0, KEY_ALL_ACCESS, &key),
                      ERROR_SUCCESS);
            ASSERT_EQ(queried(key, "v2"), "b1");
            EXPECT_EQ(deleteInAChildCutAt(key, "v2", file.size() + cut),
                      complete ? "exit 0" : "signal " + std::to_string(SIGXFSZ));
            ASSERT_EQ(machine.registryText(), file + change.substr(0, cut));

            ::testing::internal::CaptureStderr();
            EXPECT_EQ(queried(key, "v1"), "b0");
            EXPECT_EQ(queried(key, "v2"), complete ? "<missing>" : "b1");
            EXPECT_EQ(queried(key, "v3"), "b2");
            EXPECT_EQ(listedAnew(machine, "SOFTWARE\\T"), complete ? "v1=b0\nv3=b2\n" : allValues);
            if (cut == change.size() / 2)
            {
                EXPECT_EQ(listedByAFreshProcess(machine, "SOFTWARE\\T"), allValues);
            }
            RegCloseKey(key);

            // The next writer, whose handle is of the registry as read anew.
            ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\T", 0, KEY_ALL_ACCESS, &key),
                      ERROR_SUCCESS);
            EXPECT_EQ(RegDeleteValueA(key, "v3"), ERROR_SUCCESS);
            EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
            RegCloseKey(key);
            const std::string next = recordInForm(changeLines("v3"), example.crlf, example.utf16);
            EXPECT_EQ(machine.registryText(),
                      torn       ? inForm(example.header + rewritten, example.crlf, example.utf16) + next
                      : complete ? file + change + next
                      : partMark ? file + change.substr(0, cut) +
                                       linesInForm("\n", example.crlf, example.utf16) + next
                                 : file + lineEnd + next);
            EXPECT_EQ(listedAnew(machine, "SOFTWARE\\T"), complete ? "v1=b0\n" : "v1=b0\nv2=b1\n");
        }
    }
}

// Hand-written files whose comments read like the start of a record: a comment is a comment, whatever its
// words. A process that never read the file lists every value, as does this one; another's change is
// appended to the file as it stands (nothing of it taken for a torn record and rewritten away); the file
// then reads, and once this process has taken the change in and folded it, reads again, without the
// deleted value only.
TEST(RegistrySharing, CommentsThatReadLikeRecordMarksHideNothing)
{
    const std::string keys = "[HKEY_LOCAL_MACHINE\\SOFTWARE]\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\R]\n";
    // A record's mark copied into a file as a comment: a record never holds an empty line before its end.
    char check[9];
    std::snprintf(check, sizeof(check), "%08x", static_cast<unsigned>(crc32Of(";change 4000")));
    const std::string markWithRightCheck = ";change 4000 " + std::string(check);
    const struct
    {
        const char* where;
        std::string lines;
    } placements[] = {
        {"between values", "\"a\"=\"1\"\n;change\n\"d\"=\"4\"\n"},
        {"before the values", ";change\n\"a\"=\"1\"\n\"d\"=\"4\"\n"},
        {"as the last line", "\"a\"=\"1\"\n\"d\"=\"4\"\n;change\n"},
        {"as the last line, without its line end", "\"a\"=\"1\"\n\"d\"=\"4\"\n;change"},
        {"with a length past the end and a wrong check", "\"a\"=\"1\"\n;change 4000 0badf00d\n\"d\"=\"4\"\n"},
        {"with a length past the end and a right check, before values",
         "\"a\"=\"1\"\n" + markWithRightCheck + "\n\"d\"=\"4\"\n"},
        {"with a length past the end and a right check, before an empty line",
         "\"a\"=\"1\"\n" + markWithRightCheck + "\n\n\"d\"=\"4\"\n"},
        {"before a deletion ending the file without its line end",
         "\"a\"=\"1\"\n\"d\"=\"4\"\n\"x\"=\"9\"\n;change\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\R]\n\"x\"=-"},
    };
    for (const auto& form : fileForms)
        for (const auto& placement : placements)
        {
            SCOPED_TRACE(form.header + (form.utf16 ? " UTF-16" : " 8-bit") + ", the comment " +
                         placement.where);
            TemporaryMachine machine;
            const std::string file =
                inForm(form.header + "\n\n" + keys + placement.lines, form.crlf, form.utf16);
            machine.writeRegistry(file);
            EXPECT_EQ(listedByAFreshProcess(machine, "SOFTWARE\\R"), "a=1\nd=4\n");
            HKEY key = nullptr;
            ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\R", 0, KEY_READ, &key), ERROR_SUCCESS);
            EXPECT_EQ(queried(key, "a"), "1");
            EXPECT_EQ(queried(key, "d"), "4");

            RegistryUser deleter(machine, {"delete-value-and-wait", "SOFTWARE\\R", "a"});
            EXPECT_EQ(deleter.nextLine(), "deleted\n") << deleter.errorOutput();
            EXPECT_EQ(deleter.kill(), "killed");
            const bool ended = placement.lines.back() == '\n';
            EXPECT_EQ(machine.registryText(), file + (ended ? "" : linesInForm("\n", form.crlf, form.utf16)) +
                                                  recordInForm("[HKEY_LOCAL_MACHINE\\SOFTWARE\\R]\n\"a\"=-\n",
                                                               form.crlf, form.utf16));
            EXPECT_EQ(listedByAFreshProcess(machine, "SOFTWARE\\R"), "d=4\n");

            // This process, which read the file before the change, takes it in and folds it.
            ::testing::internal::CaptureStderr();
            EXPECT_EQ(queried(key, "a"), "<missing>");
            EXPECT_EQ(queried(key, "d"), "4");
            RegCloseKey(key);
            EXPECT_EQ(RegFlushKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);
            EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
            EXPECT_EQ(machine.registryText(),
                      inForm(form.header + "\n\n" + keys + "\"d\"=\"4\"\n\n", form.crlf, form.utf16));
            EXPECT_EQ(listedByAFreshProcess(machine, "SOFTWARE\\R"), "d=4\n");
        }
}

// The security of a key as a self-relative descriptor (owner and DACL); empty when it cannot be read.
std::vector<BYTE> securityOf(const std::string& keyName)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyName.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return {};
    std::vector<BYTE> descriptor(512);
    DWORD size = static_cast<DWORD>(descriptor.size());
    if (RegGetKeySecurity(key, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, descriptor.data(),
                          &size) != ERROR_SUCCESS)
        size = 0;
    RegCloseKey(key);
    descriptor.resize(size);
    return descriptor;
}

// Files left by earlier versions, whose record marks were ";change" alone: a complete record is read with
// its change, and a record cut short at any byte is read, by a process that reads the file anew, with its
// change whole or not at all (a security line counts once its line end is written: cut anywhere, it may
// still read), never in part and never as a broken registry. The next change leaves a file that reads the
// same, with that change.
TEST(RegistrySharing, RecordsOfEarlierVersionsAreReadWholeOrNotAtAll)
{
    const std::string values =
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\T]\n\"v1\"=\"b0\"\n\"v2\"=\"b1\"\n\"v3\"=\"b2\"\n\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\U]\n\"u\"=\"1\"\n";
    const std::string completeRecord = ";change\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\T]\n\"v2\"=-\n\n";
    const std::string securityLines =
        ";change\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\T]\n;security: O:BAD:(A;;KR;;;BA)(A;;KR;;;SY)\n";
    for (const auto& form : fileForms)
    {
        const std::string file = inForm(form.header + "\n\n" + values, form.crlf, form.utf16) +
                                 linesInForm(completeRecord, form.crlf, form.utf16);
        const std::string record = linesInForm(securityLines + "\n", form.crlf, form.utf16);
        const std::size_t counts = linesInForm(securityLines, form.crlf, form.utf16).size();
        std::vector<BYTE> withChange;
        std::vector<BYTE> without;
        {
            TemporaryMachine machine;
            machine.writeRegistry(file + record);
            readAnew(machine, [&] { withChange = securityOf("SOFTWARE\\T"); });
            machine.writeRegistry(file);
            readAnew(machine, [&] { without = securityOf("SOFTWARE\\T"); });
            ASSERT_FALSE(withChange.empty());
            ASSERT_NE(withChange, without);
        }
        for (std::size_t cut = 0; cut <= record.size(); ++cut)
        {
            SCOPED_TRACE(form.header + (form.utf16 ? " UTF-16" : " 8-bit") + ", cut after " +
                         std::to_string(cut) + " of " + std::to_string(record.size()) + " bytes");
            TemporaryMachine machine;
            machine.writeRegistry(file + record.substr(0, cut));
            ::testing::internal::CaptureStderr();
            std::vector<BYTE> security;
            readAnew(machine, [&] { security = securityOf("SOFTWARE\\T"); });
            EXPECT_EQ(security, cut >= counts ? withChange : without);
            EXPECT_EQ(listedAnew(machine, "SOFTWARE\\T"), "v1=b0\nv3=b2\n");

            HKEY key = nullptr;
            ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\U", 0, KEY_ALL_ACCESS, &key),
                      ERROR_SUCCESS);
            EXPECT_EQ(RegDeleteValueA(key, "u"), ERROR_SUCCESS);
            RegCloseKey(key);
            readAnew(machine, [&] { security = securityOf("SOFTWARE\\T"); });
            EXPECT_EQ(security, cut >= counts ? withChange : without);
            EXPECT_EQ(listedAnew(machine, "SOFTWARE\\T"), "v1=b0\nv3=b2\n");
            EXPECT_EQ(listedAnew(machine, "SOFTWARE\\U"), "");
            EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        }
    }
}

// An earlier version's record whose last line is whole but has no line end reads with its change; a
// writer of this version stopped right after the line break and the ";" its record starts with leaves it
// reading so, for a process that reads the file anew as for the next change.
TEST(RegistrySharing, ARecordMarkCutAfterItsFirstCharacterLeavesAnEarlierRecordAsItRead)
{
    for (const auto& form : fileForms)
    {
        SCOPED_TRACE(form.header + (form.utf16 ? " UTF-16" : " 8-bit"));
        TemporaryMachine machine;
        const std::string file =
            inForm(form.header +
                       "\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\T]\n\"v1\"=\"b0\"\n\"v2\"=\"b1\"\n\"v3\"=\"b2\"\n",
                   form.crlf, form.utf16) +
            linesInForm(";change\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\T]\n\"v2\"=-", form.crlf, form.utf16);
        machine.writeRegistry(file);
        EXPECT_EQ(listedAnew(machine, "SOFTWARE\\T"), "v1=b0\nv3=b2\n");
        HKEY key = nullptr;
        ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\T", 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
        const std::string cutAfter = linesInForm("\n;", form.crlf, form.utf16);
        EXPECT_EQ(deleteInAChildCutAt(key, "v3", file.size() + cutAfter.size()),
                  "signal " + std::to_string(SIGXFSZ));
        ASSERT_EQ(machine.registryText(), file + cutAfter);
        RegCloseKey(key);
        EXPECT_EQ(listedAnew(machine, "SOFTWARE\\T"), "v1=b0\nv3=b2\n");
        // The next change, by a process whose handle is of the registry as read anew.
        ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\T", 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
        EXPECT_EQ(RegDeleteValueA(key, "v1"), ERROR_SUCCESS);
        RegCloseKey(key);
        EXPECT_EQ(listedAnew(machine, "SOFTWARE\\T"), "v3=b2\n");
    }
}

// Lets the users of one group through the folders from `folder` up to this program's private folder
// (search permission only, for that group only) while it lives, then puts them back as they were.
class PassageForGroup
{
public:
    PassageForGroup(const std::string& folder, gid_t group)
    {
        const char* top = std::getenv("VISTRA_TEST_FOLDER");
        EXPECT_NE(top, nullptr);
        if (top == nullptr || !folder.starts_with(std::string(top) + "/"))
            return;
        for (std::filesystem::path path = folder;; path = path.parent_path())
        {
            struct stat info
            {
            };
            EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
            passed.push_back({path.string(), info.st_mode & 07777, info.st_gid});
            EXPECT_EQ(::chown(path.c_str(), static_cast<uid_t>(-1), group), 0) << path;
            EXPECT_EQ(::chmod(path.c_str(), (info.st_mode & 07707) | S_IXGRP), 0) << path;
            if (path == top)
                break;
        }
    }
    ~PassageForGroup()
    {
        for (const auto& folder : passed)
        {
            EXPECT_EQ(::chmod(folder.path.c_str(), folder.mode), 0);
            EXPECT_EQ(::chown(folder.path.c_str(), static_cast<uid_t>(-1), folder.group), 0);
        }
    }
    PassageForGroup(const PassageForGroup&) = delete;
    PassageForGroup& operator=(const PassageForGroup&) = delete;

private:
    struct Folder
    {
        std::string path;
        mode_t mode;
        gid_t group;
    };
    std::vector<Folder> passed;
};

// A process that may read the registry file but not write it (another user's file of mode 0644, its own
// of mode 0444) reads every key and value, also the records appended while it runs; its changes are
// refused with ERROR_ACCESS_DENIED (a value it does not hold is still not found) and its flushes, also at
// its end, fold nothing: nothing is printed and the file's bytes, owner and mode stay as they were. Run as
// root, the test has another user (65534) read the file, since root may write any file.
TEST(RegistrySharing, AProcessThatMayNotWriteTheFileReadsItAllAndChangesNothing)
{
    const bool root = ::geteuid() == 0;
    constexpr uid_t otherUser = 65534;
    constexpr gid_t otherGroup = 65534;
    const struct
    {
        const char* name;
        mode_t mode;
        bool readersOwn;
    } cases[] = {
        {"another user's file of mode 0644", 0644, false},
        {"its own file of mode 0444", 0444, true},
    };
    for (const auto& example : cases)
    {
        SCOPED_TRACE(example.name);
        if (!root && !example.readersOwn)
        {
            std::cout << "(not run as root: " << example.name << " is not tried)" << std::endl;
            continue;
        }
        TemporaryMachine machine;
        std::optional<PassageForGroup> passage;
        if (root)
            passage.emplace(machine.outside(), otherGroup);
        machine.writeRegistry(
            "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE]\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\R]\n"
            "\"a\"=\"1\"\n\"d\"=\"4\"\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\R\\S]\n");
        const std::string file = machine.registryFile();
        if (root && example.readersOwn)
        {
            ASSERT_EQ(::chown(file.c_str(), otherUser, otherGroup), 0);
        }
        ASSERT_EQ(::chmod(file.c_str(), example.mode), 0);

        const std::string goFile = machine.outside() + "/go";
        std::vector<std::string> arguments{"read-only", "SOFTWARE\\R", "a", goFile};
        if (root)
            arguments.insert(arguments.begin(),
                             {"as", std::to_string(otherUser), std::to_string(otherGroup)});
        RegistryUser reader(machine, arguments);
        std::string listing;
        for (std::string line = reader.nextLine(); line != "listed\n" && !line.empty();
             line = reader.nextLine())
            listing += line;
        EXPECT_EQ(listing, "key S\na=1\nd=4\n") << reader.errorOutput();

        // A record appended meanwhile, by a process that may write the file (the owner, given write
        // permission for the change).
        ASSERT_EQ(::chmod(file.c_str(), example.mode | S_IWUSR), 0);
        HKEY key = nullptr;
        ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\R", 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
        EXPECT_EQ(RegDeleteValueA(key, "d"), ERROR_SUCCESS);
        RegCloseKey(key);
        ASSERT_EQ(::chmod(file.c_str(), example.mode), 0);
        const std::string bytes = machine.registryText();
        struct stat before
        {
        };
        ASSERT_EQ(::stat(file.c_str(), &before), 0);

        TemporaryMachine::write(goFile, "");
        listing.clear();
        for (std::string line = reader.nextLine(); line != "end\n" && !line.empty(); line = reader.nextLine())
            listing += line;
        EXPECT_EQ(listing, "key S\na=1\ndelete " + std::to_string(ERROR_ACCESS_DENIED) + "\ndelete missing " +
                               std::to_string(ERROR_FILE_NOT_FOUND) + "\nflush 0\nkey S\na=1\n");
        EXPECT_EQ(reader.wait(), "exit 0");
        EXPECT_EQ(reader.errorOutput(), "");

        struct stat after
        {
        };
        ASSERT_EQ(::stat(file.c_str(), &after), 0);
        EXPECT_EQ(machine.registryText(), bytes);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(listedByAFreshProcess(machine, "SOFTWARE\\R"), "a=1\n");
    }
}

// A rewrite puts its file in place locked, and takes in what it wrote: another process's deletion made
// right after the rename waits for it, and is neither lost nor undone by the rewrite's next change.
TEST(RegistrySharing, AChangeRightAfterAnotherProcessRenamedItsRewriteStays)
{
    TemporaryMachine machine;
    machine.writeRegistry(
        "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\T]\n\"a\"=\"1\"\n\"b\"=\"2\"\n\"c\"=\"3\"\n"
        "\"d\"=\"4\"\n");
    const std::string goFile = machine.outside() + "/go";
    RegistryUser rewriter(machine, {"flush-held", "SOFTWARE\\T", "a", "c", goFile});
    ASSERT_EQ(rewriter.nextLine(), "renamed\n") << rewriter.errorOutput();
    RegistryUser deleter(machine, {"delete-value-and-wait", "SOFTWARE\\T", "b"});
    // It deletes at once, or waits for the rewrite's lock.
    while (!deleter.hasOutput() && !deleter.waitsForALock())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    TemporaryMachine::write(goFile, "");
    EXPECT_EQ(deleter.nextLine(), "deleted\n") << deleter.errorOutput();
    EXPECT_EQ(rewriter.wait(), "exit 0") << rewriter.errorOutput();
    EXPECT_EQ(deleter.kill(), "killed");

    EXPECT_EQ(listedByAFreshProcess(machine, "SOFTWARE\\T"), "d=4\n");
}

// A rewrite killed before its rename leaves its file, which the next change removes; the rewrite of a
// live process (its file locked) stays.
TEST(RegistrySharing, TheNextChangeRemovesTheRewriteOfAProcessKilledBeforeItsRename)
{
    TemporaryMachine machine;
    RegistryImage image;
    for (int key = 0; key < 50; ++key)
        image.key("SOFTWARE\\T\\K" + std::to_string(key), "\"v0\"=\"" + valueText(key, 0) + "\"\n");
    machine.writeRegistry(image.text());
    const std::string live = machine.outside() + "/registry.reg.rewrite-Live00";
    const int liveRewrite = ::open(live.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_EQ(::flock(liveRewrite, LOCK_EX), 0);

    RegistryUser killed(machine,
                        {"delete", "1", "50", "60", machine.outside() + "/deleted", "rewrite", "500"});
    EXPECT_EQ(killed.wait(), "killed") << killed.errorOutput();
    const auto left = rewritesBeside(machine);
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(std::filesystem::file_size(machine.outside() + "/" + left[0]) +
                  std::filesystem::file_size(machine.outside() + "/" + left[1]),
              500u);

    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\T\\K0", 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    RegDeleteValueA(key, "v0");
    RegCloseKey(key);
    EXPECT_EQ(rewritesBeside(machine), std::vector<std::string>{"registry.reg.rewrite-Live00"});
    ::close(liveRewrite);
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
