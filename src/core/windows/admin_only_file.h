#pragma once

#include <optional>
#include <string>

namespace qrion {

// A file the elevated client acts on later (the record of the routes it
// added), kept where only administrators write. The folder and the file are
// opened without following links and refused unless an administrator owns
// them: on Windows the Administrators group or SYSTEM, elsewhere root or
// this process's own user. Standard library and the system's API only.
class AdminOnlyFile {
public:
    // `folder` is made when missing (on Windows with an access list of
    // Administrators and SYSTEM alone, owned by Administrators; elsewhere
    // mode 0700), its parent must exist.
    AdminOnlyFile(std::string folder, std::string name);

    // "Quellarion\State" in the machine's program data folder, which the
    // installer creates for administrators only; empty where Windows is not.
    static std::string defaultFolder();

    // The content; nothing when there is no file or it cannot be trusted.
    std::optional<std::string> read() const;
    // Replaces the file whole; false when the folder cannot be trusted or
    // the write failed.
    bool write(const std::string &content) const;
    void remove() const;

private:
    std::string m_folder;
    std::string m_name;
};

} // namespace qrion
