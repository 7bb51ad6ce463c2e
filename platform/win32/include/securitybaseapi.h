/*
 * Declares the Win32-style types, constants and calls for building security identifiers, access
 * lists and security descriptors. A SID comes from AllocateAndInitializeSid and goes back through
 * FreeSid. An ACL is a header in a caller buffer set up by InitializeAcl and filled by
 * AddAccessAllowedAce. InitializeSecurityDescriptor and SetSecurityDescriptorDacl then attach the
 * ACL to a descriptor. The records are variable-length, so their sizes come from counts such as
 * SubAuthorityCount and AceSize rather than sizeof.
 */
#pragma once
// Security identifiers, access lists and security descriptors, and the calls that build them.

#include "windef.h"

// An access mask keeps specific rights in its low 16 bits. The standard rights below sit in bits
// 16 to 20, and the generic rights in the top four bits.
typedef DWORD ACCESS_MASK;
typedef ACCESS_MASK* PACCESS_MASK;
typedef DWORD SECURITY_INFORMATION;
typedef DWORD* PSECURITY_INFORMATION;
typedef WORD SECURITY_DESCRIPTOR_CONTROL;

// Standard and generic access rights.
#define DELETE 0x00010000L
#define READ_CONTROL 0x00020000L
#define WRITE_DAC 0x00040000L
#define WRITE_OWNER 0x00080000L
#define SYNCHRONIZE 0x00100000L
// This is DELETE, READ_CONTROL, WRITE_DAC and WRITE_OWNER together: 0x10000 + 0x20000 + 0x40000 +
// 0x80000 = 0xF0000. STANDARD_RIGHTS_ALL adds SYNCHRONIZE.
#define STANDARD_RIGHTS_REQUIRED 0x000F0000L
#define STANDARD_RIGHTS_READ READ_CONTROL
#define STANDARD_RIGHTS_WRITE READ_CONTROL
#define STANDARD_RIGHTS_EXECUTE READ_CONTROL
#define STANDARD_RIGHTS_ALL 0x001F0000L
#define MAXIMUM_ALLOWED 0x02000000L
#define GENERIC_READ 0x80000000L
#define GENERIC_WRITE 0x40000000L
#define GENERIC_EXECUTE 0x20000000L
#define GENERIC_ALL 0x10000000L

typedef struct _SID_IDENTIFIER_AUTHORITY
{
    BYTE Value[6];
} SID_IDENTIFIER_AUTHORITY, *PSID_IDENTIFIER_AUTHORITY;

typedef struct _SID
{
    BYTE Revision;
    BYTE SubAuthorityCount;
    SID_IDENTIFIER_AUTHORITY IdentifierAuthority;
    // Declared with one element but holds SubAuthorityCount of them, so a SID takes 8 + 4 * count
    // bytes: 16 with two sub-authorities.
    DWORD SubAuthority[1];
} SID;
typedef void* PSID;

#define SID_REVISION 1
#define SID_MAX_SUB_AUTHORITIES 15
// Each authority is six bytes with its value in the last byte: 1 for the world authority, 5 for
// the NT authority.
#define SECURITY_WORLD_SID_AUTHORITY                                                                         \
    {                                                                                                        \
        {                                                                                                    \
            0, 0, 0, 0, 0, 1                                                                                 \
        }                                                                                                    \
    }
#define SECURITY_NT_AUTHORITY                                                                                \
    {                                                                                                        \
        {                                                                                                    \
            0, 0, 0, 0, 0, 5                                                                                 \
        }                                                                                                    \
    }
#define SECURITY_WORLD_RID 0x00000000L
#define SECURITY_LOCAL_SYSTEM_RID 0x00000012L
#define SECURITY_AUTHENTICATED_USER_RID 0x0000000BL
#define SECURITY_BUILTIN_DOMAIN_RID 0x00000020L
#define DOMAIN_ALIAS_RID_ADMINS 0x00000220L
#define DOMAIN_ALIAS_RID_USERS 0x00000221L

typedef struct _ACL
{
    BYTE AclRevision;
    BYTE Sbz1;
    // AclSize covers the header and all AceCount entries that follow it in the same buffer.
    WORD AclSize;
    WORD AceCount;
    WORD Sbz2;
} ACL, *PACL;

#define ACL_REVISION 2

typedef struct _ACE_HEADER
{
    BYTE AceType;
    BYTE AceFlags;
    WORD AceSize;
} ACE_HEADER, *PACE_HEADER;

#define ACCESS_ALLOWED_ACE_TYPE 0x0
#define ACCESS_DENIED_ACE_TYPE 0x1

typedef struct _ACCESS_ALLOWED_ACE
{
    ACE_HEADER Header;
    ACCESS_MASK Mask;
    // SidStart is the first four bytes of the SID, which is stored inline. An allowed entry with a
    // two-sub-authority SID therefore takes 12 - 4 + 16 = 24 bytes, the value its AceSize holds.
    DWORD SidStart;
} ACCESS_ALLOWED_ACE, *PACCESS_ALLOWED_ACE;

typedef struct _ACCESS_DENIED_ACE
{
    ACE_HEADER Header;
    ACCESS_MASK Mask;
    DWORD SidStart;
} ACCESS_DENIED_ACE, *PACCESS_DENIED_ACE;

// The absolute form holds pointers; the self-relative form (SE_SELF_RELATIVE) holds offsets from its
// start, as RegGetKeySecurity hands it out.
typedef struct _SECURITY_DESCRIPTOR
{
    BYTE Revision;
    BYTE Sbz1;
    SECURITY_DESCRIPTOR_CONTROL Control;
    PSID Owner;
    PSID Group;
    PACL Sacl;
    PACL Dacl;
} SECURITY_DESCRIPTOR, *PISECURITY_DESCRIPTOR;

typedef struct _SECURITY_DESCRIPTOR_RELATIVE
{
    BYTE Revision;
    BYTE Sbz1;
    SECURITY_DESCRIPTOR_CONTROL Control;
    // Same header as the absolute form, but Owner, Group, Sacl and Dacl are byte offsets from the
    // record's start; SE_SELF_RELATIVE in Control marks this form.
    DWORD Owner;
    DWORD Group;
    DWORD Sacl;
    DWORD Dacl;
} SECURITY_DESCRIPTOR_RELATIVE, *PISECURITY_DESCRIPTOR_RELATIVE;

typedef void* PSECURITY_DESCRIPTOR;

#define SECURITY_DESCRIPTOR_REVISION 1
// The size of the absolute form, which is what InitializeSecurityDescriptor needs.
#define SECURITY_DESCRIPTOR_MIN_LENGTH (sizeof(SECURITY_DESCRIPTOR))
#define SE_OWNER_DEFAULTED 0x0001
#define SE_DACL_PRESENT 0x0004
#define SE_DACL_DEFAULTED 0x0008
#define SE_SELF_RELATIVE 0x8000

#define OWNER_SECURITY_INFORMATION 0x00000001L
#define GROUP_SECURITY_INFORMATION 0x00000002L
#define DACL_SECURITY_INFORMATION 0x00000004L
#define SACL_SECURITY_INFORMATION 0x00000008L

extern "C"
{

    // Takes up to eight sub-authorities and uses the first subAuthorityCount of them.
    BOOL WINAPI AllocateAndInitializeSid(PSID_IDENTIFIER_AUTHORITY authority, BYTE subAuthorityCount,
                                         DWORD subAuthority0, DWORD subAuthority1, DWORD subAuthority2,
                                         DWORD subAuthority3, DWORD subAuthority4, DWORD subAuthority5,
                                         DWORD subAuthority6, DWORD subAuthority7, PSID* sid);
    PVOID WINAPI FreeSid(PSID sid);
    DWORD WINAPI GetLengthSid(PSID sid);

    BOOL WINAPI InitializeAcl(PACL acl, DWORD aclLength, DWORD aclRevision);
    BOOL WINAPI AddAccessAllowedAce(PACL acl, DWORD aceRevision, DWORD accessMask, PSID sid);

    BOOL WINAPI InitializeSecurityDescriptor(PSECURITY_DESCRIPTOR descriptor, DWORD revision);
    BOOL WINAPI SetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR descriptor, BOOL daclPresent, PACL dacl,
                                          BOOL daclDefaulted);
}
