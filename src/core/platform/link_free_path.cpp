#include "platform/link_free_path.h"

#include <QDir>
#include <QFileInfo>

namespace qrion {
namespace {

bool isLink(const QFileInfo &info)
{
    return info.isSymLink() || info.isJunction();
}

} // namespace

bool LinkFreePath::holds(const QString &root, const QString &path)
{
    const QString top = QDir::cleanPath(QFileInfo(root).absoluteFilePath());
    QString current = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    if (current != top && !current.startsWith(top + QLatin1Char('/')))
        return false;
    for (;;) {
        const QFileInfo info(current);
        if (isLink(info))
            return false;
        if (current == top)
            break;
        current = info.absolutePath();
    }
    // The final path: nothing above `root` that a link moved elsewhere
    // since it was named.
    const QFileInfo file(path);
    const QString resolvedTop = QFileInfo(top).canonicalFilePath();
    if (file.exists())
        return file.canonicalFilePath()
            == QDir::cleanPath(QDir(resolvedTop).filePath(QDir(top).relativeFilePath(file.absoluteFilePath())));
    return true;
}

} // namespace qrion
