/*
 * Maps an identity to its PEM files in the directory fixed at build time and loads them as Qt
 * certificate and key objects, reading from disk on every call and keeping nothing.
 */
#include "test_certificates.h"

#include <QDir>
#include <QFile>

namespace qrion::testing {
namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    // Stops the process here, since an empty certificate would show up much later as a puzzling
    // handshake failure.
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read test certificate file %s", qPrintable(path));
    return file.readAll();
}

QString stem(TestCertificates::Identity identity)
{
    return identity == TestCertificates::Identity::server ? QStringLiteral("server") : QStringLiteral("other");
}

} // namespace

QString TestCertificates::directory()
{
    // Given by the build rather than taken from __FILE__, which a compiler
    // cache may rewrite to a relative path.
    return QStringLiteral(QRION_TEST_TLS_DIR);
}

QString TestCertificates::caFile()
{
    return QDir(directory()).absoluteFilePath(QStringLiteral("ca.pem"));
}

QString TestCertificates::certificateFile(Identity identity)
{
    return QDir(directory()).absoluteFilePath(stem(identity) + QStringLiteral(".pem"));
}

QString TestCertificates::keyFile(Identity identity)
{
    return QDir(directory()).absoluteFilePath(stem(identity) + QStringLiteral(".key"));
}

QSslCertificate TestCertificates::certificate(Identity identity)
{
    return QSslCertificate(readAll(certificateFile(identity)), QSsl::Pem);
}

QSslKey TestCertificates::key(Identity identity)
{
    // The algorithm is named outright and no passphrase is given, so the key files must hold
    // unencrypted RSA keys.
    return QSslKey(readAll(keyFile(identity)), QSsl::Rsa, QSsl::Pem);
}

} // namespace qrion::testing
