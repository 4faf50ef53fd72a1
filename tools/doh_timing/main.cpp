// qrion-doh-timing [--config FILE] URL COUNT: sends COUNT GET requests one
// after the other through one DohHttpClientAdapter (a new connection each,
// as the client makes them) after one unmeasured warm-up request, and
// prints "COUNT TOTAL_MS".

#include "config/app_config.h"
#include "net/doh_http_client_adapter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <iostream>

using namespace qrion;

namespace {

QCoro::Task<> measure(QUrl url, int count, int &exitCode)
{
    try {
        DohHttpClientAdapter transport(std::make_unique<DohResolver>());
        HttpRequest request;
        request.url = url;
        request.connectTimeout = std::chrono::seconds(8);
        request.receiveTimeout = std::chrono::seconds(20);
        const RawResponse warmUp = co_await transport.fetch(request);
        if (warmUp.statusCode != 200)
            throw std::runtime_error("warm-up request answered " + std::to_string(warmUp.statusCode));
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < count; ++i) {
            const RawResponse response = co_await transport.fetch(request);
            if (response.statusCode != 200)
                throw std::runtime_error("request answered " + std::to_string(response.statusCode));
        }
        std::cout << count << ' ' << clock.nsecsElapsed() / 1e6 << '\n';
        exitCode = 0;
    } catch (const std::exception &e) {
        std::cerr << "qrion-doh-timing: " << e.what() << '\n';
        exitCode = 1;
    }
    QCoreApplication::exit(exitCode);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments();
    try {
        AppConfig::setInstance(AppConfig::fromEnvironment(arguments, AppConfig::Overrides::honoured));
    } catch (const std::exception &e) {
        std::cerr << "qrion-doh-timing: " << e.what() << '\n';
        return 1;
    }
    const qsizetype config = arguments.indexOf(QStringLiteral("--config"));
    if (config >= 0)
        arguments.remove(config, 2);
    bool ok = false;
    const int count = arguments.value(2).toInt(&ok);
    if (arguments.size() != 3 || !ok || count <= 0) {
        std::cerr << "usage: qrion-doh-timing [--config FILE] URL COUNT\n";
        return 1;
    }
    int exitCode = 1;
    QTimer::singleShot(0, [&] { measure(QUrl(arguments.at(1)), count, exitCode); });
    return app.exec();
}
