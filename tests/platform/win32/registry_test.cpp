// The registry as Windows answers: each expectation is Windows' result and error code.

#include "../../support/registry_image.h"
#include "../../support/registry_listing.h"
#include "../../support/temporary_machine.h"

#include <gtest/gtest.h>
#include <shlwapi.h>
#include <windows.h>

#include <csignal>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using vistra::testing::RegistryImage;
using vistra::testing::subkeyNames;
using vistra::testing::TemporaryMachine;

namespace
{

const std::string sample = "REGEDIT4\n"
                           "\n"
                           "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor\\beta]\n"
                           "\n"
                           "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor\\Zeta]\n"
                           "\"Name\"=\"Trax \\\"table\\\" C:\\\\x\"\n"
                           "\"Count\"=dword:0000002a\n"
                           "\"Blob\"=hex:01,02,ff\n"
                           "\"Ids\"=hex(7):61,00,62,00,00\n"
                           "@=\"default\"\n"
                           "\n"
                           "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor\\_x]\n"
                           "\n"
                           "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor\\Alpha]\n";

HKEY open(const char* path, REGSAM access = KEY_READ)
{
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, access, &key), ERROR_SUCCESS) << path;
    return key;
}

TEST(Registry, KeysAndValuesAreListedAsWindowsListsThem)
{
    TemporaryMachine machine;
    machine.writeRegistry(sample);

    HKEY vendor = open("software\\VENDOR\\");
    EXPECT_EQ(subkeyNames(vendor), (std::vector<std::string>{"Alpha", "beta", "Zeta", "_x"}));
    RegCloseKey(vendor);

    HKEY zeta = open("SOFTWARE\\Vendor\\zeta");
    const struct
    {
        std::string name;
        DWORD type;
        std::string data;
    } values[] = {{"Name", REG_SZ, std::string("Trax \"table\" C:\\x") + '\0'},
                  {"Count", REG_DWORD, std::string("\x2a\0\0\0", 4)},
                  {"Blob", REG_BINARY, "\x01\x02\xff"},
                  {"Ids", REG_MULTI_SZ, std::string("a\0b\0\0", 5)},
                  {"", REG_SZ, std::string("default") + '\0'}};
    for (DWORD index = 0; index < 5; ++index)
    {
        char name[256];
        DWORD nameLength = sizeof(name);
        DWORD type = 0;
        BYTE data[256];
        DWORD dataLength = sizeof(data);
        ASSERT_EQ(RegEnumValueA(zeta, index, name, &nameLength, nullptr, &type, data, &dataLength),
                  ERROR_SUCCESS);
        EXPECT_EQ(std::string(name, nameLength), values[index].name);
        EXPECT_EQ(type, values[index].type);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(data), dataLength), values[index].data);
    }
    DWORD subkeyCount = 9;
    DWORD valueCount = 0;
    EXPECT_EQ(RegQueryInfoKeyA(zeta, nullptr, nullptr, nullptr, &subkeyCount, nullptr, nullptr, &valueCount,
                               nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(subkeyCount, 0u);
    EXPECT_EQ(valueCount, 5u);
    RegCloseKey(zeta);
}

TEST(Registry, ErrorCodes)
{
    TemporaryMachine machine;
    machine.writeRegistry(sample);
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Missing", 0, KEY_READ, &key),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "\\SOFTWARE", 0, KEY_READ, &key), ERROR_BAD_PATHNAME);

    HKEY zeta = open("SOFTWARE\\Vendor\\Zeta");
    char text[8];
    DWORD size = sizeof(text);
    EXPECT_EQ(RegQueryValueExA(zeta, "Name", nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size),
              ERROR_MORE_DATA);
    EXPECT_EQ(size, 18u);
    EXPECT_EQ(RegQueryValueExA(zeta, "Absent", nullptr, nullptr, nullptr, nullptr), ERROR_FILE_NOT_FOUND);
    DWORD nameLength = 4;
    EXPECT_EQ(RegEnumValueA(zeta, 0, text, &nameLength, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
    nameLength = sizeof(text);
    EXPECT_EQ(RegEnumValueA(zeta, 5, text, &nameLength, nullptr, nullptr, nullptr, nullptr),
              ERROR_NO_MORE_ITEMS);
    EXPECT_EQ(RegDeleteValueA(zeta, "Count"), ERROR_ACCESS_DENIED); // opened for reading only
    nameLength = sizeof(text);
    EXPECT_EQ(RegEnumKeyExA(zeta, 0, text, &nameLength, nullptr, nullptr, nullptr, nullptr),
              ERROR_NO_MORE_ITEMS);

    EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Vendor"), ERROR_ACCESS_DENIED); // has subkeys
    EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE"), ERROR_ACCESS_DENIED);         // a hive
    EXPECT_EQ(SHDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Vendor\\Zeta"), static_cast<DWORD>(ERROR_SUCCESS));
    size = sizeof(text);
    EXPECT_EQ(RegQueryValueExA(zeta, "Name", nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size),
              ERROR_KEY_DELETED);
    EXPECT_EQ(RegCloseKey(zeta), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(zeta), ERROR_INVALID_HANDLE);
}

TEST(Registry, FlushedChangesAreWrittenBackWholeInPlace)
{
    TemporaryMachine machine;
    RegistryImage image;
    std::string wrapped = "\"Long\"=hex:00";
    for (int index = 1; index < 30; ++index)
        wrapped += index == 22 ? ",\\\n  00" : ",00";
    image
        .key("SOFTWARE\\Vendor\\Zeta", wrapped + "\n\"Unterminated\"=hex(1):41,42\n\"Gone\"=dword:00000001\n")
        .key("SOFTWARE\\Vendor\\Zeta\\Protected", ";security: O:SYD:(A;;KR;;;BA)(D;;SD;;;WD)\n");
    machine.writeRegistry(image.text());

    HKEY zeta = open("SOFTWARE\\Vendor\\Zeta", KEY_ALL_ACCESS);
    EXPECT_EQ(RegDeleteValueA(zeta, "gone"), ERROR_SUCCESS);
    RegCloseKey(zeta);
    EXPECT_EQ(RegFlushKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);

    image.key("SOFTWARE\\Vendor\\Zeta", wrapped + "\n\"Unterminated\"=hex(1):41,42\n");
    EXPECT_EQ(machine.registryText(), image.text());
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(machine.outside()), {}),
              2); // c/ and the file
}

TEST(Registry, AccessListsDecideWhatMayBeDone)
{
    TemporaryMachine machine;
    RegistryImage image;
    image.key("SOFTWARE\\Own", ";security: O:BAD:(A;;KR;;;WD)\n")
        .key("SOFTWARE\\Foreign", ";security: O:SYD:(A;;KR;;;BA)\n")
        .key("SOFTWARE\\Denied", ";security: O:BAD:(D;;SD;;;WD)(A;;KA;;;BA)\n");
    machine.writeRegistry(image.text());

    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Own", 0, KEY_ALL_ACCESS, &key),
              ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Own"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Denied"), ERROR_ACCESS_DENIED);

    // The owner may rewrite the list; a key of another owner that grants no WRITE_DAC stays as it is.
    SID_IDENTIFIER_AUTHORITY ntAuthority = SECURITY_NT_AUTHORITY;
    PSID administrators = nullptr;
    ASSERT_TRUE(AllocateAndInitializeSid(&ntAuthority, 2, SECURITY_BUILTIN_DOMAIN_RID,
                                         DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0, &administrators));
    DWORD aclBuffer[16];
    auto* acl = reinterpret_cast<PACL>(aclBuffer);
    ASSERT_TRUE(InitializeAcl(acl, sizeof(aclBuffer), ACL_REVISION));
    ASSERT_TRUE(AddAccessAllowedAce(acl, ACL_REVISION, KEY_ALL_ACCESS, administrators));
    FreeSid(administrators);
    SECURITY_DESCRIPTOR descriptor;
    ASSERT_TRUE(InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION));
    ASSERT_TRUE(SetSecurityDescriptorDacl(&descriptor, TRUE, acl, FALSE));

    for (const char* path : {"SOFTWARE\\Own", "SOFTWARE\\Foreign"})
    {
        ASSERT_EQ(RegOpenKeyA(HKEY_LOCAL_MACHINE, path, &key), ERROR_SUCCESS);
        EXPECT_EQ(RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, &descriptor),
                  path == std::string("SOFTWARE\\Own") ? ERROR_SUCCESS : ERROR_ACCESS_DENIED);
        RegCloseKey(key);
    }
    image.key("SOFTWARE\\Own", ";security: O:BAD:(A;;KA;;;BA)\n");
    EXPECT_EQ(RegFlushKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);
    EXPECT_EQ(machine.registryText(), image.text());

    // What RegGetKeySecurity hands out puts the list back as it was.
    ASSERT_EQ(RegOpenKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Foreign", &key), ERROR_SUCCESS);
    BYTE original[128];
    DWORD size = 4;
    EXPECT_EQ(RegGetKeySecurity(key, DACL_SECURITY_INFORMATION, original, &size), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(RegGetKeySecurity(key, DACL_SECURITY_INFORMATION, original, &size), ERROR_SUCCESS);
    RegCloseKey(key);
    ASSERT_EQ(RegOpenKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Own", &key), ERROR_SUCCESS);
    EXPECT_EQ(RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, original), ERROR_SUCCESS);
    RegCloseKey(key);
    image.key("SOFTWARE\\Own", ";security: O:BAD:(A;;KR;;;BA)\n");
    EXPECT_EQ(RegFlushKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);
    EXPECT_EQ(machine.registryText(), image.text());
    EXPECT_EQ(SHDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Own"), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

TEST(Registry, TreeDeletionStopsAtAKeyItMayNotDelete)
{
    TemporaryMachine machine;
    RegistryImage image;
    image.key("SOFTWARE\\Tree\\a\\deep")
        .key("SOFTWARE\\Tree\\b", ";security: O:BAD:(A;;KR;;;WD)\n")
        .key("SOFTWARE\\Tree\\c");
    machine.writeRegistry(image.text());

    EXPECT_EQ(SHDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tree"), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    image.remove("SOFTWARE\\Tree\\a");
    EXPECT_EQ(RegFlushKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);
    EXPECT_EQ(machine.registryText(), image.text());
}

TEST(Registry, UnreadableFileIsABadDatabase)
{
    for (const std::string text :
         {"Windows Registry Editor Version 4.00\n", "REGEDIT4\n[HKEY_CURRENT_USER\\x]\n",
          "REGEDIT4\n\"v\"=\"before any key\"\n", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\x]\n\"v\"=?\n",
          "REGEDIT4\n[HKEY_LOCAL_MACHINE\\x]\n;security: O:BAD:(X;;KA;;;BA)\n"})
    {
        TemporaryMachine machine;
        machine.writeRegistry(text);
        HKEY key = nullptr;
        EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "x", 0, KEY_READ, &key), ERROR_BADDB) << text;
        EXPECT_EQ(machine.registryText(), text);
    }
}

} // namespace

namespace
{

std::string utf16(const std::string& utf8)
{
    std::string bytes = "\xFF\xFE";
    for (std::size_t at = 0; at < utf8.size(); ++at)
    {
        unsigned code = static_cast<unsigned char>(utf8[at]);
        if (code >= 0xC0) // two-byte sequences are enough here
            code = ((code & 0x1F) << 6) | (static_cast<unsigned char>(utf8[++at]) & 0x3F);
        bytes += static_cast<char>(code & 0xFF);
        bytes += static_cast<char>(code >> 8);
    }
    return bytes;
}

std::string queried(HKEY key, const char* name, DWORD& type)
{
    BYTE data[256];
    DWORD size = sizeof(data);
    if (RegQueryValueExA(key, name, nullptr, &type, data, &size) != ERROR_SUCCESS)
        return "<missing>";
    return std::string(reinterpret_cast<const char*>(data), size);
}

// A child process running `body`; its exit status.
template <typename Body> int inChildProcess(Body body)
{
    const pid_t child = fork();
    if (child == 0)
        _exit(body());
    int status = -1;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

const std::string exportHead =
    "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE]\r\n\r\n";
const std::string exportValues =
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor]\r\n"
    "@=\"Gr\xC3\xBC\xC3\x9F"
    "e\"\r\n"
    "\"Count\"=dword:0000002a\r\n"
    "\"Blob\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,\\\r\n"
    "  16,17,18,19,1a,1b,1c,1d\r\n"
    "\"Expand\"=hex(2):25,00,58,00,25,00,5c,00,61,00,00,00\r\n"
    "\"Multi\"=hex(7):61,00,00,00,62,00,00,00,00,00\r\n"
    "\"Quad\"=hex(b):01,02,03,04,05,06,07,08\r\n"
    "\"None\"=hex(0):\r\n"
    "\r\n";
const std::string exportGone = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor\\Gone]\r\n\"x\"=\"y\"\r\n\r\n";

TEST(RegistryFiles, RegistryEditorExportLoadsAndIsSavedBackByteForByte)
{
    for (const bool wide : {true, false})
    {
        TemporaryMachine machine;
        const auto form = [&](const std::string& text) { return wide ? utf16(text) : text; };
        machine.writeRegistry(form(exportHead + exportValues + exportGone));

        HKEY key = open("SOFTWARE\\Vendor");
        DWORD type = 0;
        EXPECT_EQ(queried(key, "", type), std::string("Gr\xC3\xBC\xC3\x9F"
                                                      "e\0",
                                                      8));
        EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
        EXPECT_EQ(queried(key, "Count", type), std::string("\x2a\0\0\0", 4));
        EXPECT_EQ(queried(key, "Blob", type).size(), 30u);
        EXPECT_EQ(queried(key, "Expand", type), std::string("%X%\\a\0", 6));
        EXPECT_EQ(type, static_cast<DWORD>(REG_EXPAND_SZ));
        EXPECT_EQ(queried(key, "Multi", type), std::string("a\0b\0\0", 5));
        EXPECT_EQ(type, static_cast<DWORD>(REG_MULTI_SZ));
        EXPECT_EQ(queried(key, "Quad", type), std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8));
        EXPECT_EQ(type, static_cast<DWORD>(REG_QWORD));
        EXPECT_EQ(queried(key, "None", type), "");
        RegCloseKey(key);

        EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Vendor\\Gone"), ERROR_SUCCESS);
        EXPECT_EQ(RegFlushKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);
        EXPECT_EQ(machine.registryText(), form(exportHead + exportValues)) << "wide " << wide;
    }
}

TEST(RegistryFiles, DeletionsInAFileTakeEffectInOrder)
{
    TemporaryMachine machine;
    machine.writeRegistry("REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\A\\B]\n\"v\"=\"1\"\n\"w\"=\"2\"\n\n"
                          "[HKEY_LOCAL_MACHINE\\A\\C]\n\n[-HKEY_LOCAL_MACHINE\\A\\C]\n\"ignored\"=\"x\"\n\n"
                          "[HKEY_LOCAL_MACHINE\\A\\B]\n\"v\"=-\n\n[-HKEY_LOCAL_MACHINE\\A\\Never]\n");
    HKEY key = open("A");
    EXPECT_EQ(subkeyNames(key), std::vector<std::string>{"B"});
    RegCloseKey(key);
    key = open("A\\B");
    DWORD type = 0;
    EXPECT_EQ(queried(key, "v", type), "<missing>");
    EXPECT_EQ(queried(key, "w", type), std::string("2\0", 2));
    RegCloseKey(key);
}

// Files beyond Windows' limits or broken from outside: refused, with the line named, never read as
// something else.
TEST(RegistryFiles, FilesBeyondWindowsLimitsOrBrokenAreRefusedNamingTheLine)
{
    std::string deep = "[HKEY_LOCAL_MACHINE";
    for (int level = 0; level < 40000; ++level)
        deep += "\\k";
    const struct
    {
        std::string body; // after "REGEDIT4\n[HKEY_LOCAL_MACHINE\x]\n"
        const char* message;
    } cases[] = {
        {"[HKEY_LOCAL_MACHINE\\x\\" + std::string(256, 'k') + "]\n", "line 3: a key name longer than 255"},
        {"[HKEY_LOCAL_MACHINE\\x\\" + std::string(255, 'k') + "]\n", nullptr},
        {"\"" + std::string(16384, 'v') + "\"=\"\"\n", "line 3: a value name longer than 16383"},
        {"\"" + std::string(16383, 'v') + "\"=\"\"\n", nullptr},
        {deep + "]\n", "line 3: a key more than 512 levels deep"},
        {std::string("\"a\0b\"=\"\"\n", 9), "line 3: a value name holding a NUL"},
        {std::string("[HKEY_LOCAL_MACHINE\\x\\a\0b]\n", 27), "line 3: a key name holding a NUL"},
        {"\"d\"=dword:2a\n", "line 3: dword: needs 8 hexadecimal digits"},
        {"\"d\"=dword:0000002a0\n", "line 3: dword: needs 8"},
        {"\"h\"=hex:01,02,\\\n  03,0\n", "line 4: hex data must be bytes of two"},
        {"\"h\"=hex:01,0", "line 3: hex data must be bytes of two"},
    };
    for (const auto& example : cases)
    {
        TemporaryMachine machine;
        machine.writeRegistry("REGEDIT4\n[HKEY_LOCAL_MACHINE\\x]\n" + example.body);
        ::testing::internal::CaptureStderr();
        HKEY key = nullptr;
        const LONG result = RegOpenKeyExA(HKEY_LOCAL_MACHINE, "x", 0, KEY_READ, &key);
        const std::string message = ::testing::internal::GetCapturedStderr();
        if (example.message == nullptr)
        {
            EXPECT_EQ(result, ERROR_SUCCESS) << example.body.substr(0, 40);
            RegCloseKey(key);
            continue;
        }
        EXPECT_EQ(result, ERROR_BADDB) << example.message;
        EXPECT_NE(message.find(example.message), std::string::npos) << message;
    }
}

TEST(RegistryFiles, SidsAreReadInCanonicalForm)
{
    TemporaryMachine machine;
    machine.writeRegistry(
        "REGEDIT4\n[HKEY_LOCAL_MACHINE\\x]\n;security: O:BAD:(D;;SD;;;S-1-01-0)(A;;KA;;;BA)\n");
    EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "x"), ERROR_ACCESS_DENIED);
}

TEST(RegistryFiles, WriteBackKeepsTheModeAndWritesThroughALink)
{
    TemporaryMachine machine;
    const std::string target = machine.outside() + "/real.reg";
    TemporaryMachine::write(target, "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\S]\n\n[HKEY_LOCAL_MACHINE\\S\\a]\n\n");
    chmod(target.c_str(), 0640);
    std::filesystem::remove(machine.registryFile());
    std::filesystem::create_symlink(target, machine.registryFile());

    EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "S\\a"), ERROR_SUCCESS);
    EXPECT_EQ(RegFlushKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);
    EXPECT_TRUE(std::filesystem::is_symlink(machine.registryFile()));
    EXPECT_EQ(TemporaryMachine::read(target), "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\S]\n\n");
    struct stat info
    {
    };
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

// HKEY_LOCAL_MACHINE is one registry for every process: a change made by one is seen by the others,
// never undone by their later changes, and an open handle of a key another process deleted reports it.
TEST(RegistryFiles, TwoProcessesShareOneRegistry)
{
    TemporaryMachine machine;
    RegistryImage image;
    image.key("SOFTWARE\\A").key("SOFTWARE\\B").key("SOFTWARE\\C", "\"v\"=\"1\"\n\"w\"=\"2\"\n");
    machine.writeRegistry(image.text());
    HKEY b = open("SOFTWARE\\B");

    EXPECT_EQ(inChildProcess(
                  [] { return RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\B") == ERROR_SUCCESS ? 0 : 1; }),
              0);
    EXPECT_EQ(RegQueryValueExA(b, "x", nullptr, nullptr, nullptr, nullptr), ERROR_KEY_DELETED);
    RegCloseKey(b);
    HKEY c = open("SOFTWARE\\C", KEY_ALL_ACCESS);
    EXPECT_EQ(RegDeleteValueA(c, "v"), ERROR_SUCCESS);
    EXPECT_EQ(
        inChildProcess(
            []
            {
                HKEY key = nullptr;
                if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\C", 0, KEY_READ, &key) != ERROR_SUCCESS ||
                    RegQueryValueExA(key, "v", nullptr, nullptr, nullptr, nullptr) != ERROR_FILE_NOT_FOUND)
                    return 1;
                return RegFlushKey(HKEY_LOCAL_MACHINE) == ERROR_SUCCESS ? 0 : 2;
            }),
        0);
    // The other process rewrote the file: this one reads it again, and its handle follows its key.
    EXPECT_EQ(RegDeleteValueA(c, "w"), ERROR_SUCCESS);
    RegCloseKey(c);
    EXPECT_EQ(RegFlushKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);
    EXPECT_EQ(machine.registryText(), image.remove("SOFTWARE\\B").key("SOFTWARE\\C").text());
}

// A change that cannot be written to the file (the disk is full) is not made.
TEST(RegistryFiles, ChangeThatCannotBeWrittenIsNotMade)
{
    TemporaryMachine machine;
    RegistryImage image;
    image.key("SOFTWARE\\A").key("SOFTWARE\\B");
    machine.writeRegistry(image.text());
    EXPECT_EQ(inChildProcess(
                  [&]
                  {
                      signal(SIGXFSZ, SIG_IGN);
                      const rlimit full{image.text().size(), image.text().size()};
                      setrlimit(RLIMIT_FSIZE, &full);
                      if (SHDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\A") != ERROR_REGISTRY_IO_FAILED)
                          return 1;
                      HKEY key = nullptr;
                      return RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\A", 0, KEY_READ, &key) ==
                                     ERROR_SUCCESS
                                 ? 0
                                 : 2;
                  }),
              0);
    EXPECT_EQ(machine.registryText(), image.text());
}

} // namespace
