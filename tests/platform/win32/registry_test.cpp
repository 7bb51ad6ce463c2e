// The registry as Windows answers: each expectation is Windows' result and error code. The machine's
// registry is written through the registry calls (TestMachine), so these run over Windows itself too;
// registry_stand_in_test.cpp tests the stand-in's registry file.

#include <windows.h>

#include "../../support/registry_image.h"
#include "../../support/registry_listing.h"
#include "helper_process.h"
#include "test_machine.h"

#include <gtest/gtest.h>
#include <shlwapi.h>

#include <cstdio>
#include <set>
#include <string>
#include <tuple>
#include <vector>

using vistra::testing::HelperProcess;
using vistra::testing::RegistryImage;
using vistra::testing::subkeyNames;
using vistra::testing::TestMachine;

namespace
{

// Zeta's values; the subkeys' names differ in case and sort differently by character code and without
// regard to case.
RegistryImage sample()
{
    RegistryImage image;
    image.key("SOFTWARE\\Vendor\\beta")
        .key("SOFTWARE\\Vendor\\Zeta", "\"Name\"=\"Trax \\\"table\\\" C:\\\\x\"\n"
                                       "\"Count\"=dword:0000002a\n"
                                       "\"Blob\"=hex:01,02,ff\n"
                                       "\"Ids\"=hex(7):61,00,62,00,00\n"
                                       "@=\"default\"\n")
        .key("SOFTWARE\\Vendor\\_x")
        .key("SOFTWARE\\Vendor\\Alpha");
    return image;
}

HKEY open(const char* path, REGSAM access = KEY_READ)
{
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, access, &key), ERROR_SUCCESS) << path;
    return key;
}

// Microsoft documents no order for RegEnumKeyEx and RegEnumValue: what they list is compared as a set.
std::set<std::string> subkeySet(HKEY key)
{
    const std::vector<std::string> names = subkeyNames(key);
    return {names.begin(), names.end()};
}

TEST(Registry, KeysAndValuesAreListedAsWindowsListsThem)
{
    TestMachine machine;
    machine.writeRegistry(sample());

    HKEY vendor = open("software\\VENDOR\\");
    EXPECT_EQ(subkeySet(vendor), (std::set<std::string>{"Alpha", "beta", "Zeta", "_x"}));
    RegCloseKey(vendor);

    HKEY zeta = open("SOFTWARE\\Vendor\\zeta");
    using Value = std::tuple<std::string, DWORD, std::string>; // name, type, data
    const std::set<Value> expected{{"Name", REG_SZ, std::string("Trax \"table\" C:\\x") + '\0'},
                                   {"Count", REG_DWORD, std::string("\x2a\0\0\0", 4)},
                                   {"Blob", REG_BINARY, "\x01\x02\xff"},
                                   {"Ids", REG_MULTI_SZ, std::string("a\0b\0\0", 5)},
                                   {"", REG_SZ, std::string("default") + '\0'}};
    std::set<Value> listed;
    for (DWORD index = 0; index < 5; ++index)
    {
        char name[256];
        DWORD nameLength = sizeof(name);
        DWORD type = 0;
        BYTE data[256];
        DWORD dataLength = sizeof(data);
        ASSERT_EQ(RegEnumValueA(zeta, index, name, &nameLength, nullptr, &type, data, &dataLength),
                  ERROR_SUCCESS);
        listed.emplace(std::string(name, nameLength), type,
                       std::string(reinterpret_cast<char*>(data), dataLength));
    }
    EXPECT_EQ(listed, expected);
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
    TestMachine machine;
    machine.writeRegistry(sample());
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
    // In four characters, "Ids" and the default value's name fit with their terminator, the others not.
    int tooLong = 0;
    DWORD nameLength = 0;
    for (DWORD index = 0; index < 5; ++index)
    {
        nameLength = 4;
        const LONG result = RegEnumValueA(zeta, index, text, &nameLength, nullptr, nullptr, nullptr, nullptr);
        EXPECT_TRUE(result == ERROR_SUCCESS || result == ERROR_MORE_DATA) << result;
        tooLong += result == ERROR_MORE_DATA;
    }
    EXPECT_EQ(tooLong, 3);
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

// Under Wine these keys are opened for everything and deleted (Wine checks no access list of a key):
// the case runs on Windows and over the stand-in (tests/platform/win32/CMakeLists.txt).
TEST(Registry, KeyWhoseListGrantsOnlyReadingIsNeitherOpenedForMoreNorDeleted)
{
    TestMachine machine;
    RegistryImage image;
    image.key("SOFTWARE\\Own", ";security: O:BAD:(A;;KR;;;WD)\n")
        .key("SOFTWARE\\Denied", ";security: O:BAD:(D;;SD;;;WD)(A;;KA;;;BA)\n");
    machine.writeRegistry(image);

    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Own", 0, KEY_ALL_ACCESS, &key),
              ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Own", 0, DELETE, &key), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Own"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(SHDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Own"), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    // An entry that denies wins over one that allows.
    EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Denied"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(machine.registryListing(image), TestMachine::expectedListing(image, image));
}

// The key owned by SYSTEM stays on the machine (nobody but SYSTEM may change its list): under Wine this
// case runs on a copy of the registry of its own (OWN_REGISTRY in tests/platform/win32/CMakeLists.txt).
TEST(Registry, OwnerMayRewriteAKeysAccessListOthersMayNot)
{
    TestMachine machine;
    RegistryImage image;
    image.key("SOFTWARE\\Own", ";security: O:BAD:(A;;KR;;;WD)\n")
        .key("SOFTWARE\\Foreign", ";security: O:SYD:(A;;KR;;;BA)\n");
    machine.writeRegistry(image);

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

    HKEY key = nullptr;
    for (const char* path : {"SOFTWARE\\Own", "SOFTWARE\\Foreign"})
    {
        ASSERT_EQ(RegOpenKeyA(HKEY_LOCAL_MACHINE, path, &key), ERROR_SUCCESS);
        EXPECT_EQ(RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, &descriptor),
                  path == std::string("SOFTWARE\\Own") ? ERROR_SUCCESS : ERROR_ACCESS_DENIED);
        RegCloseKey(key);
    }
    EXPECT_EQ(RegFlushKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);
    image.key("SOFTWARE\\Own", ";security: O:BAD:(A;;KA;;;BA)\n");
    EXPECT_EQ(machine.registryListing(image), TestMachine::expectedListing(image, image));
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Own", 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS)
        << "the administrators may do everything now";
    RegCloseKey(key);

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
    EXPECT_EQ(RegFlushKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);
    image.key("SOFTWARE\\Own", ";security: O:BAD:(A;;KR;;;BA)\n");
    EXPECT_EQ(machine.registryListing(image), TestMachine::expectedListing(image, image));
}

// Under Wine the key that grants only reading is deleted with the rest (Wine checks no access list of a
// key): the case runs on Windows and over the stand-in.
TEST(Registry, TreeDeletionStopsAtAKeyItMayNotDelete)
{
    TestMachine machine;
    RegistryImage image;
    image.key("SOFTWARE\\Tree\\a\\deep")
        .key("SOFTWARE\\Tree\\b", ";security: O:BAD:(A;;KR;;;WD)\n")
        .key("SOFTWARE\\Tree\\c");
    machine.writeRegistry(image);

    EXPECT_EQ(SHDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tree"), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    RegistryImage left = image;
    left.remove("SOFTWARE\\Tree\\a");
    EXPECT_EQ(RegFlushKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);
    EXPECT_EQ(machine.registryListing(image), TestMachine::expectedListing(image, left));
}

// Another program on the same machine (registry_helper.cpp), making the registry calls it is told.
class OtherProgram
{
public:
    explicit OtherProgram(const TestMachine& machine) : process(WIN32_REGISTRY_HELPER, {machine.name()}) {}

    LONG call(const std::string& line)
    {
        std::fputs((line + "\n").c_str(), process.input());
        std::fflush(process.input());
        long result = -1;
        EXPECT_EQ(std::fscanf(process.output(), "%ld", &result), 1) << line;
        return result;
    }

private:
    HelperProcess process;
};

// HKEY_LOCAL_MACHINE is one registry for every process: a change made by one is seen by the others,
// never undone by their later changes, and an open handle of a key another process deleted reports it.
TEST(Registry, TwoProcessesShareOneRegistry)
{
    TestMachine machine;
    RegistryImage image;
    image.key("SOFTWARE\\Shared\\A")
        .key("SOFTWARE\\Shared\\B")
        .key("SOFTWARE\\Shared\\C", "\"v\"=\"1\"\n\"w\"=\"2\"\n");
    machine.writeRegistry(image);
    OtherProgram other(machine);
    HKEY b = open("SOFTWARE\\Shared\\B");

    EXPECT_EQ(other.call("delete-key SOFTWARE\\Shared\\B"), ERROR_SUCCESS);
    EXPECT_EQ(RegQueryValueExA(b, "x", nullptr, nullptr, nullptr, nullptr), ERROR_KEY_DELETED);
    RegCloseKey(b);
    HKEY c = open("SOFTWARE\\Shared\\C", KEY_ALL_ACCESS);
    EXPECT_EQ(RegDeleteValueA(c, "v"), ERROR_SUCCESS);
    EXPECT_EQ(other.call("query-value SOFTWARE\\Shared\\C v"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(other.call("query-value SOFTWARE\\Shared\\C w"), ERROR_SUCCESS);
    EXPECT_EQ(other.call("flush"), ERROR_SUCCESS);
    // The other process has written the registry out: this one's handle still names its key, and its
    // change comes on top of the other's.
    EXPECT_EQ(RegDeleteValueA(c, "w"), ERROR_SUCCESS);
    RegCloseKey(c);
    EXPECT_EQ(RegFlushKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);
    EXPECT_EQ(other.call("query-value SOFTWARE\\Shared\\C w"), ERROR_FILE_NOT_FOUND);
    RegistryImage left = image;
    left.remove("SOFTWARE\\Shared\\B").key("SOFTWARE\\Shared\\C");
    EXPECT_EQ(machine.registryListing(image), TestMachine::expectedListing(image, left));
}

} // namespace
