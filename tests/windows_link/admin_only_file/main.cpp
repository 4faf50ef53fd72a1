// Reads, writes and removes a file of the admin-only folder, so that each
// Win32 function it uses must link.
#include "windows/admin_only_file.h"

#include <cstdio>

int wmain()
{
    const qrion::AdminOnlyFile file(qrion::AdminOnlyFile::defaultFolder(), "routes.json");
    const bool written = file.write("{}");
    const auto content = file.read();
    file.remove();
    std::printf("%d %s\n", written ? 1 : 0, content ? content->c_str() : "none");
    return 0;
}
