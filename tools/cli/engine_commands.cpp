/*
 * Runs the commands that need a live tunnel engine or the autostart setting, and prints what they
 * report. Asynchronous calls go through await(), which turns the event loop itself, so engine
 * callbacks can print while a call is still in progress. A tunnel connects, prints status and
 * traffic lines, waits for a stop request and disconnects before the engine goes out of scope. The
 * AppConfig instance has to be set beforehand, because the argument defaults and the engine take
 * it from there.
 */
#include "engine_commands.h"

#include "config/app_config.h"
#include "platform/termination_watcher.h"
#include "windows/desktop_autostart.h"
#include "windows/desktop_xray_tunnel.h"

#include <QCoreApplication>
#include <QMetaEnum>
#include <QSocketNotifier>

#include <QTimer>

#include <atomic>
#include <csignal>
#include <iostream>
#include <memory>
#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace qrion::cli {
namespace {

#ifndef Q_OS_UNIX
// Set by the signal handler and polled by tunnel(). Atomic because the handler may run on another
// thread than the event loop, as it does for Ctrl+C on Windows.
std::atomic<bool> stopRequested = false;

extern "C" void requestStop(int)
{
    stopRequested = true;
}
#endif

void printLine(const QString &line)
{
    // Flushed line by line, so a program reading through a pipe sees a status when it changes and
    // not when the buffer fills.
    std::cout << line.toStdString() << '\n' << std::flush;
}

QCoro::Task<std::optional<bool>> fixedFlag(bool value)
{
    co_return value;
}

struct TunnelArguments {
    bool balanced = false;
    bool ruRouting = false;
    bool killSwitch = false;
    QStringList domains;
    bool domainsGiven = false;
    QStringList links;
};

std::optional<TunnelArguments> readTunnelArguments(const QStringList &arguments)
{
    TunnelArguments out;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == QLatin1String("--balanced")) {
            out.balanced = true;
        } else if (argument == QLatin1String("--ru")) {
            out.ruRouting = true;
        } else if (argument == QLatin1String("--kill-switch")) {
            out.killSwitch = true;
        } else if (argument == QLatin1String("--domain")) {
            // Takes the next argument as the value, whatever it looks like, and steps over it:
            // `--domain a.ru L` gives the domain a.ru and the link L.
            if (++i >= arguments.size())
                return std::nullopt;
            out.domains << arguments.at(i);
            out.domainsGiven = true;
        } else {
            out.links << argument;
        }
    }
    if (out.links.isEmpty())
        return std::nullopt;
    // One --domain is enough to replace the configured list; the two are not merged.
    if (!out.domainsGiven)
        out.domains = AppConfig::instance().ruDirectDomains;
    return out;
}

// Runs `task` on the event loop until it ends; rethrows its failure.
template <typename T>
T await(QCoro::Task<T> &&task)
{
    std::optional<T> result;
    std::exception_ptr failure;
    bool done = false;
    // Captures nothing and gets all it needs as parameters: the task moves into the coroutine's
    // own frame, and the references point at locals of await(), which waits for `finished` before
    // it returns.
    auto settle = [](QCoro::Task<T> inner, std::optional<T> &out, std::exception_ptr &error, bool &finished) -> QCoro::Task<> {
        try {
            out.emplace(co_await inner);
        } catch (...) {
            error = std::current_exception();
        }
        finished = true;
    };
    QCoro::Task<> running = settle(std::move(task), result, failure, done);
    // A task that ended without suspending has already set `done`, so the loop is skipped and does
    // not sleep for an event that may not come.
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (failure)
        std::rethrow_exception(failure);
    return std::move(*result);
}

void await(QCoro::Task<> &&task)
{
    struct Done {};
    await([](QCoro::Task<> inner) -> QCoro::Task<Done> {
        co_await inner;
        co_return Done{};
    }(std::move(task)));
}

int tunnel(const TunnelArguments &arguments)
{
    DesktopXrayTunnel engine([flag = arguments.killSwitch] { return fixedFlag(flag); }, AppConfig::instance());
    QObject printer;
    engine.onStatus(&printer, [](VpnStatus status) {
        printLine(QStringLiteral("status ") + QLatin1String(QMetaEnum::fromType<VpnStatus>().valueToKey(int(status))));
    });
    engine.onStats(&printer, [](const VpnStats &stats) {
        printLine(QStringLiteral("stats %1 %2 %3").arg(stats.upSpeed()).arg(stats.downSpeed()).arg(stats.duration()));
    });
    const auto drain = [] { QCoreApplication::processEvents(); };

    try {
        await(engine.requestPermission());
        // Two links without --balanced still take the balanced way; a single link does so only
        // with the flag.
        if (arguments.balanced || arguments.links.size() > 1)
            await(engine.connectBalanced(arguments.links, arguments.ruRouting, arguments.domains));
        else
            await(engine.connect(arguments.links.first(), arguments.ruRouting, arguments.domains));
    } catch (const std::exception &error) {
        await(engine.disconnect());
        drain();
        std::cerr << error.what() << '\n';
        return 1;
    }

    // SIGINT, SIGTERM, SIGHUP or the end of standard input ends the tunnel.
    bool stop = false;
#ifdef Q_OS_UNIX
    TerminationWatcher termination(QStringLiteral("quellarion-cli is bringing the tunnel down"));
    QObject::connect(&termination, &TerminationWatcher::terminationRequested, [&stop] { stop = true; });
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&stop, &input] {
        char buffer[256];
        // What is typed is read and dropped. End of input or an error switches the notifier off,
        // since an ended input stays readable and would keep firing.
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) {
            input.setEnabled(false);
            stop = true;
        }
    });
#else
    // No notifier for a console's input here: Ctrl+C ends the tunnel.
    std::signal(SIGINT, requestStop);
    std::signal(SIGTERM, requestStop);
    QTimer poll;
    // The timer also wakes the waiting loop below, which the flag alone would not do, so a stop is
    // noticed within about 100 ms.
    QObject::connect(&poll, &QTimer::timeout, [&stop] { stop = stopRequested.load(); });
    poll.start(100);
#endif
    while (!stop)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    await(engine.disconnect());
    drain();
    return 0;
}

} // namespace

std::optional<int> runEngineCommand(const QString &command, const QStringList &arguments, char *argv0)
{
    if (command != QLatin1String("tunnel") && command != QLatin1String("measure")
        && command != QLatin1String("autostart"))
        return std::nullopt;
    // QCoreApplication keeps referring to argc and argv after its constructor, so both must
    // outlive it.
    static int argc = 1;
    static char *argv[] = {argv0, nullptr};
    QCoreApplication app(argc, argv);

    if (command == QLatin1String("tunnel")) {
        const auto parsed = readTunnelArguments(arguments);
        if (!parsed) {
            std::cerr << "использование: quellarion-cli tunnel [--balanced] [--ru] [--domain D]... [--kill-switch] ССЫЛКА...\n";
            return 1;
        }
        return tunnel(*parsed);
    }
    if (command == QLatin1String("measure")) {
        if (arguments.size() != 1) {
            std::cerr << "использование: quellarion-cli measure ССЫЛКА\n";
            return 1;
        }
        DesktopXrayTunnel engine([] { return fixedFlag(false); }, AppConfig::instance());
        printLine(QString::number(await(engine.measureDelay(arguments.first()))));
        return 0;
    }
    if (arguments.size() > 1 || (arguments.size() == 1 && arguments.first() != QLatin1String("on")
                                 && arguments.first() != QLatin1String("off"))) {
        std::cerr << "использование: quellarion-cli autostart [on|off]\n";
        return 1;
    }
    // The state is read back after a change, so the printed word is what isEnabled() reports and
    // not what was asked for.
    if (arguments.size() == 1)
        await(DesktopAutostart::setEnabled(arguments.first() == QLatin1String("on")));
    printLine(await(DesktopAutostart::isEnabled()) ? QStringLiteral("on") : QStringLiteral("off"));
    return 0;
}

} // namespace qrion::cli
