/*
 * Holds a key's owner and access list as canonical SID texts, so every SID comparison is a string
 * comparison, and converts them to and from the SDDL subset the registry file uses and the binary
 * self-relative descriptor form. grantedKeyAccess checks an access list against a fixed set of
 * SIDs taken as this process's token. applyDescriptor reads owner and DACL back out of absolute or
 * self-relative descriptors built by callers. The exported SID, ACL and descriptor functions build
 * those binary forms with the same layout that sidText and parseAcl read.
 */
#include "key_security.h"

#include <array>
#include <charconv>
#include <cstdlib>
#include <cstring>

namespace vistra::win32
{
namespace
{

constexpr const char* administrators = "S-1-5-32-544";
// The SIDs grantedKeyAccess counts as held: Everyone, Authenticated Users and Administrators; an
// entry for any other SID, SYSTEM included, is skipped.
constexpr std::array<const char*, 3> tokenSids{"S-1-1-0", "S-1-5-11", administrators};

struct Alias
{
    const char* alias;
    const char* value;
};
// Written by toSddl in place of these five SIDs and accepted by fromSddl. "WD" also appears among
// the rights; its place in the entry decides which is meant.
constexpr std::array<Alias, 5> sidAliases{{{"BA", "S-1-5-32-544"},
                                           {"SY", "S-1-5-18"},
                                           {"WD", "S-1-1-0"},
                                           {"AU", "S-1-5-11"},
                                           {"BU", "S-1-5-32-545"}}};

struct RightAlias
{
    const char* alias;
    ACCESS_MASK mask;
};
// A mask is written as an alias only when it equals one exactly; any combination falls back to
// hex.
constexpr std::array<RightAlias, 10> rightAliases{{{"KA", KEY_ALL_ACCESS},
                                                   {"KR", KEY_READ},
                                                   {"KW", KEY_WRITE},
                                                   {"GA", GENERIC_ALL},
                                                   {"GR", GENERIC_READ},
                                                   {"GW", GENERIC_WRITE},
                                                   {"GX", GENERIC_EXECUTE},
                                                   {"SD", DELETE},
                                                   {"RC", READ_CONTROL},
                                                   {"WD", WRITE_DAC}}};

bool inToken(const std::string& sid)
{
    for (const char* held : tokenSids)
        if (sid == held)
            return true;
    return false;
}

// Binary SID <-> "S-1-..." text.
std::optional<std::vector<BYTE>> sidBytes(const std::string& text)
{
    // Only revision-1 text is accepted; "S-1-" with nothing after it leaves numbers empty and
    // fails below.
    if (text.rfind("S-1-", 0) != 0)
        return std::nullopt;
    std::vector<unsigned long long> numbers;
    const char* position = text.c_str() + 4;
    const char* end = text.c_str() + text.size();
    while (position < end)
    {
        unsigned long long number = 0;
        // from_chars takes no sign and stops at the first non-digit, which must be '-' or the end;
        // leading zeros are accepted here and dropped by sidText.
        const auto [next, error] = std::from_chars(position, end, number);
        if (error != std::errc() || (next != end && *next != '-'))
            return std::nullopt;
        numbers.push_back(number);
        position = next == end ? end : next + 1;
        // Rejects a trailing '-', as in "S-1-5-".
        if (next != end && position == end)
            return std::nullopt;
    }
    // The first number is the six-byte identifier authority, so it must fit 48 bits; the rest are
    // sub-authorities.
    if (numbers.empty() || numbers.size() - 1 > SID_MAX_SUB_AUTHORITIES || numbers[0] >= (1ull << 48))
        return std::nullopt;
    // Layout: revision, sub-authority count, six authority bytes, then four bytes per
    // sub-authority. "S-1-5-32-544" parses to {5, 32, 544} and gives 8 + 4 * 2 = 16 bytes.
    std::vector<BYTE> bytes(8 + 4 * (numbers.size() - 1));
    bytes[0] = SID_REVISION;
    bytes[1] = static_cast<BYTE>(numbers.size() - 1);
    // The authority is big-endian: index 0 takes bits 40 to 47, so authority 5 ends up in byte 7.
    for (int index = 0; index < 6; ++index)
        bytes[2 + index] = static_cast<BYTE>(numbers[0] >> (8 * (5 - index)));
    for (std::size_t index = 1; index < numbers.size(); ++index)
    {
        // Each sub-authority must fit 32 bits; it is copied in the machine's byte order.
        if (numbers[index] > 0xFFFFFFFFull)
            return std::nullopt;
        const DWORD value = static_cast<DWORD>(numbers[index]);
        std::memcpy(&bytes[8 + 4 * (index - 1)], &value, 4);
    }
    return bytes;
}

// The SID at address, at most available bytes long; nullopt when it is not a valid SID.
std::optional<std::string> sidText(const BYTE* address, std::size_t available)
{
    // Checks the header first and then the length its count byte declares, so no byte past
    // `available` is read.
    if (available < 8 || address[0] != SID_REVISION || address[1] > SID_MAX_SUB_AUTHORITIES ||
        available < 8u + 4u * address[1])
        return std::nullopt;
    unsigned long long authority = 0;
    for (int index = 0; index < 6; ++index)
        authority = (authority << 8) | address[2 + index];
    std::string text = "S-1-" + std::to_string(authority);
    for (int index = 0; index < address[1]; ++index)
    {
        DWORD value = 0;
        std::memcpy(&value, address + 8 + 4 * index, 4);
        text += "-" + std::to_string(value);
    }
    return text;
}

// Size from the count byte alone: 8 bytes plus 4 per sub-authority, 16 for S-1-5-32-544.
std::size_t sidLength(const BYTE* sid)
{
    return 8u + 4u * sid[1];
}

std::string sidAliasOrText(const std::string& sid)
{
    for (const auto& alias : sidAliases)
        if (sid == alias.value)
            return alias.alias;
    return sid;
}

// Aliases match exactly and case-sensitively; anything else must be full SID text.
std::optional<std::string> sidFromSddl(std::string_view text)
{
    for (const auto& alias : sidAliases)
        if (text == alias.alias)
            return std::string(alias.value);
    // Kept in canonical form ("S-1-01-0" is "S-1-1-0"), so that every comparison of SIDs is one of texts.
    const auto bytes = sidBytes(std::string(text));
    if (!bytes)
        return std::nullopt;
    // The round trip through bytes yields the canonical decimal text.
    return sidText(bytes->data(), bytes->size());
}

// A mask matching no alias becomes lowercase hex: KEY_READ | DELETE (0x20019 | 0x10000) is written
// "0x30019".
std::string rightsText(ACCESS_MASK mask)
{
    for (const auto& alias : rightAliases)
        if (mask == alias.mask)
            return alias.alias;
    char buffer[16];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), mask, 16);
    return "0x" + std::string(buffer, result.ptr);
}

std::optional<ACCESS_MASK> rightsFromSddl(std::string_view text)
{
    for (const auto& alias : rightAliases)
        if (text == alias.alias)
            return alias.mask;
    // Needs a "0x" or "0X" prefix and at least one digit; from_chars must consume the rest, so
    // "0x1g" or a value above 32 bits is refused.
    if (text.size() < 3 || (text.substr(0, 2) != "0x" && text.substr(0, 2) != "0X"))
        return std::nullopt;
    ACCESS_MASK mask = 0;
    const auto [next, error] = std::from_chars(text.data() + 2, text.data() + text.size(), mask, 16);
    if (error != std::errc() || next != text.data() + text.size())
        return std::nullopt;
    return mask;
}

// An SDDL entry has six ';'-separated fields: type, flags, rights, object GUID, inherited object
// GUID, SID. Flags and both GUIDs must be empty, so "A;;KA;;;BA" is accepted and an entry with
// inheritance flags is not.
std::optional<AccessEntry> aceFromSddl(std::string_view text)
{
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    // Running to position == size closes the last field; empty text gives one field and is
    // refused.
    for (std::size_t position = 0; position <= text.size(); ++position)
        if (position == text.size() || text[position] == ';')
        {
            fields.push_back(text.substr(start, position - start));
            start = position + 1;
        }
    if (fields.size() != 6 || !fields[1].empty() || !fields[3].empty() || !fields[4].empty())
        return std::nullopt;
    AccessEntry entry;
    if (fields[0] == "A")
        entry.allow = true;
    else if (fields[0] == "D")
        entry.allow = false;
    else
        return std::nullopt;
    const auto mask = rightsFromSddl(fields[2]);
    const auto sid = sidFromSddl(fields[5]);
    if (!mask || !sid)
        return std::nullopt;
    entry.mask = *mask;
    entry.sid = *sid;
    return entry;
}

} // namespace

const KeySecurity& defaultKeySecurity()
{
    // A function-local static, built once on first use.
    static const KeySecurity security{administrators,
                                      true,
                                      {{true, KEY_ALL_ACCESS, administrators},
                                       {true, KEY_ALL_ACCESS, "S-1-5-18"},
                                       {true, KEY_READ, "S-1-1-0"}}};
    return security;
}

// Non-generic bits are kept and each generic bit is replaced by its key rights: GENERIC_READ |
// DELETE becomes KEY_READ | DELETE.
ACCESS_MASK mapGenericKeyRights(ACCESS_MASK mask)
{
    ACCESS_MASK mapped = mask & ~(GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE | GENERIC_ALL);
    if (mask & GENERIC_READ)
        mapped |= KEY_READ;
    if (mask & GENERIC_WRITE)
        mapped |= KEY_WRITE;
    if (mask & GENERIC_EXECUTE)
        mapped |= KEY_EXECUTE;
    if (mask & GENERIC_ALL)
        mapped |= KEY_ALL_ACCESS;
    return mapped;
}

// Entries count in order, and the first entry that names a bit decides it. With the default
// security, Administrators grant KEY_ALL_ACCESS, the SYSTEM entry is skipped and Everyone's
// KEY_READ adds nothing. A deny for Everyone's KEY_WRITE placed after that allow has no effect;
// placed before it, those bits are never granted. No access list at all grants everything.
ACCESS_MASK grantedKeyAccess(const KeySecurity& security)
{
    if (!security.daclPresent)
        return KEY_ALL_ACCESS;
    ACCESS_MASK granted = 0;
    ACCESS_MASK denied = 0;
    // The owner may always read and rewrite the access list.
    if (inToken(security.owner))
        granted |= READ_CONTROL | WRITE_DAC;
    for (const auto& entry : security.dacl)
    {
        if (!inToken(entry.sid))
            continue;
        // Bits outside the key rights, such as ACCESS_SYSTEM_SECURITY, are never granted.
        const ACCESS_MASK mask = mapGenericKeyRights(entry.mask) & KEY_ALL_ACCESS;
        if (entry.allow)
            granted |= mask & ~denied;
        else
            denied |= mask & ~granted;
    }
    return granted;
}

// The default security gives "O:BAD:(A;;KA;;;BA)(A;;KA;;;SY)(A;;KR;;;WD)". A present but empty
// list gives "O:BAD:", which fromSddl reads back as a present, empty list.
std::string toSddl(const KeySecurity& security)
{
    std::string text = "O:" + sidAliasOrText(security.owner) + "D:";
    if (!security.daclPresent)
        return text + "NO_ACCESS_CONTROL";
    for (const auto& entry : security.dacl)
        text += std::string("(") + (entry.allow ? "A" : "D") + ";;" + rightsText(entry.mask) + ";;;" +
                sidAliasOrText(entry.sid) + ")";
    return text;
}

std::optional<KeySecurity> fromSddl(std::string_view text)
{
    // Starts from the defaults with the list emptied: text without "O:" keeps Administrators as
    // owner.
    KeySecurity security;
    security.dacl.clear();
    bool ownerSeen = false;
    bool daclSeen = false;
    while (!text.empty())
    {
        // Each part is one letter and a colon. Only O and D are known and each may appear once, so
        // "G:" or a second "O:" is refused.
        if (text.size() < 2 || text[1] != ':')
            return std::nullopt;
        const char part = text[0];
        text.remove_prefix(2);
        if (part == 'O' && !ownerSeen)
        {
            // The owner runs up to the first "D:", or to the end when there is none.
            const std::size_t end = text.find("D:");
            const auto owner = sidFromSddl(text.substr(0, end));
            if (!owner)
                return std::nullopt;
            security.owner = *owner;
            ownerSeen = true;
            text = end == std::string_view::npos ? std::string_view() : text.substr(end);
        }
        else if (part == 'D' && !daclSeen)
        {
            daclSeen = true;
            // Only when it is all the remaining text; anything after it is refused.
            if (text == "NO_ACCESS_CONTROL")
            {
                security.daclPresent = false;
                text = {};
                continue;
            }
            // The list consumes the rest of the text, so "D:" must be the last part: in
            // "D:(A;;KA;;;BA)O:BA" the 'O' is not '(' and parsing fails.
            while (!text.empty())
            {
                const std::size_t close = text.find(')');
                if (text[0] != '(' || close == std::string_view::npos)
                    return std::nullopt;
                const auto entry = aceFromSddl(text.substr(1, close - 1));
                if (!entry)
                    return std::nullopt;
                security.dacl.push_back(*entry);
                text.remove_prefix(close + 1);
            }
        }
        else
            return std::nullopt;
    }
    // An access list is required; "O:BA" alone or empty text yields nothing.
    if (!daclSeen)
        return std::nullopt;
    return security;
}

std::vector<BYTE> toSelfRelativeDescriptor(const KeySecurity& security, SECURITY_INFORMATION information)
{
    // The header space is reserved first; owner, ACL header and entries are appended and their
    // offsets taken from the current size. The header itself is copied in at the end, once those
    // offsets are known.
    std::vector<BYTE> descriptor(sizeof(SECURITY_DESCRIPTOR_RELATIVE));
    SECURITY_DESCRIPTOR_RELATIVE header{};
    header.Revision = SECURITY_DESCRIPTOR_REVISION;
    header.Control = SE_SELF_RELATIVE;
    if (information & OWNER_SECURITY_INFORMATION)
    {
        const auto owner = *sidBytes(security.owner);
        header.Owner = static_cast<DWORD>(descriptor.size());
        descriptor.insert(descriptor.end(), owner.begin(), owner.end());
    }
    if (information & DACL_SECURITY_INFORMATION)
    {
        // When the DACL is asked for, the flag is set even without an access list; the zero Dacl
        // offset then marks no list, which applyDescriptor reads back as daclPresent false.
        header.Control |= SE_DACL_PRESENT;
        if (security.daclPresent)
        {
            std::vector<BYTE> entries;
            for (const auto& entry : security.dacl)
            {
                const auto sid = *sidBytes(entry.sid);
                ACE_HEADER aceHeader{};
                aceHeader.AceType = entry.allow ? ACCESS_ALLOWED_ACE_TYPE : ACCESS_DENIED_ACE_TYPE;
                // Header, mask and SID: 4 + 4 + 16 = 24 bytes for an Administrators entry.
                aceHeader.AceSize = static_cast<WORD>(sizeof(ACE_HEADER) + sizeof(ACCESS_MASK) + sid.size());
                const std::size_t at = entries.size();
                entries.resize(at + aceHeader.AceSize);
                std::memcpy(&entries[at], &aceHeader, sizeof(aceHeader));
                std::memcpy(&entries[at + sizeof(ACE_HEADER)], &entry.mask, sizeof(ACCESS_MASK));
                std::memcpy(&entries[at + sizeof(ACE_HEADER) + sizeof(ACCESS_MASK)], sid.data(), sid.size());
            }
            ACL acl{};
            acl.AclRevision = ACL_REVISION;
            // The 8-byte ACL header plus all entries; AceCount equals the list's size because
            // every entry is written.
            acl.AclSize = static_cast<WORD>(sizeof(ACL) + entries.size());
            acl.AceCount = static_cast<WORD>(security.dacl.size());
            header.Dacl = static_cast<DWORD>(descriptor.size());
            const std::size_t at = descriptor.size();
            descriptor.resize(at + sizeof(ACL));
            std::memcpy(&descriptor[at], &acl, sizeof(acl));
            descriptor.insert(descriptor.end(), entries.begin(), entries.end());
        }
    }
    std::memcpy(descriptor.data(), &header, sizeof(header));
    return descriptor;
}

namespace
{

std::optional<std::vector<AccessEntry>> parseAcl(const BYTE* address)
{
    ACL acl;
    std::memcpy(&acl, address, sizeof(acl));
    // Accepts ACL revisions 2 and 4; AclSize bounds every entry read below.
    if ((acl.AclRevision != ACL_REVISION && acl.AclRevision != 4) || acl.AclSize < sizeof(ACL))
        return std::nullopt;
    std::vector<AccessEntry> entries;
    std::size_t offset = sizeof(ACL);
    for (WORD index = 0; index < acl.AceCount; ++index)
    {
        ACE_HEADER header;
        if (offset + sizeof(header) > acl.AclSize)
            return std::nullopt;
        std::memcpy(&header, address + offset, sizeof(header));
        const std::size_t fixed = sizeof(ACE_HEADER) + sizeof(ACCESS_MASK);
        // Only allow and deny entries are kept. Any other type, or an entry overrunning AclSize,
        // makes the whole list fail.
        if (header.AceSize < fixed || offset + header.AceSize > acl.AclSize ||
            (header.AceType != ACCESS_ALLOWED_ACE_TYPE && header.AceType != ACCESS_DENIED_ACE_TYPE))
            return std::nullopt;
        AccessEntry entry;
        entry.allow = header.AceType == ACCESS_ALLOWED_ACE_TYPE;
        std::memcpy(&entry.mask, address + offset + sizeof(ACE_HEADER), sizeof(ACCESS_MASK));
        // The SID may use only the bytes left in its entry.
        const auto sid = sidText(address + offset + fixed, header.AceSize - fixed);
        if (!sid)
            return std::nullopt;
        entry.sid = *sid;
        entries.push_back(entry);
        offset += header.AceSize;
    }
    return entries;
}

} // namespace

bool applyDescriptor(PSECURITY_DESCRIPTOR descriptor, SECURITY_INFORMATION information, KeySecurity& security)
{
    if (descriptor == nullptr)
        return false;
    const auto* bytes = static_cast<const BYTE*>(descriptor);
    SECURITY_DESCRIPTOR_RELATIVE relative;
    // Revision and Control sit at the same place in both layouts, so the self-relative flag
    // decides how the pointers are read.
    std::memcpy(&relative, bytes, sizeof(relative));
    if (relative.Revision != SECURITY_DESCRIPTOR_REVISION)
        return false;
    const BYTE* owner = nullptr;
    const BYTE* dacl = nullptr;
    if (relative.Control & SE_SELF_RELATIVE)
    {
        // In the self-relative form a zero offset means the part is absent.
        owner = relative.Owner != 0 ? bytes + relative.Owner : nullptr;
        dacl = relative.Dacl != 0 ? bytes + relative.Dacl : nullptr;
    }
    else
    {
        SECURITY_DESCRIPTOR absolute;
        std::memcpy(&absolute, bytes, sizeof(absolute));
        owner = static_cast<const BYTE*>(absolute.Owner);
        dacl = reinterpret_cast<const BYTE*>(absolute.Dacl);
    }

    // Works on a copy, so a malformed part leaves `security` as it was.
    KeySecurity changed = security;
    if (information & OWNER_SECURITY_INFORMATION)
    {
        // No descriptor length is given, so the owner is bounded by the largest possible SID.
        const auto sid = owner != nullptr ? sidText(owner, 8u + 4u * SID_MAX_SUB_AUTHORITIES) : std::nullopt;
        if (!sid)
            return false;
        changed.owner = *sid;
    }
    if (information & DACL_SECURITY_INFORMATION)
    {
        // A missing flag or a null list both mean no access list: everyone may do everything.
        if (!(relative.Control & SE_DACL_PRESENT) || dacl == nullptr)
        {
            changed.daclPresent = false;
            changed.dacl.clear();
        }
        else
        {
            const auto entries = parseAcl(dacl);
            if (!entries)
                return false;
            changed.daclPresent = true;
            changed.dacl = *entries;
        }
    }
    security = changed;
    return true;
}

} // namespace vistra::win32

using vistra::win32::sidLength;

extern "C" BOOL WINAPI AllocateAndInitializeSid(PSID_IDENTIFIER_AUTHORITY authority, BYTE subAuthorityCount,
                                                DWORD subAuthority0, DWORD subAuthority1, DWORD subAuthority2,
                                                DWORD subAuthority3, DWORD subAuthority4, DWORD subAuthority5,
                                                DWORD subAuthority6, DWORD subAuthority7, PSID* sid)
{
    // Only eight sub-authority arguments exist, so the count must be 1 to 8.
    if (authority == nullptr || sid == nullptr || subAuthorityCount == 0 || subAuthorityCount > 8)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const DWORD subAuthorities[8] = {subAuthority0, subAuthority1, subAuthority2, subAuthority3,
                                     subAuthority4, subAuthority5, subAuthority6, subAuthority7};
    // Allocated with malloc, which FreeSid releases with free.
    auto* bytes = static_cast<BYTE*>(std::malloc(8u + 4u * subAuthorityCount));
    if (bytes == nullptr)
    {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    bytes[0] = SID_REVISION;
    bytes[1] = subAuthorityCount;
    // The authority's six bytes are copied as given, in the big-endian order sidText reads; only
    // the first subAuthorityCount values are copied.
    std::memcpy(bytes + 2, authority->Value, 6);
    std::memcpy(bytes + 8, subAuthorities, 4u * subAuthorityCount);
    *sid = bytes;
    return TRUE;
}

extern "C" PVOID WINAPI FreeSid(PSID sid)
{
    std::free(sid);
    return nullptr;
}

// Length from the count byte, as sidLength gives it.
extern "C" DWORD WINAPI GetLengthSid(PSID sid)
{
    return static_cast<DWORD>(sidLength(static_cast<const BYTE*>(sid)));
}

extern "C" BOOL WINAPI InitializeAcl(PACL acl, DWORD aclLength, DWORD aclRevision)
{
    // AclSize is a WORD, so lengths above 0xFFFF are refused; revisions 2 and 4 are accepted, as
    // parseAcl reads them.
    if (acl == nullptr || (aclRevision != ACL_REVISION && aclRevision != 4) || aclLength > 0xFFFF)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (aclLength < sizeof(ACL))
    {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    // Writes the header only, with no entries; the rest of the buffer is left as it is.
    ACL header{};
    header.AclRevision = static_cast<BYTE>(aclRevision);
    header.AclSize = static_cast<WORD>(aclLength);
    std::memcpy(acl, &header, sizeof(header));
    return TRUE;
}

extern "C" BOOL WINAPI AddAccessAllowedAce(PACL acl, DWORD aceRevision, DWORD accessMask, PSID sid)
{
    auto* bytes = reinterpret_cast<BYTE*>(acl);
    if (acl == nullptr || sid == nullptr || aceRevision != ACL_REVISION ||
        !vistra::win32::sidText(static_cast<const BYTE*>(sid), 8u + 4u * SID_MAX_SUB_AUTHORITIES))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    ACL header;
    std::memcpy(&header, bytes, sizeof(header));
    std::size_t end = sizeof(ACL);
    // Walks the existing entries by their sizes to find where the next one starts.
    for (WORD index = 0; index < header.AceCount; ++index)
    {
        ACE_HEADER ace;
        std::memcpy(&ace, bytes + end, sizeof(ace));
        end += ace.AceSize;
    }
    const std::size_t length = sidLength(static_cast<const BYTE*>(sid));
    ACE_HEADER ace{};
    ace.AceType = ACCESS_ALLOWED_ACE_TYPE;
    ace.AceSize = static_cast<WORD>(sizeof(ACE_HEADER) + sizeof(ACCESS_MASK) + length);
    // The new entry must fit in the AclSize set by InitializeAcl: a 32-byte ACL holds one 24-byte
    // entry for a 16-byte SID after its 8-byte header.
    if (end + ace.AceSize > header.AclSize)
    {
        SetLastError(ERROR_ALLOTTED_SPACE_EXCEEDED);
        return FALSE;
    }
    std::memcpy(bytes + end, &ace, sizeof(ace));
    std::memcpy(bytes + end + sizeof(ACE_HEADER), &accessMask, sizeof(accessMask));
    std::memcpy(bytes + end + sizeof(ACE_HEADER) + sizeof(ACCESS_MASK), sid, length);
    // The count is raised and the header written back only after the entry is in place.
    ++header.AceCount;
    std::memcpy(bytes, &header, sizeof(header));
    return TRUE;
}

extern "C" BOOL WINAPI InitializeSecurityDescriptor(PSECURITY_DESCRIPTOR descriptor, DWORD revision)
{
    if (revision != SECURITY_DESCRIPTOR_REVISION)
    {
        SetLastError(ERROR_UNKNOWN_REVISION);
        return FALSE;
    }
    // An absolute descriptor with no owner, no list and no control flags.
    SECURITY_DESCRIPTOR empty{};
    empty.Revision = SECURITY_DESCRIPTOR_REVISION;
    std::memcpy(descriptor, &empty, sizeof(empty));
    return TRUE;
}

extern "C" BOOL WINAPI SetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR descriptor, BOOL daclPresent, PACL dacl,
                                                 BOOL daclDefaulted)
{
    // Only an absolute descriptor holds pointers, so a self-relative one is refused.
    auto* absolute = static_cast<SECURITY_DESCRIPTOR*>(descriptor);
    if (absolute->Revision != SECURITY_DESCRIPTOR_REVISION || (absolute->Control & SE_SELF_RELATIVE))
    {
        SetLastError(ERROR_INVALID_SECURITY_DESCR);
        return FALSE;
    }
    absolute->Control &= static_cast<WORD>(~(SE_DACL_PRESENT | SE_DACL_DEFAULTED));
    if (daclPresent)
        absolute->Control |= SE_DACL_PRESENT;
    if (daclPresent && daclDefaulted)
        absolute->Control |= SE_DACL_DEFAULTED;
    // Only the pointer is stored, so the ACL must stay valid for as long as the descriptor is
    // used, including when applyDescriptor reads it.
    absolute->Dacl = daclPresent ? dacl : nullptr;
    return TRUE;
}
