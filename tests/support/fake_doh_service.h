#pragma once

#include "config/app_config.h"
#include "test_http_server.h"

#include <QHash>
#include <QStringList>

namespace qrion::testing {

// A DNS-over-HTTPS JSON service on a local HTTPS server, answering GET
// /dns-query and /resolve with the records set for each name. A name without
// records gets an answer without "Answer".
class FakeDohService {
public:
    FakeDohService();

    // The service URL to put in AppConfig::dohServices.
    QString url() const { return m_server.url(QStringLiteral("/dns-query")); }
    // Settings that trust the test authority and resolve through this service.
    AppConfig settings() const;

    // One A record; ttl absent leaves "TTL" out.
    void setAddress(const QString &name, const QString &address, std::optional<double> ttl = 60);
    // The whole JSON answer for a name, as the service should send it.
    void setAnswer(const QString &name, nlohmann::ordered_json answer);
    // A scripted reply for a name (silence, an error status, ...).
    void setReply(const QString &name, TestReply reply);

    int queriesFor(const QString &name) const;
    TestHttpServer &server() { return m_server; }

private:
    TestReply answerFor(const TestRequest &request) const;

    TestHttpServer m_server;
    QHash<QString, nlohmann::ordered_json> m_answers;
    QHash<QString, TestReply> m_replies;
};

} // namespace qrion::testing
