#pragma once

#include <QSslCertificate>
#include <QSslKey>
#include <QString>

// The devstack's own certificate authority and the server certificate it
// issues for 127.0.0.1, localhost and *.qrion.test. Made with openssl on the
// first start and kept in the state folder, so an application that trusts
// the authority once keeps trusting later starts.
class DevCertificates {
public:
    // Loads the files from `folder`, making any that are missing.
    // Throws std::runtime_error when openssl fails.
    explicit DevCertificates(const QString &folder);

    QString caFile() const { return m_caFile; }
    QSslCertificate certificate() const { return m_certificate; }
    QSslKey key() const { return m_key; }

private:
    QString m_caFile;
    QSslCertificate m_certificate;
    QSslKey m_key;
};
