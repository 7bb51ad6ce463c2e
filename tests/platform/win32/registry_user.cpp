// Helper process of the registry sharing tests: another program using the same registry file.
//
//   win32_registry_user REGISTRY delete SEED KEYS OPERATIONS REPORT [append|rewrite BYTES]
//       Deletes values and keys of SOFTWARE\T\K<0..KEYS-1> (values v0..v3) in an order drawn from SEED,
//       keeping a handle of some key open meanwhile and flushing every 50 changes. Each deletion that
//       succeeded is appended to REPORT ("K<i>" or "K<i>/v<j>") once it returned. Ends with 1 when a
//       call failed otherwise than with "not found" or "key deleted", or when a deletion came back.
//       With "append" or "rewrite", it is killed partway through its appends or rewrites of the
//       registry file, once they have written BYTES bytes.
//   win32_registry_user REGISTRY enumerate STOPFILE
//       Lists SOFTWARE\T's keys and their values over and over until STOPFILE exists.
//   win32_registry_user REGISTRY delete-value-and-wait KEY VALUE
//       Deletes one value, writes "deleted" and waits to be killed, so that it never rewrites the file.
//   win32_registry_user REGISTRY list KEY
//       Writes the values of KEY ("name=data" lines) and "end", then waits to be killed.
//   win32_registry_user REGISTRY flush-held KEY FIRST SECOND GOFILE
//       Deletes value FIRST and flushes; its rewrite, once renamed into place, writes "renamed" and waits
//       until GOFILE exists. Then deletes value SECOND, flushes and ends.
//   win32_registry_user REGISTRY read-only KEY VALUE GOFILE
//       Lists KEY ("key NAME" for each subkey, "name=data" for each value) and writes "listed". Once
//       GOFILE exists, lists KEY again, tries to delete VALUE and a value KEY does not hold, and to flush
//       ("delete N", "delete missing N", "flush N", the calls' results), lists KEY once more, writes "end"
//       and ends (folding what it took in, as every process does at its end).
//   win32_registry_user REGISTRY as UID GID MODE ...
//       Becomes user UID in group GID, without other groups, before anything else, then runs MODE.

#include "../../support/registry_listing.h"

#include <bench/bench.h>
#include <vistra/win32_testing.h>
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <iostream>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

constexpr int valuesPerKey = 4;

std::string keyPath(int key)
{
    return "SOFTWARE\\T\\K" + std::to_string(key);
}

bool expected(LONG status)
{
    return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND || status == ERROR_KEY_DELETED;
}

int fail(const std::string& call, LONG status)
{
    std::cerr << "registry user " << ::getpid() << ": " << call << " gave " << status << std::endl;
    return 1;
}

struct Deletion
{
    int key;
    int value; // -1: the key
};

// The deletion is still in force: the key, or the value, is gone.
bool stillGone(const Deletion& deletion)
{
    HKEY key = nullptr;
    const LONG opened = RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyPath(deletion.key).c_str(), 0, KEY_READ, &key);
    if (opened != ERROR_SUCCESS)
        return opened == ERROR_FILE_NOT_FOUND;
    const std::string name = "v" + std::to_string(deletion.value);
    const LONG queried = RegQueryValueExA(key, name.c_str(), nullptr, nullptr, nullptr, nullptr);
    RegCloseKey(key);
    return deletion.value >= 0 && (queried == ERROR_FILE_NOT_FOUND || queried == ERROR_KEY_DELETED);
}

int deleteAtRandom(unsigned seed, int keys, int operations, const char* reportPath)
{
    const int report = ::open(reportPath, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (report < 0)
        return 2;
    std::mt19937 random(seed);
    std::vector<Deletion> done;
    HKEY held = nullptr;
    for (int operation = 0; operation < operations; ++operation)
    {
        const Deletion next{static_cast<int>(random() % keys),
                            static_cast<int>(random() % (valuesPerKey + 1)) - 1};
        if (operation % 20 == 0)
        {
            // A handle on some key, which other processes may delete under it.
            if (held != nullptr)
                RegCloseKey(held);
            held = nullptr;
            const LONG opened =
                RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyPath(next.key).c_str(), 0, KEY_READ, &held);
            if (!expected(opened))
                return fail("RegOpenKeyExA", opened);
        }
        if (held != nullptr)
        {
            DWORD values = 0;
            const LONG queried = RegQueryInfoKeyA(held, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                  &values, nullptr, nullptr, nullptr, nullptr);
            if (!expected(queried))
                return fail("RegQueryInfoKeyA", queried);
        }
        LONG status = ERROR_SUCCESS;
        if (next.value < 0)
            status = RegDeleteKeyA(HKEY_LOCAL_MACHINE, keyPath(next.key).c_str());
        else
        {
            HKEY key = nullptr;
            status = RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyPath(next.key).c_str(), 0, KEY_ALL_ACCESS, &key);
            if (status == ERROR_SUCCESS)
            {
                status = RegDeleteValueA(key, ("v" + std::to_string(next.value)).c_str());
                RegCloseKey(key);
            }
        }
        if (!expected(status))
            return fail(next.value < 0 ? "RegDeleteKeyA" : "RegDeleteValueA", status);
        if (status == ERROR_SUCCESS)
        {
            const std::string line = "K" + std::to_string(next.key) +
                                     (next.value < 0 ? "" : "/v" + std::to_string(next.value)) + "\n";
            if (::write(report, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
                return 2;
            done.push_back(next);
            if (done.size() % 50 == 0 && RegFlushKey(HKEY_LOCAL_MACHINE) != ERROR_SUCCESS)
                return fail("RegFlushKey", -1);
        }
        if (operation % 25 == 0)
            for (const Deletion& deletion : done)
                if (!stillGone(deletion))
                {
                    std::cerr << "registry user " << ::getpid() << ": K" << deletion.key << "/v"
                              << deletion.value << " came back" << std::endl;
                    return 1;
                }
    }
    if (held != nullptr)
        RegCloseKey(held);
    return 0;
}

int enumerateUntil(const char* stopFile)
{
    while (::access(stopFile, F_OK) != 0)
    {
        HKEY table = nullptr;
        const LONG opened = RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\T", 0, KEY_READ, &table);
        if (opened != ERROR_SUCCESS)
            return fail("RegOpenKeyExA", opened);
        for (const std::string& name : vistra::testing::subkeyNames(table))
        {
            HKEY key = nullptr;
            if (const LONG status = RegOpenKeyExA(table, name.c_str(), 0, KEY_READ, &key); !expected(status))
                return fail("RegOpenKeyExA", status);
            if (key == nullptr)
                continue;
            vistra::testing::valueList(key);
            RegCloseKey(key);
        }
        RegCloseKey(table);
    }
    return 0;
}

[[noreturn]] void waitToBeKilled()
{
    for (;;)
        ::pause();
}

int deleteValueAndWait(const char* keyName, const char* valueName)
{
    HKEY key = nullptr;
    LONG status = RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyName, 0, KEY_ALL_ACCESS, &key);
    if (status == ERROR_SUCCESS)
        status = RegDeleteValueA(key, valueName);
    if (status != ERROR_SUCCESS)
        return fail("RegDeleteValueA", status);
    std::cout << "deleted" << std::endl;
    waitToBeKilled();
}

int list(const char* keyName)
{
    HKEY key = nullptr;
    if (const LONG status = RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyName, 0, KEY_READ, &key);
        status != ERROR_SUCCESS)
        return fail("RegOpenKeyExA", status);
    for (const auto& [name, data] : vistra::testing::valueList(key))
        std::cout << name << "=" << data.substr(0, data.size() - 1) << "\n";
    std::cout << "end" << std::endl;
    waitToBeKilled();
}

int deleteValue(const char* keyName, const char* valueName)
{
    HKEY key = nullptr;
    LONG status = RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyName, 0, KEY_ALL_ACCESS, &key);
    if (status == ERROR_SUCCESS)
        status = RegDeleteValueA(key, valueName);
    RegCloseKey(key);
    return status;
}

void listKey(HKEY key)
{
    for (const std::string& name : vistra::testing::subkeyNames(key))
        std::cout << "key " << name << "\n";
    for (const auto& [name, data] : vistra::testing::valueList(key))
        std::cout << name << "=" << data.substr(0, data.size() - 1) << "\n";
}

int tryReadOnly(const char* keyName, const char* valueName, const std::string& goFile)
{
    HKEY key = nullptr;
    if (const LONG status = RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyName, 0, KEY_ALL_ACCESS, &key);
        status != ERROR_SUCCESS)
        return fail("RegOpenKeyExA", status);
    listKey(key);
    std::cout << "listed" << std::endl;
    while (::access(goFile.c_str(), F_OK) != 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    listKey(key);
    std::cout << "delete " << RegDeleteValueA(key, valueName) << "\n";
    std::cout << "delete missing " << RegDeleteValueA(key, "missing") << "\n";
    std::cout << "flush " << RegFlushKey(key) << "\n";
    listKey(key);
    RegCloseKey(key);
    std::cout << "end" << std::endl;
    return 0;
}

int flushHeld(const char* keyName, const char* first, const char* second, const std::string& goFile)
{
    if (const LONG status = deleteValue(keyName, first); status != ERROR_SUCCESS)
        return fail("RegDeleteValueA", status);
    vistra::win32::testing::onNextRegistryRename(
        [&goFile]
        {
            std::cout << "renamed" << std::endl;
            while (::access(goFile.c_str(), F_OK) != 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
    if (const LONG status = RegFlushKey(HKEY_LOCAL_MACHINE); status != ERROR_SUCCESS)
        return fail("RegFlushKey", status);
    if (const LONG status = deleteValue(keyName, second); status != ERROR_SUCCESS)
        return fail("RegDeleteValueA", status);
    if (const LONG status = RegFlushKey(HKEY_LOCAL_MACHINE); status != ERROR_SUCCESS)
        return fail("RegFlushKey", status);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 6 && std::string(argv[2]) == "as")
    {
        const auto user = static_cast<uid_t>(std::stoul(argv[3]));
        const auto group = static_cast<gid_t>(std::stoul(argv[4]));
        if (::setgroups(0, nullptr) != 0 || ::setresgid(group, group, group) != 0 ||
            ::setresuid(user, user, user) != 0)
        {
            std::perror("registry user: cannot change its user");
            return 3;
        }
        // What follows is read as if "as UID GID" had not been given.
        argv[4] = argv[1];
        argv += 3;
        argc -= 3;
    }
    if (argc < 3)
        return 2;
    vistra::bench::BenchConfig config;
    config.windows.registry = argv[1];
    vistra::bench::configure(config);
    const std::string mode = argv[2];
    using vistra::win32::testing::RegistryWrite;
    if (mode == "delete" && argc == 9)
        vistra::win32::testing::killDuringRegistryWrite(
            std::string(argv[7]) == "append" ? RegistryWrite::Append : RegistryWrite::Rewrite,
            std::stoull(argv[8]));
    if (mode == "delete" && (argc == 7 || argc == 9))
        return deleteAtRandom(static_cast<unsigned>(std::stoul(argv[3])), std::stoi(argv[4]),
                              std::stoi(argv[5]), argv[6]);
    if (mode == "enumerate" && argc == 4)
        return enumerateUntil(argv[3]);
    if (mode == "delete-value-and-wait" && argc == 5)
        return deleteValueAndWait(argv[3], argv[4]);
    if (mode == "list" && argc == 4)
        return list(argv[3]);
    if (mode == "flush-held" && argc == 7)
        return flushHeld(argv[3], argv[4], argv[5], argv[6]);
    if (mode == "read-only" && argc == 6)
        return tryReadOnly(argv[3], argv[4], argv[5]);
    std::cerr << "usage: win32_registry_user REGISTRY [as UID GID] "
                 "delete|enumerate|delete-value-and-wait|list|flush-held|read-only ...\n";
    return 2;
}
