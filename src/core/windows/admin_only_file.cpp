#include "windows/admin_only_file.h"

#ifdef _WIN32
// clang-format off
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>
#include <shlobj.h>
// clang-format on
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <utility>

namespace qrion {
namespace {

#ifdef _WIN32

std::wstring wide(const std::string &text)
{
    if (text.empty())
        return {};
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), length);
    return out;
}

std::string narrow(const std::wstring &text)
{
    if (text.empty())
        return {};
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), length, nullptr, nullptr);
    return out;
}

class Handle {
public:
    explicit Handle(HANDLE handle) : m_handle(handle) {}
    ~Handle()
    {
        if (valid())
            CloseHandle(m_handle);
    }
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;
    bool valid() const { return m_handle != INVALID_HANDLE_VALUE && m_handle != nullptr; }
    HANDLE get() const { return m_handle; }

private:
    HANDLE m_handle;
};

// Not a link or junction, and owned by Administrators or SYSTEM.
bool trusted(HANDLE handle)
{
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
        return false;
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                        &descriptor)
        != ERROR_SUCCESS)
        return false;
    const bool administrator =
        IsWellKnownSid(owner, WinBuiltinAdministratorsSid) || IsWellKnownSid(owner, WinLocalSystemSid);
    LocalFree(descriptor);
    return administrator;
}

HANDLE openFolder(const std::wstring &folder)
{
    return CreateFileW(folder.c_str(), FILE_LIST_DIRECTORY | READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

bool trustedFolder(const std::wstring &folder)
{
    Handle handle(openFolder(folder));
    if (!handle.valid()) {
        // Administrators and SYSTEM only, nothing inherited from a parent
        // that users may write.
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(L"O:BAD:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)",
                                                                  SDDL_REVISION_1, &descriptor, nullptr))
            return false;
        SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), descriptor, FALSE};
        const bool made = CreateDirectoryW(folder.c_str(), &attributes) != 0;
        LocalFree(descriptor);
        if (!made)
            return false;
        Handle created(openFolder(folder));
        return created.valid() && trusted(created.get());
    }
    return trusted(handle.get());
}

#else

// Root or this process's own user: whoever runs the elevated client.
bool ownedByAdministrator(const struct stat &info)
{
    return info.st_uid == 0 || info.st_uid == ::geteuid();
}

// The folder, opened without following a link, made when missing; -1 when
// another account owns it or others may write it.
int openFolder(const std::string &folder)
{
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && ::mkdir(folder.c_str(), 0700) == 0)
        fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !ownedByAdministrator(info) || (info.st_mode & 022) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

#endif

} // namespace

AdminOnlyFile::AdminOnlyFile(std::string folder, std::string name)
    : m_folder(std::move(folder)),
      m_name(std::move(name))
{}

std::string AdminOnlyFile::defaultFolder()
{
#ifdef _WIN32
    PWSTR programData = nullptr;
    std::string folder;
    if (SHGetKnownFolderPath(FOLDERID_ProgramData, KF_FLAG_DEFAULT, nullptr, &programData) == S_OK)
        folder = narrow(std::wstring(programData) + L"\\Quellarion\\State");
    CoTaskMemFree(programData);
    return folder;
#else
    return {};
#endif
}

std::optional<std::string> AdminOnlyFile::read() const
{
#ifdef _WIN32
    const std::wstring folder = wide(m_folder);
    {
        Handle handle(openFolder(folder));
        if (!handle.valid() || !trusted(handle.get()))
            return std::nullopt;
    }
    Handle file(CreateFileW((folder + L"\\" + wide(m_name)).c_str(), GENERIC_READ | READ_CONTROL, FILE_SHARE_READ,
                            nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file.valid() || !trusted(file.get()))
        return std::nullopt;
    std::string content;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr) && got > 0)
        content.append(buffer, got);
    return content;
#else
    const int folder = openFolder(m_folder);
    if (folder < 0)
        return std::nullopt;
    const int fd = ::openat(folder, m_name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    ::close(folder);
    if (fd < 0)
        return std::nullopt;
    struct stat info {};
    std::optional<std::string> content;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_nlink == 1 && ownedByAdministrator(info)) {
        content.emplace();
        char buffer[4096];
        ssize_t got = 0;
        while ((got = ::read(fd, buffer, sizeof buffer)) > 0)
            content->append(buffer, static_cast<size_t>(got));
    }
    ::close(fd);
    return content;
#endif
}

bool AdminOnlyFile::write(const std::string &content) const
{
#ifdef _WIN32
    const std::wstring folder = wide(m_folder);
    if (!trustedFolder(folder))
        return false;
    const std::wstring target = folder + L"\\" + wide(m_name);
    const std::wstring temporary = target + L".new";
    {
        Handle file(CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        DWORD written = 0;
        if (!file.valid()
            || !WriteFile(file.get(), content.data(), static_cast<DWORD>(content.size()), &written, nullptr)
            || written != content.size() || !FlushFileBuffers(file.get()))
            return false;
    }
    return MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
#else
    const int folder = openFolder(m_folder);
    if (folder < 0)
        return false;
    const std::string temporary = m_name + ".new";
    ::unlinkat(folder, temporary.c_str(), 0);
    const int fd = ::openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    bool done = fd >= 0;
    if (done) {
        done = ::write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size()) && ::fsync(fd) == 0;
        done = ::close(fd) == 0 && done;
    }
    done = done && ::renameat(folder, temporary.c_str(), folder, m_name.c_str()) == 0;
    ::close(folder);
    return done;
#endif
}

void AdminOnlyFile::remove() const
{
#ifdef _WIN32
    const std::wstring folder = wide(m_folder);
    Handle handle(openFolder(folder));
    if (handle.valid() && trusted(handle.get()))
        DeleteFileW((folder + L"\\" + wide(m_name)).c_str());
#else
    const int folder = openFolder(m_folder);
    if (folder < 0)
        return;
    ::unlinkat(folder, m_name.c_str(), 0);
    ::close(folder);
#endif
}

} // namespace qrion
