// The registry as Windows answers: each expectation is Windows' result and error code.

#include "../../support/registry_image.h"
#include "../../support/temporary_machine.h"

#include <gtest/gtest.h>
#include <shlwapi.h>
#include <windows.h>

#include <filesystem>

using vistra::testing::RegistryImage;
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

std::vector<std::string> subkeys(HKEY key)
{
    std::vector<std::string> names;
    char name[256];
    DWORD length = sizeof(name);
    for (DWORD index = 0;
         RegEnumKeyExA(key, index, name, &length, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
         ++index, length = sizeof(name))
        names.emplace_back(name, length);
    return names;
}

TEST(Registry, KeysAndValuesAreListedAsWindowsListsThem)
{
    TemporaryMachine machine;
    machine.writeRegistry(sample);

    HKEY vendor = open("software\\VENDOR\\");
    EXPECT_EQ(subkeys(vendor), (std::vector<std::string>{"Alpha", "beta", "Zeta", "_x"}));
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

TEST(Registry, ChangesAreWrittenBackWholeInPlace)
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
    EXPECT_EQ(machine.registryText(), image.text());
}

TEST(Registry, UnreadableFileIsABadDatabase)
{
    for (const std::string text :
         {"Windows Registry Editor Version 5.00\n", "REGEDIT4\n[HKEY_CURRENT_USER\\x]\n",
          "REGEDIT4\n\"v\"=\"before any key\"\n", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\x]\n\"v\"=-\n",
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
