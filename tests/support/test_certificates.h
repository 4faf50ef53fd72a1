#pragma once

#include <QSslCertificate>
#include <QSslKey>
#include <QString>

namespace qrion::testing {

// The committed test authority and server certificates of tests/data/tls
// (made by its make-test-certs.sh). Clients trust the authority only through
// AppConfig::extraCaFile.
class TestCertificates {
public:
    enum class Identity {
        server, // 127.0.0.1, ::1, localhost, backend.qrion.test, *.qrion.test
        other,  // other.example.test only: a name mismatch for every test host
    };

    static QString directory();
    static QString caFile();
    static QString certificateFile(Identity identity);
    static QString keyFile(Identity identity);
    static QSslCertificate certificate(Identity identity);
    static QSslKey key(Identity identity);
};

} // namespace qrion::testing
