#include "dev_certificates.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <stdexcept>

namespace {

void openssl(const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("openssl"), arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        throw std::runtime_error("openssl " + arguments.value(0).toStdString() + " failed: "
                                 + process.readAll().toStdString() + process.errorString().toStdString());
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    return file.readAll();
}

void makeAuthority(const QDir &dir)
{
    openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-sha256", "-days", "3650",
             "-subj", "/CN=Quellarion Devstack CA", "-keyout", dir.filePath("ca.key"), "-out", dir.filePath("ca.pem"),
             "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"});
    QFile::setPermissions(dir.filePath("ca.key"), QFile::ReadOwner | QFile::WriteOwner);
}

void issueServer(const QDir &dir)
{
    QTemporaryDir scratch;
    if (!scratch.isValid())
        throw std::runtime_error("no temporary folder for the certificate request");
    const QString request = QDir(scratch.path()).filePath("server.csr");
    const QString extensions = QDir(scratch.path()).filePath("server.ext");
    openssl({"req", "-newkey", "rsa:2048", "-nodes", "-sha256", "-subj", "/CN=backend.qrion.test",
             "-keyout", dir.filePath("server.key"), "-out", request});
    QFile ext(extensions);
    if (!ext.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write the certificate extensions");
    ext.write("basicConstraints=CA:FALSE\n"
              "keyUsage=critical,digitalSignature,keyEncipherment\n"
              "extendedKeyUsage=serverAuth\n"
              "subjectAltName=IP:127.0.0.1,DNS:localhost,DNS:backend.qrion.test,DNS:*.qrion.test\n");
    ext.close();
    openssl({"x509", "-req", "-in", request, "-CA", dir.filePath("ca.pem"), "-CAkey", dir.filePath("ca.key"),
             "-CAcreateserial", "-CAserial", QDir(scratch.path()).filePath("ca.srl"), "-days", "825", "-sha256",
             "-extfile", extensions, "-out", dir.filePath("server.pem")});
    QFile::setPermissions(dir.filePath("server.key"), QFile::ReadOwner | QFile::WriteOwner);
}

} // namespace

DevCertificates::DevCertificates(const QString &folder)
{
    const QDir dir(folder);
    if (!dir.mkpath(QStringLiteral(".")))
        throw std::runtime_error("cannot create " + folder.toStdString());
    if (!dir.exists(QStringLiteral("ca.pem")) || !dir.exists(QStringLiteral("ca.key"))) {
        makeAuthority(dir);
        QFile::remove(dir.filePath(QStringLiteral("server.pem")));
    }
    if (!dir.exists(QStringLiteral("server.pem")) || !dir.exists(QStringLiteral("server.key")))
        issueServer(dir);
    m_caFile = dir.absoluteFilePath(QStringLiteral("ca.pem"));
    m_certificate = QSslCertificate(readAll(dir.filePath(QStringLiteral("server.pem"))), QSsl::Pem);
    m_key = QSslKey(readAll(dir.filePath(QStringLiteral("server.key"))), QSsl::Rsa, QSsl::Pem);
    if (m_certificate.isNull() || m_key.isNull())
        throw std::runtime_error("unreadable certificate or key in " + folder.toStdString());
}
