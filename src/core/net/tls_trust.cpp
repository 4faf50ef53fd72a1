#include "net/tls_trust.h"

#include "config/app_config.h"
#include "util/log_categories.h"

#include <QSslCertificate>

namespace qrion {
namespace {

struct Cached {
    QString path;
    QSslConfiguration configuration;
};

} // namespace

QSslConfiguration TlsTrust::clientConfiguration()
{
    // Loading the system roots costs a few milliseconds: do it once per file.
    static Cached cached{QStringLiteral("\n"), {}};
    const QString path = AppConfig::instance().extraCaFile;
    if (cached.path == path)
        return cached.configuration;

    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!path.isEmpty()) {
        const QList<QSslCertificate> extra = QSslCertificate::fromPath(path, QSsl::Pem);
        if (extra.isEmpty())
            qCWarning(lcHttp) << "no certificate could be read from the extra trusted roots file" << path;
        configuration.setCaCertificates(QSslConfiguration::systemCaCertificates() + extra);
    }
    cached = {path, configuration};
    return configuration;
}

} // namespace qrion
