#pragma once

#include <QString>

namespace qrion {

// Files the elevated client keeps in the user's folders (settings, log,
// instance files) sit where the user's other programs write: a link or
// junction put in place of the file or of a folder on its way would make
// the client create, rename or delete whatever it points to, as
// administrator. Checked right before each such change.
class LinkFreePath {
public:
    LinkFreePath() = delete;

    // True when `path`, if it exists, and every folder from its own up to
    // `root` (the client's own folder, included) is no symbolic link or
    // junction, and `path` resolves to where it names.
    static bool holds(const QString &root, const QString &path);
};

} // namespace qrion
