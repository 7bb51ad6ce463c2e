// The stand-in's registry file: read as the registry editor writes it, written back whole, refused when
// broken. Each expectation is Windows' result and error code; registry_test.cpp has the cases that run
// over Windows too.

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
using vistra::testing::valueList;

namespace
{

// Opens a path under HKEY_LOCAL_MACHINE. The handle starts as null, and a failed open is recorded
// as a test failure naming the path, but the test goes on.
HKEY open(const char* path, REGSAM access = KEY_READ)
{
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, access, &key), ERROR_SUCCESS) << path;
    return key;
}

// Windows documents no order for RegEnumKeyEx and RegEnumValue (registry_test.cpp compares sets); the
// stand-in keeps one: subkeys sorted by upper-cased name, values in the order they were written.
TEST(Registry, StandInListsSubkeysSortedAndValuesAsWritten)
{
    TemporaryMachine machine;
    RegistryImage image;
    image.key("SOFTWARE\\Vendor\\beta")
        .key("SOFTWARE\\Vendor\\Zeta",
             "\"Name\"=\"n\"\n\"Count\"=dword:0000002a\n@=\"default\"\n\"Blob\"=hex:01\n")
        .key("SOFTWARE\\Vendor\\_x")
        .key("SOFTWARE\\Vendor\\Alpha");
    machine.writeRegistry(image);
    HKEY vendor = open("SOFTWARE\\Vendor");
    // Upper-casing gives ALPHA, BETA, ZETA, _X, because '_' (0x5F) comes after the capital letters
    // (0x41 to 0x5A). By plain character code the order would be Alpha, Zeta, _x, beta;
    // lower-cased it would put _x first.
    EXPECT_EQ(subkeyNames(vendor), (std::vector<std::string>{"Alpha", "beta", "Zeta", "_x"}));
    RegCloseKey(vendor);
    HKEY zeta = open("SOFTWARE\\Vendor\\Zeta");
    // The values come back in the order they were written, not sorted. String data includes its
    // terminating NUL, the dword is the four little-endian bytes of 0x2a, and the default value's
    // name is empty.
    const std::vector<std::pair<std::string, std::string>> values{{"Name", std::string("n\0", 2)},
                                                                  {"Count", std::string("\x2a\0\0\0", 4)},
                                                                  {"", std::string("default\0", 8)},
                                                                  {"Blob", "\x01"}};
    EXPECT_EQ(valueList(zeta), values);
    RegCloseKey(zeta);
}

TEST(Registry, FlushedChangesAreWrittenBackWholeInPlace)
{
    TemporaryMachine machine;
    RegistryImage image;
    // Builds a 30-byte hex value whose line break falls after the 22nd byte. The expected text
    // reuses this same string, so the file's own layout of the wrapped line must survive the
    // write-back.
    std::string wrapped = "\"Long\"=hex:00";
    for (int index = 1; index < 30; ++index)
        wrapped += index == 22 ? ",\\\n  00" : ",00";
    image
        .key("SOFTWARE\\Vendor\\Zeta", wrapped + "\n\"Unterminated\"=hex(1):41,42\n\"Gone\"=dword:00000001\n")
        .key("SOFTWARE\\Vendor\\Zeta\\Protected", ";security: O:SYD:(A;;KR;;;BA)(D;;SD;;;WD)\n");
    machine.writeRegistry(image.text());

    HKEY zeta = open("SOFTWARE\\Vendor\\Zeta", KEY_ALL_ACCESS);
    // Deleting "gone" removes the value written as "Gone", so value names are matched without
    // regard to case.
    EXPECT_EQ(RegDeleteValueA(zeta, "gone"), ERROR_SUCCESS);
    RegCloseKey(zeta);
    // Flushing writes the changed registry back to the file.
    EXPECT_EQ(RegFlushKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);

    // The expected file is the same image with Zeta's values restated without Gone.
    image.key("SOFTWARE\\Vendor\\Zeta", wrapped + "\n\"Unterminated\"=hex(1):41,42\n");
    EXPECT_EQ(machine.registryText(), image.text());
    // Two entries means the write-back left no other file beside the registry file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(machine.outside()), {}),
              2); // c/ and the file
}

TEST(Registry, UnreadableFileIsABadDatabase)
{
    // Each text is broken in its own way: an unknown header version, a key outside
    // HKEY_LOCAL_MACHINE, a value before any key, a value of unknown form, and an access-list
    // entry of unknown type.
    for (const std::string text :
         {"Windows Registry Editor Version 4.00\n", "REGEDIT4\n[HKEY_CURRENT_USER\\x]\n",
          "REGEDIT4\n\"v\"=\"before any key\"\n", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\x]\n\"v\"=?\n",
          "REGEDIT4\n[HKEY_LOCAL_MACHINE\\x]\n;security: O:BAD:(X;;KA;;;BA)\n"})
    {
        TemporaryMachine machine;
        machine.writeRegistry(text);
        HKEY key = nullptr;
        EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "x", 0, KEY_READ, &key), ERROR_BADDB) << text;
        // A refused file is left exactly as it was, not rewritten.
        EXPECT_EQ(machine.registryText(), text);
    }
}

} // namespace

namespace
{

// Produces UTF-16 little-endian text behind the FF FE byte-order mark. For example, ü (C3 BC)
// becomes ((0x03 << 6) | 0x3C) = 0xFC, written as FC 00, and 'A' becomes 41 00.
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

// Returns exactly the bytes the query reports, so embedded NULs are kept. Any failure, including
// data over 256 bytes, gives the "<missing>" marker.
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
    // The child leaves through _exit with body's result, which skips atexit handlers in the forked
    // copy. The parent returns -1 when the child did not exit normally, for example when a signal
    // killed it.
    const pid_t child = fork();
    if (child == 0)
        _exit(body());
    int status = -1;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

const std::string exportHead =
    "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE]\r\n\r\n";
// Blob holds bytes 00 to 1d (30 in all), with 22 on the first line and 8 on the continuation.
// Expand and Multi are stored as UTF-16.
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
// The key the test deletes comes last, so what remains after the write-back is exactly the head
// followed by the values.
const std::string exportGone = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor\\Gone]\r\n\"x\"=\"y\"\r\n\r\n";

TEST(RegistryFiles, RegistryEditorExportLoadsAndIsSavedBackByteForByte)
{
    // Each file is tried both as UTF-16 and as 8-bit text, and it must be written back in the same
    // form.
    for (const bool wide : {true, false})
    {
        TemporaryMachine machine;
        const auto form = [&](const std::string& text) { return wide ? utf16(text) : text; };
        machine.writeRegistry(form(exportHead + exportValues + exportGone));

        HKEY key = open("SOFTWARE\\Vendor");
        DWORD type = 0;
        // Through the A call the default value comes back as UTF-8 plus a NUL: G, r, two bytes for
        // ü, two for ß, e and NUL, which makes 8.
        EXPECT_EQ(queried(key, "", type), std::string("Gr\xC3\xBC\xC3\x9F"
                                                      "e\0",
                                                      8));
        EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
        EXPECT_EQ(queried(key, "Count", type), std::string("\x2a\0\0\0", 4));
        EXPECT_EQ(queried(key, "Blob", type).size(), 30u);
        // The 12 bytes of UTF-16 come back as 6 narrow bytes.
        EXPECT_EQ(queried(key, "Expand", type), std::string("%X%\\a\0", 6));
        EXPECT_EQ(type, static_cast<DWORD>(REG_EXPAND_SZ));
        EXPECT_EQ(queried(key, "Multi", type), std::string("a\0b\0\0", 5));
        EXPECT_EQ(type, static_cast<DWORD>(REG_MULTI_SZ));
        EXPECT_EQ(queried(key, "Quad", type), std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8));
        EXPECT_EQ(type, static_cast<DWORD>(REG_QWORD));
        // hex(0): with nothing after it is a value with empty data.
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
    // A [-key] header removes A\C even though the file created it earlier. The value line after
    // that header does not recreate it, "v"=- removes v alone, and removing the absent Never is no
    // error.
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
    // At 40000 levels the path is far past the 512-level limit.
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
        // This is a substring match, so "dword: needs 8" also matches a longer message.
        EXPECT_NE(message.find(example.message), std::string::npos) << message;
    }
}

TEST(RegistryFiles, SidsAreReadInCanonicalForm)
{
    TemporaryMachine machine;
    // S-1-01-0 must be read as S-1-1-0, Everyone. The deny-delete entry then applies, and deletion
    // is refused even though BA is granted all access.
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
    // The registry file is replaced by a link to a file elsewhere with mode 0640.
    std::filesystem::remove(machine.registryFile());
    std::filesystem::create_symlink(target, machine.registryFile());

    EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "S\\a"), ERROR_SUCCESS);
    EXPECT_EQ(RegFlushKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);
    // The link stays a link, and the new text lands in its target.
    EXPECT_TRUE(std::filesystem::is_symlink(machine.registryFile()));
    EXPECT_EQ(TemporaryMachine::read(target), "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\S]\n\n");
    struct stat info
    {
    };
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    // The mask keeps the permission and special bits only.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

// A change that cannot be written to the file (the disk is full) is not made.
TEST(RegistryFiles, ChangeThatCannotBeWrittenIsNotMade)
{
    TemporaryMachine machine;
    RegistryImage image;
    image.key("SOFTWARE\\A").key("SOFTWARE\\B");
    machine.writeRegistry(image.text());
    // This runs in a child process so the file-size limit does not bind the test process. Results
    // 1 and 2 tell which check failed.
    EXPECT_EQ(inChildProcess(
                  [&]
                  {
                      // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of
                      // killing the child.
                      signal(SIGXFSZ, SIG_IGN);
                      // Caps any file the child writes at the current registry text's size.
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
    // Outside the child, the file is still exactly as it was written.
    EXPECT_EQ(machine.registryText(), image.text());
}

} // namespace
