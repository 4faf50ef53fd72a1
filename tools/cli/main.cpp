// quellarion-cli: prints, as one line, what the core-configuration library
// makes of node links, configuration texts and statistics output. Errors go
// to stderr with exit code 1.

#include "engine_commands.h"
#include "subscription/node_link.h"
#include "config/app_config.h"
#include "subscription/deep_link.h"
#include "core_config/xray_desktop_config.h"
#include "network_diagnostics.h"
#include "core_config/node_outbound.h"
#include "core_config/xray_config.h"

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <iostream>
#include <iterator>
#include <stdexcept>
#include <string>

using namespace qrion;
using Json = nlohmann::ordered_json;

namespace {

const char *const kUsage = "использование: quellarion-cli [--config FILE] КОМАНДА\n"
                           "  link ССЫЛКА                                имя, адрес и порт узла\n"
                           "  outbound ССЫЛКА                            outbound узла vless:// или ss://\n"
                           "  single [--ru] [--domain D]... ССЫЛКА       конфигурация одного узла\n"
                           "  balanced [--ru] [--domain D]... ССЫЛКА...  конфигурация с балансировщиком\n"
                           "  desktop [--direct-source АДРЕС] [ИМЯ ПАРОЛЬ]\n"
                           "                                             fake DNS, статистика (и учётная запись\n"
                           "                                             локальных прокси) для конфигурации со stdin\n"
                           "  stats                                      UP DOWN из вывода statsquery со stdin\n"
                           "  deeplink ТЕКСТ                             разбор ссылки qrion:// (или null)\n"
                           "  resolve, subscription, get                 сетевые команды (см. ниже)\n";

// Carries the whole usage text, with the network commands' part joined on. It is thrown from the
// argument checks and has its own handler in main(), which prints it without the program prefix.
class UsageError : public std::runtime_error {
public:
    UsageError() : std::runtime_error(std::string(kUsage) + NetworkDiagnostics::usage()) {}
};

// The routing options and links after a configuration command.
struct RoutingArguments {
    bool ruRouting = false;
    QStringList domains;
    bool domainsGiven = false;
    QStringList links;
};

// Options may stand before, between or after the links, and the links keep their order. The number
// of links is left to the callers, since `single` needs exactly one and `balanced` at least one.
RoutingArguments readRoutingArguments(const QStringList &arguments)
{
    RoutingArguments out;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == QLatin1String("--ru")) {
            out.ruRouting = true;
        } else if (argument == QLatin1String("--domain")) {
            // A trailing --domain has no value to take and ends in the usage text. Otherwise the
            // step keeps the value from being read again as a link.
            if (++i >= arguments.size())
                throw UsageError();
            out.domains << arguments.at(i);
            out.domainsGiven = true;
        } else {
            out.links << argument;
        }
    }
    // The configured domains stand in only when no --domain came: `--domain a.ru` gives a list of
    // just a.ru, not the defaults plus one.
    if (!out.domainsGiven)
        out.domains = AppConfig::instance().ruDirectDomains;
    return out;
}

QString onlyArgument(const QStringList &arguments)
{
    if (arguments.size() != 1)
        throw UsageError();
    return arguments.first();
}

QString readStandardInput()
{
    // Reads to the end of the input, so at a terminal the command waits until the input is closed.
    const std::string input{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
    return QString::fromStdString(input);
}

QString outbound(const QString &text)
{
    const NodeLink link = NodeLink::parse(text);
    if (!link.isKnown())
        throw std::invalid_argument("ссылка должна начинаться с vless:// или ss://");
    // A known link that yields no outbound prints null, which is how an empty Json is dumped.
    return QString::fromStdString(NodeOutbound::of(link).value_or(Json()).dump());
}

// Returns the text to print and throws for what it cannot handle, so writing the result and
// choosing the exit code stay in main().
QString run(const QString &command, const QStringList &arguments)
{
    if (command == QLatin1String("link")) {
        const NodeLink link = NodeLink::parse(onlyArgument(arguments));
        const Json out{{"name", link.name().toStdString()}, {"host", link.host().toStdString()}, {"port", link.port()}};
        return QString::fromStdString(out.dump());
    }
    if (command == QLatin1String("outbound"))
        return outbound(onlyArgument(arguments));
    if (command == QLatin1String("single")) {
        const RoutingArguments routing = readRoutingArguments(arguments);
        // Counts what is left after the options, so `single --ru L` passes and `single L1 L2`
        // shows the usage text.
        const QString link = onlyArgument(routing.links);
        return XrayConfig::build(XrayDesktopConfig::nodeConfig(link), link, routing.ruRouting, routing.domains);
    }
    if (command == QLatin1String("balanced")) {
        const RoutingArguments routing = readRoutingArguments(arguments);
        if (routing.links.isEmpty())
            throw UsageError();
        return XrayDesktopConfig::balancedConfig(routing.links, routing.ruRouting, routing.domains);
    }
    if (command == QLatin1String("desktop")) {
        QStringList account = arguments;
        QString directSource;
        // The option counts only in first place and with a value after it. `--direct-source A N P`
        // leaves N and P as the account; `--direct-source` alone stays in the list and fails the
        // size check below.
        if (account.size() >= 2 && account.first() == QLatin1String("--direct-source")) {
            directSource = account.at(1);
            account = account.mid(2);
        }
        if (!account.isEmpty() && account.size() != 2)
            throw UsageError();
        // The direct outbound bound as the engine binds it to the address
        // of the interface with the default route.
        nlohmann::ordered_json config = nlohmann::ordered_json::parse(readStandardInput().toStdString());
        if (!directSource.isEmpty())
            XrayDesktopConfig::bindDirect(config, directSource);
        XrayDesktopConfig::applyDesktopFakeDns(config);
        XrayDesktopConfig::applyDesktopStats(config);
        if (!account.isEmpty())
            XrayDesktopConfig::applyLocalAccount(config, {account.at(0), account.at(1)});
        return QString::fromStdString(config.dump());
    }
    // With arguments, `stats` matches nothing here or further down and ends in the usage text.
    if (command == QLatin1String("stats") && arguments.isEmpty()) {
        const auto [uplink, downlink] = XrayDesktopConfig::parseStatsTraffic(readStandardInput().toUtf8());
        return QStringLiteral("%1 %2").arg(uplink).arg(downlink);
    }
    if (command == QLatin1String("deeplink"))
        return deepLinkJson(parseDeepLink(onlyArgument(arguments)));
    // Asked last, so the commands above take precedence; an empty result means the command is
    // unknown there too.
    if (const auto out = NetworkDiagnostics::run(command, arguments))
        return *out;
    throw UsageError();
}

} // namespace

int main(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    try {
        // Has to come before any command runs, because argument defaults and the engine read the
        // instance. It gets the full list, from which --config is cut out afterwards.
        AppConfig::setInstance(AppConfig::fromEnvironment(arguments, AppConfig::Overrides::honoured));
        const qsizetype config = arguments.indexOf(QStringLiteral("--config"));
        // Removes the option with its value, so `quellarion-cli --config F link L` is read as
        // `quellarion-cli link L` and the command is at index 1.
        if (config >= 0)
            arguments.remove(config, 2);
        if (arguments.size() < 2)
            throw UsageError();
        // Engine commands print their own output and give back an exit code; an empty result
        // leaves the command to run() below.
        if (const auto code = cli::runEngineCommand(arguments.at(1), arguments.mid(2), argv[0]))
            return *code;
        const QString out = run(arguments.at(1), arguments.mid(2));
        std::cout << out.toStdString() << '\n';
        return std::cout.good() ? 0 : 1;
    } catch (const UsageError &e) {
        // This handler must stay ahead of the std::exception one, which would match a UsageError
        // too. The text brings its own line breaks.
        std::cerr << e.what();
    } catch (const std::exception &e) {
        std::cerr << "quellarion-cli: " << e.what() << '\n';
    }
    return 1;
}
