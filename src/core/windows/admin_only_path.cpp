#include "windows/admin_only_path.h"

#include <system_error>

#ifdef _WIN32
#include <windows.h>

#include <aclapi.h>
#include <sddl.h>
#else
#include <sys/stat.h>
#endif

namespace qrion {
namespace {

#ifdef _WIN32

// Rights that change what lies at a path: on the file and its folder any
// write; above them whatever moves, deletes or re-permissions an entry.
constexpr ACCESS_MASK kAboveRights = DELETE | FILE_DELETE_CHILD | WRITE_DAC | WRITE_OWNER | GENERIC_ALL;
constexpr ACCESS_MASK kOwnRights = kAboveRights | FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA | GENERIC_WRITE;

bool isTrustedInstaller(PSID sid)
{
    PSID installer = nullptr;
    if (!ConvertStringSidToSidW(L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464", &installer))
        return false;
    const bool same = EqualSid(sid, installer) != FALSE;
    LocalFree(installer);
    return same;
}

bool isAdministrative(PSID sid)
{
    return IsWellKnownSid(sid, WinBuiltinAdministratorsSid) || IsWellKnownSid(sid, WinLocalSystemSid)
        || isTrustedInstaller(sid);
}

// Whether anyone but administrators, the system and the installer service
// owns `path` or holds one of `rights` on it.
bool othersHold(const std::filesystem::path &path, ACCESS_MASK rights)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    PSID owner = nullptr;
    PACL dacl = nullptr;
    if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                              &owner, nullptr, &dacl, nullptr, &descriptor)
        != ERROR_SUCCESS)
        return true;
    // No DACL at all grants everyone everything.
    bool held = owner == nullptr || !isAdministrative(owner) || dacl == nullptr;
    for (DWORD index = 0; !held && index < dacl->AceCount; ++index) {
        void *entry = nullptr;
        if (!GetAce(dacl, index, &entry)) {
            held = true;
            break;
        }
        const auto *header = static_cast<const ACE_HEADER *>(entry);
        // Entries only for what is created inside do not apply here.
        if ((header->AceFlags & INHERIT_ONLY_ACE) != 0 || header->AceType == ACCESS_DENIED_ACE_TYPE)
            continue;
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) {
            // An allowing entry of another form (conditional, object): not
            // read here, so not trusted.
            held = true;
            break;
        }
        const auto *allowed = static_cast<const ACCESS_ALLOWED_ACE *>(entry);
        auto *sid = const_cast<DWORD *>(&allowed->SidStart);
        held = (allowed->Mask & rights) != 0 && !isAdministrative(sid);
    }
    LocalFree(descriptor);
    return held;
}

#else

// The POSIX model the tests run on: root is the administrator; a sticky
// folder keeps others from moving root's entries.
bool othersHold(const std::filesystem::path &path, bool own)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || info.st_uid != 0)
        return true;
    const bool othersWrite = (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    return othersWrite && (own || (info.st_mode & S_ISVTX) == 0);
}

#endif

} // namespace

bool AdminOnlyPath::holds(const std::filesystem::path &file)
{
    std::error_code error;
    const std::filesystem::path full = std::filesystem::absolute(file, error).lexically_normal();
    if (error || !full.has_parent_path())
        return false;
#ifdef _WIN32
    const ACCESS_MASK own = kOwnRights;
    const ACCESS_MASK above = kAboveRights;
#else
    const bool own = true;
    const bool above = false;
#endif
    if (othersHold(full, own) || othersHold(full.parent_path(), own))
        return false;
    for (std::filesystem::path folder = full.parent_path(); folder.has_relative_path();) {
        folder = folder.parent_path();
        if (othersHold(folder, above))
            return false;
    }
    return true;
}

} // namespace qrion
