#include "windows/process_elevation.h"

#include "platform/platform_error.h"

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace qrion {

bool ProcessElevation::isElevated()
{
#ifdef Q_OS_WIN
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return false;
    TOKEN_ELEVATION elevation{};
    DWORD size = 0;
    const bool known = GetTokenInformation(token, TokenElevation, &elevation, sizeof(elevation), &size);
    CloseHandle(token);
    return known && elevation.TokenIsElevated != 0;
#else
    return true;
#endif
}

void ProcessElevation::require(const Check &check)
{
    if (!check())
        throw PlatformError(notElevatedCode, "the process runs without administrator rights");
}

} // namespace qrion
