#include "devstack.h"

#include "demo_traffic.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QUrlQuery>

#include <stdexcept>

using qrion::testing::TestReply;
using qrion::testing::TestRequest;

namespace {

using Json = nlohmann::ordered_json;

const QString kProbeHost = QStringLiteral("probe.qrion.test");

TestReply page(const QString &title, const QString &text)
{
    return TestReply::text(QStringLiteral("<!doctype html><meta charset=\"utf-8\"><title>%1</title>"
                                          "<h1>%1</h1><p>%2</p><p><small>Quellarion devstack</small></p>")
                               .arg(title.toHtmlEscaped(), text.toHtmlEscaped())
                               .toUtf8(),
                           200, "text/html; charset=utf-8");
}

void writeJsonFile(const QString &path, const QJsonObject &object)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(object).toJson()) < 0 || !file.commit())
        throw std::runtime_error("cannot write " + path.toStdString());
}

// Paths that carry a subscription or payment token are shown without it.
QString shownPath(const QByteArray &path)
{
    for (const char *prefix : {"/sub/", "/pay/"}) {
        if (path.startsWith(prefix))
            return QLatin1String(prefix) + QStringLiteral("…");
    }
    return QString::fromUtf8(path);
}

} // namespace

Devstack::Devstack(Options options, QObject *parent) : QObject(parent), m_options(std::move(options)) {}

Devstack::~Devstack() = default;

void Devstack::start()
{
    m_certificates = std::make_unique<DevCertificates>(m_options.stateDir);
    m_backend.server().setIdentity(m_certificates->certificate(), m_certificates->key());
    m_doh.server().setIdentity(m_certificates->certificate(), m_certificates->key());
    m_nodes.start();
    m_backend.subscriptionLines = m_nodes.subscriptionLines();
    // A fresh account's subscription runs for three days, so the demo can
    // connect at once; a paid plan moves its own expiry.
    m_backend.subscriptionExpire = m_backend.now() + 3 * 86400;
    m_backend.plansAnswer["legal"] = {
        {"disclaimer_key", "devstack-1"},
        {"purpose_short", "Сервис помогает защитить соединение в общественных сетях."},
        {"disclaimer_rest", "Пользуйся им в рамках закона; мы не храним историю посещений."},
    };
    m_backend.onEmailCode = [this](const QString &email, const QString &code) {
        Q_EMIT event(QStringLiteral("код для %1: %2").arg(email, code));
    };
    m_doh.setAddress(QStringLiteral("backend.qrion.test"), QStringLiteral("127.0.0.1"));
    m_doh.setAddress(kProbeHost, QStringLiteral("127.0.0.1"));
    for (const NodeFarm::Node &node : m_nodes.nodes())
        m_doh.setAddress(QStringLiteral("n%1.nodes.qrion.test").arg(node.address.section(QLatin1Char('.'), 3)),
                         node.address);
    addRoutes();
    watchBackend();
    if (m_options.traffic)
        m_traffic = new DemoTraffic(m_options.socksPort, m_plain.port(), m_options.standinStateDir, this);
    writeSettings();
}

void Devstack::addRoutes()
{
    qrion::testing::TestHttpServer &api = m_backend.server();
    api.route("GET", "/ip", [this](const TestRequest &) {
        const QString address = m_nodes.lastReached();
        return TestReply::text(address.isEmpty() ? QByteArray("127.0.0.1") : address.toLatin1());
    });
    api.route("GET", "/generate_204", [](const TestRequest &) { return TestReply::text({}, 204); });
    api.routePrefix("GET", "/site", [](const TestRequest &request) {
        return page(QStringLiteral("Quellarion"),
                    QStringLiteral("Страница сайта %1").arg(QString::fromUtf8(request.path.mid(5))));
    });
    api.routePrefix("GET", "/bot", [](const TestRequest &) {
        return page(QStringLiteral("Бот поддержки"), QStringLiteral("Здесь открылся бы чат с ботом поддержки."));
    });

    m_plain.route("GET", "/generate_204", [](const TestRequest &) { return TestReply::text({}, 204); });
    m_plain.route("GET", "/bulk", [](const TestRequest &request) {
        const int kilobytes =
            std::clamp(QUrlQuery(QString::fromLatin1(request.query)).queryItemValue("kb").toInt(), 1, 4096);
        return TestReply::text(QByteArray(kilobytes * 1024, 'q'), 200, "application/octet-stream");
    });
    // /control/traffic/on or /control/traffic/off: the demo traffic pauses,
    // so a measurement sees what the client costs by itself.
    m_plain.routePrefix("POST", "/control/traffic/", [this](const TestRequest &request) {
        const QByteArray state = request.path.mid(17);
        if (!m_traffic || (state != "on" && state != "off"))
            return TestReply::text("no such traffic switch", 400);
        m_traffic->setRunning(state == "on");
        return TestReply::text(state);
    });
    m_plain.route("GET", "/control/nodes",
                  [this](const TestRequest &) { return TestReply::text(command("nodes").toUtf8()); });
    m_plain.routePrefix("POST", "/control/nodes/", [this](const TestRequest &request) {
        // /control/nodes/N/on, /control/nodes/N/off or /control/nodes/N/freeze/BYTES
        const QList<QByteArray> parts = request.path.mid(15).split('/');
        const QString answer =
            command(QStringLiteral("%1 %2 %3")
                        .arg(QString::fromLatin1(parts.value(1)), QString::fromLatin1(parts.value(0)),
                             QString::fromLatin1(parts.value(2))));
        return TestReply::text(answer.toUtf8(), answer.startsWith(QStringLiteral("узел")) ? 200 : 400);
    });
}

void Devstack::watchBackend()
{
    connect(&m_backend.server(), &qrion::testing::TestHttpServer::requestReceived, this, [this] {
        const QList<TestRequest> &requests = m_backend.server().requests();
        for (; m_seenRequests < requests.size(); ++m_seenRequests) {
            const TestRequest &request = requests.at(m_seenRequests);
            if (request.path == "/ip" || request.path == "/generate_204")
                continue;
            Q_EMIT event(QStringLiteral("%1 %2").arg(QString::fromLatin1(request.method), shownPath(request.path)));
            if (request.path.startsWith("/pay/"))
                Q_EMIT event(QStringLiteral("страница оплаты открыта: подписка оплачена"));
            if (request.path == "/api/telemetry/nodes") {
                const Json body = Json::parse(request.body.cbegin(), request.body.cend(), nullptr, false);
                if (body.is_object() && body.contains("reports") && body["reports"].is_array()) {
                    for (const Json &report : body["reports"]) {
                        Json shown = report;
                        // Reports may name the node by its link; the console does not show links.
                        for (auto &[key, value] : shown.items()) {
                            if (value.is_string() && value.get<std::string>().find("://") != std::string::npos)
                                value = "…";
                        }
                        Q_EMIT event(QStringLiteral("телеметрия: %1").arg(QString::fromStdString(shown.dump())));
                    }
                }
            }
        }
    });
}

void Devstack::writeSettings() const
{
    const qrion::testing::TestHttpServer &api = m_backend.server();
    QJsonObject config{
        {"api_base_url", m_backend.apiBaseUrl()},
        {"web_site_url", api.url(QStringLiteral("/site"))},
        {"support_bot_url", api.url(QStringLiteral("/bot/quellarion_bot"))},
        {"telegram_web_hosts", QJsonArray{QStringLiteral("127.0.0.1"), QStringLiteral("localhost")}},
        {"connectivity_check_url", api.url(QStringLiteral("/generate_204"))},
        {"throughput_probe_url", m_plain.url(QStringLiteral("/bulk?kb=128"))},
        {"probe_host", kProbeHost},
        {"ip_echo_urls",
         QJsonArray{api.url(QStringLiteral("/ip")), api.url(QStringLiteral("/ip"), QStringLiteral("localhost"))}},
        {"doh_services", QJsonArray{m_doh.url(), m_doh.url()}},
        {"extra_ca_file", m_certificates->caFile()},
    };
    if (!m_options.standinsDir.isEmpty())
        config.insert(QStringLiteral("core_fallback_dir"), m_options.standinsDir);
    writeJsonFile(m_options.configOut, config);
    if (!m_options.standinStateDir.isEmpty()) {
        // The stand-in core cannot reach the probe host on port 80 here.
        QDir().mkpath(m_options.standinStateDir);
        writeJsonFile(QDir(m_options.standinStateDir).filePath(QStringLiteral("hosts.json")),
                      {{kProbeHost + QStringLiteral(":80"), QStringLiteral("127.0.0.1:%1").arg(m_plain.port())}});
        // The nodes carry the connections, so a node's freeze shows as a
        // stalled connection behind the core.
        QFile relays(QDir(m_options.standinStateDir).filePath(QStringLiteral("relays.json")));
        if (relays.open(QIODevice::WriteOnly | QIODevice::Truncate))
            relays.write(QJsonDocument(QJsonArray::fromStringList(m_nodes.relays())).toJson());
    }
}

QString Devstack::accountsText() const
{
    QString text;
    int number = 0;
    for (const qrion::testing::FakeBackend::Account &account : m_backend.accounts()) {
        text += QStringLiteral("  %1  %2  автопродление %3  почта %4  устройств %5\n")
                    .arg(++number)
                    .arg(account.active ? QStringLiteral("активна") : QStringLiteral("не оплачена"),
                         account.autoRenew ? QStringLiteral("вкл") : QStringLiteral("выкл"),
                         account.email.isEmpty() ? QStringLiteral("—") : account.email)
                    .arg(account.deviceKeys.size());
    }
    return text.isEmpty() ? QStringLiteral("  аккаунтов пока нет\n") : text;
}

QString Devstack::command(const QString &line)
{
    const QStringList words = line.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QString verb = words.value(0).toLower();
    if (verb == QLatin1String("nodes"))
        return m_nodes.describe();
    if (verb == QLatin1String("accounts"))
        return accountsText();
    if ((verb == QLatin1String("on") || verb == QLatin1String("off")) && words.size() == 2) {
        bool number = false;
        const int index = words.at(1).toInt(&number) - 1;
        if (!number || !m_nodes.setOn(index, verb == QLatin1String("on")))
            return QStringLiteral("нет такого узла: %1\n").arg(words.at(1));
        const NodeFarm::Node &node = m_nodes.nodes().at(index);
        return QStringLiteral("узел %1 %2 %3\n")
            .arg(words.at(1), node.name, node.on ? QStringLiteral("включён") : QStringLiteral("выключен"));
    }
    if (verb == QLatin1String("freeze") && words.size() == 3) {
        bool number = false;
        const int index = words.at(1).toInt(&number) - 1;
        bool size = false;
        const qint64 bytes = words.at(2).toLongLong(&size);
        if (!number || !size || bytes < 0 || !m_nodes.setFreeze(index, bytes))
            return QStringLiteral("нет такого узла или размера: %1 %2\n").arg(words.at(1), words.at(2));
        const NodeFarm::Node &node = m_nodes.nodes().at(index);
        return QStringLiteral("узел %1 %2 замирает после %3 байт каждого соединения (on %1 — снова как обычно)\n")
            .arg(words.at(1), node.name)
            .arg(bytes);
    }
    if (verb == QLatin1String("quit")) {
        Q_EMIT quitRequested();
        return QStringLiteral("до встречи\n");
    }
    return QStringLiteral("команды: nodes | off N | on N | freeze N BYTES | accounts | quit\n");
}
