#pragma once

#include <filesystem>

namespace qrion {

// Whether a program file can be changed or replaced by administrators and
// the system alone: the file, its folder and every folder above it are owned
// by them, no one else may write the file or its folder, and no one else may
// delete, rename, re-own or re-permission anything on the way. What an
// elevated log-on task starts must pass, or any program of the user could
// put its own program there. Standard library and Win32 only.
class AdminOnlyPath {
public:
    AdminOnlyPath() = delete;

    // False also when any part of the path cannot be examined.
    static bool holds(const std::filesystem::path &file);
};

} // namespace qrion
