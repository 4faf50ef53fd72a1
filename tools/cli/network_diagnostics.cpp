/*
 * Carries out the network commands of the tool and returns their output as text. run() checks the
 * arguments, makes sure an application object exists and starts one coroutine for the command;
 * finish() then turns a local event loop until there is a result or an exception. These coroutines
 * start running as soon as they are called, so the application object has to exist before the call
 * and not just before the loop. Failures reach the caller as exceptions, while an unknown command
 * gives an empty optional.
 */
#include "network_diagnostics.h"

#include "net/doh_http_client_adapter.h"
#include "net/grpc_client.h"
#include "subscription/subscription_service.h"
#include "windows/stats_service_client.h"
#include "windows/stats_service_message.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <nlohmann/json.hpp>

#include <exception>
#include <stdexcept>

namespace qrion {
namespace {

using Json = nlohmann::ordered_json;

// Stores one of the two outcomes and only then quits the loop. The references point into finish(),
// which stays on the stack until this coroutine has ended.
QCoro::Task<> settle(QCoro::Task<QString> task, std::optional<QString> &result, std::exception_ptr &failure,
                     QEventLoop &loop)
{
    try {
        result.emplace(co_await task);
    } catch (...) {
        failure = std::current_exception();
    }
    loop.quit();
}

// Every request below has its own time limits, so this always returns.
// Qt's networking needs an application object before any socket exists.
void ensureApplication()
{
    if (!QCoreApplication::instance()) {
        // Static, as are the name and argv, because QCoreApplication keeps referring to them for
        // as long as it lives.
        static int argc = 1;
        static char name[] = "quellarion-cli";
        static char *argv[] = {name, nullptr};
        static QCoreApplication application(argc, argv);
    }
}

QString finish(QCoro::Task<QString> task)
{
    QEventLoop loop;
    std::optional<QString> result;
    std::exception_ptr failure;
    settle(std::move(task), result, failure, loop);
    // A task that ended without suspending has called quit() before the loop ran, where it has no
    // effect; exec() would then wait with nothing left to end it.
    if (!result && !failure)
        loop.exec();
    if (failure)
        std::rethrow_exception(failure);
    return std::move(*result);
}

// Throws std::invalid_argument with the form of one command, so the user sees that line and not
// the usage text of the whole tool.
[[noreturn]] void usageError(const char *form)
{
    throw std::invalid_argument(std::string("использование: quellarion-cli [--config FILE] ") + form);
}

QCoro::Task<QString> resolve(QString host)
{
    DohResolver resolver;
    co_return co_await resolver.resolve(host);
}

QCoro::Task<QString> subscription(QString url, QString deviceKey)
{
    SubscriptionService service;
    const SubResult result = co_await service.fetch(url, deviceKey);
    // The nodes one can choose, and the lines of those that only join the
    // balancer.
    Json links = Json::array();
    Json ss = Json::array();
    for (const NodeLink &link : result.links) {
        if (!link.standsAlone()) {
            ss.push_back(link.uri().toStdString());
            continue;
        }
        links.push_back({{"uri", link.uri().toStdString()},
                         {"name", link.name().toStdString()},
                         {"host", link.host().toStdString()},
                         {"port", link.port()}});
    }
    Json out = {{"links", std::move(links)}, {"ss", std::move(ss)}, {"expiresAt", nullptr}};
    // Given in milliseconds, so one second after the epoch is 1000; without an expiry the key
    // stays in the output as null.
    if (result.expiresAt)
        out["expiresAt"] = result.expiresAt->toMSecsSinceEpoch();
    co_return QString::fromStdString(out.dump());
}

QCoro::Task<QString> get(QString url)
{
    DohHttpClientAdapter transport(std::make_unique<DohResolver>());
    HttpRequest request;
    request.url = QUrl(url, QUrl::TolerantMode);
    // Text without a scheme, such as `example.com`, parses as a path with an empty host and is
    // refused before a request is made.
    if (!request.url.isValid() || request.url.host().isEmpty())
        throw std::invalid_argument("некорректный адрес");
    request.connectTimeout = std::chrono::seconds(8);
    request.receiveTimeout = std::chrono::seconds(20);
    const RawResponse response = co_await transport.fetch(std::move(request));
    // The status goes on a line of its own whatever its value, so a 404 that fetch() returns is
    // printed just like a 200.
    co_return QString::number(response.statusCode) + QLatin1Char('\n') + QString::fromUtf8(response.body);
}

// Asks `times` times over one connection, as the client does, and shows the last answer.
QCoro::Task<QString> statsService(QString host, quint16 port, QString service, QString pattern, int times)
{
    GrpcClient client;
    std::pair<qint64, qint64> totals;
    for (int call = 0; call < times; ++call)
        totals =
            co_await StatsServiceClient::trafficTotals(client, host, port, service, pattern, std::chrono::seconds(5));
    co_return QStringLiteral("%1 %2").arg(totals.first).arg(totals.second);
}

} // namespace

const char *NetworkDiagnostics::usage()
{
    return "  resolve ХОСТ                               адрес хоста через DNS-over-HTTPS\n"
           "  subscription URL [--device-key КЛЮЧ]     загрузка подписки, как в клиенте\n"
           "  get URL                                  код ответа и тело GET через DoH\n"
           "  statsservice ХОСТ:ПОРТ [--service ИМЯ] [--pattern ТЕКСТ] [--times N]\n"
           "                                             UP DOWN из сервиса статистики ядра (gRPC);\n"
           "                                             N запросов по одному соединению\n";
}

std::optional<QString> NetworkDiagnostics::run(const QString &command, const QStringList &arguments)
{
    if (command == QLatin1String("resolve")) {
        if (arguments.size() != 1)
            usageError("resolve ХОСТ");
        ensureApplication();
        return finish(resolve(arguments.first()));
    }
    if (command == QLatin1String("subscription")) {
        QString deviceKey;
        QStringList rest = arguments;
        // Cuts out the option and its value wherever they stand: `--device-key K URL` and `URL
        // --device-key K` both leave just URL. A second --device-key would remain and fail the
        // count below.
        const qsizetype flag = rest.indexOf(QStringLiteral("--device-key"));
        if (flag >= 0) {
            if (flag + 1 >= rest.size())
                usageError("subscription URL [--device-key КЛЮЧ]");
            deviceKey = rest.at(flag + 1);
            rest.remove(flag, 2);
        }
        if (rest.size() != 1)
            usageError("subscription URL [--device-key КЛЮЧ]");
        ensureApplication();
        return finish(subscription(rest.first(), deviceKey));
    }
    if (command == QLatin1String("get")) {
        if (arguments.size() != 1)
            usageError("get URL");
        ensureApplication();
        return finish(get(arguments.first()));
    }
    if (command == QLatin1String("statsservice")) {
        const char *form = "statsservice ХОСТ:ПОРТ [--service ИМЯ] [--pattern ТЕКСТ] [--times N]";
        QString service = QString::fromLatin1(StatsServiceMessage::kXrayService);
        QString pattern;
        QString times = QStringLiteral("1");
        QStringList rest = arguments;
        // Each flag found writes its value through the pointer paired with it and is then removed
        // with that value, so a correct call leaves the address alone in `rest`.
        for (const auto &[flag, value] :
             {std::pair{QStringLiteral("--service"), &service}, std::pair{QStringLiteral("--pattern"), &pattern},
              std::pair{QStringLiteral("--times"), &times}}) {
            const qsizetype at = rest.indexOf(flag);
            if (at < 0)
                continue;
            if (at + 1 >= rest.size())
                usageError(form);
            *value = rest.at(at + 1);
            rest.remove(at, 2);
        }
        // value(0) gives an empty string for an empty list, so the checks can wait until
        // everything is parsed.
        const QString address = rest.value(0);
        // Splitting at the last colon leaves colons inside the host alone: `[::1]:8080` gives
        // `[::1]` and 8080.
        const qsizetype colon = address.lastIndexOf(QLatin1Char(':'));
        bool portOk = false;
        const quint16 port = address.mid(colon + 1).toUShort(&portOk);
        bool timesOk = false;
        const int count = times.toInt(&timesOk);
        // `colon <= 0` covers both a missing colon (-1) and an empty host (`:80` gives 0). A port
        // above 65535 has already failed in toUShort(). The lower bound on the count means
        // statsService() asks at least once.
        if (rest.size() != 1 || colon <= 0 || !portOk || !timesOk || count < 1 || count > 1000)
            usageError(form);
        ensureApplication();
        return finish(statsService(address.left(colon), port, service, pattern, count));
    }
    return std::nullopt;
}

} // namespace qrion
