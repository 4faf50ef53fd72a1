/*
 * Serves DNS lookups as JSON from two tables keyed by the queried name. answerFor() looks first
 * for a scripted reply, then for a JSON answer, and otherwise reports that the name does not
 * exist. Query counts come from the server's own request log, so both paths are counted.
 */
#include "fake_doh_service.h"

#include "scoped_app_config.h"

#include <QUrlQuery>

namespace qrion::testing {
namespace {

QString nameOf(const TestRequest &request)
{
    return QUrlQuery(QString::fromLatin1(request.query)).queryItemValue(QStringLiteral("name"), QUrl::FullyDecoded);
}

} // namespace

FakeDohService::FakeDohService()
{
    const auto handler = [this](const TestRequest &request) { return answerFor(request); };
    m_server.route("GET", "/dns-query", handler);
    m_server.route("GET", "/resolve", handler);
}

void FakeDohService::setAddress(const QString &name, const QString &address, std::optional<double> ttl)
{
    // The record's name is written fully qualified, with a trailing dot, while the table key stays
    // as given, without one.
    nlohmann::ordered_json record = {{"name", name.toStdString() + "."}, {"type", 1}};
    if (ttl)
        record["TTL"] = *ttl;
    record["data"] = address.toStdString();
    setAnswer(name, {{"Status", 0}, {"Answer", nlohmann::ordered_json::array({record})}});
}

void FakeDohService::setAnswer(const QString &name, nlohmann::ordered_json answer)
{
    // A scripted reply would hide the new answer, so it is dropped: whichever setter ran last for
    // a name decides.
    m_replies.remove(name);
    m_answers.insert(name, std::move(answer));
}

void FakeDohService::setReply(const QString &name, TestReply reply)
{
    m_replies.insert(name, std::move(reply));
}

int FakeDohService::queriesFor(const QString &name) const
{
    int count = 0;
    for (const TestRequest &request : m_server.requests()) {
        if (nameOf(request) == name)
            ++count;
    }
    return count;
}

TestReply FakeDohService::answerFor(const TestRequest &request) const
{
    const QString name = nameOf(request);
    if (m_replies.contains(name))
        return m_replies.value(name);
    // Status 3 is NXDOMAIN, DNS's code for a name that does not exist.
    TestReply reply = TestReply::json(m_answers.value(name, nlohmann::ordered_json{{"Status", 3}}));
    reply.headers = {{"Content-Type", "application/dns-json"}};
    return reply;
}

AppConfig FakeDohService::settings() const
{
    AppConfig config = ScopedAppConfig::trustingTestCa();
    config.dohServices = {url(), url()};
    return config;
}

} // namespace qrion::testing
