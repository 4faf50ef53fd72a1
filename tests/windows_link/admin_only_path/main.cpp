// Links the program-folder check the log-on task is registered behind.
#include "windows/admin_only_path.h"

int wmain(int argc, wchar_t **argv)
{
    return argc > 1 && qrion::AdminOnlyPath::holds(argv[1]) ? 0 : 1;
}
