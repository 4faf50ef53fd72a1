#include "support_log.h"

#include "platform/diagnostic_log.h"
#include "util/secret_mask.h"

#include <QFontDatabase>
#include <QSaveFile>

namespace qrion {

QString SupportLog::text() const
{
    const DiagnosticLog *log = DiagnosticLog::installed();
    return log ? log->recent() : QString();
}

bool SupportLog::save(const QUrl &file, const QString &text) const
{
    if (!file.isLocalFile())
        return false;
    QSaveFile out(file.toLocalFile());
    if (!out.open(QIODevice::WriteOnly))
        return false;
    // The view's text is masked already; masking again costs nothing and
    // keeps a secret from ever leaving through this door.
    out.write(SecretMask::apply(text).toUtf8());
    return out.commit();
}

QString SupportLog::fixedFontFamily() const
{
    return QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
}

} // namespace qrion
