#pragma once
// A key's owner and access list as the registry keeps them, the access check against this process's
// token, and the conversions to and from security descriptors and security descriptor strings.

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vistra::win32
{

struct AccessEntry
{
    bool allow = true;
    ACCESS_MASK mask = 0;
    std::string sid; // "S-1-5-32-544"

    bool operator==(const AccessEntry&) const = default;
};

struct KeySecurity
{
    std::string owner = "S-1-5-32-544";
    bool daclPresent = true; // false: no access list, everyone may do everything
    std::vector<AccessEntry> dacl;

    bool operator==(const KeySecurity&) const = default;
};

// What a key carries unless its file entry says otherwise: owned by Administrators, full access for
// Administrators and SYSTEM, reading for everyone.
const KeySecurity& defaultKeySecurity();

// The rights this process holds on a key: the process is an elevated administrator, its token holds
// Everyone, Authenticated Users and Administrators. Generic rights are mapped to key rights.
ACCESS_MASK grantedKeyAccess(const KeySecurity& security);
ACCESS_MASK mapGenericKeyRights(ACCESS_MASK mask);

// The security descriptor string form ("O:BAD:(A;;KA;;;BA)"); owner and DACL only.
std::string toSddl(const KeySecurity& security);
std::optional<KeySecurity> fromSddl(std::string_view text);

// A self-relative descriptor holding the parts that information asks for (owner, DACL).
std::vector<BYTE> toSelfRelativeDescriptor(const KeySecurity& security, SECURITY_INFORMATION information);

// Applies the owner and/or DACL of an absolute or self-relative descriptor; false when it is malformed.
bool applyDescriptor(PSECURITY_DESCRIPTOR descriptor, SECURITY_INFORMATION information,
                     KeySecurity& security);

} // namespace vistra::win32
