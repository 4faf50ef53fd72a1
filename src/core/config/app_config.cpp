/*
 * Builds the process settings from compiled-in defaults and at most one JSON file, and keeps the
 * copy in force. fromEnvironment() picks the source, fromFile() reads it, and fromJson() lays its
 * keys over a base and checks the result; a problem on that path ends in AppConfigError through
 * fail(). Building does not install anything: the result takes effect only once it is passed to
 * setInstance(), and until then instance() gives the defaults.
 */
#include "config/app_config.h"

#include "config/default_lists.h"

#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QProcessEnvironment>
#include <QUrl>

#include <functional>
#include <map>

namespace qrion {
namespace {

// Created on first use, so it does not depend on the order in which static objects are
// initialised. The writable reference stays inside this file; other code gets it as const through
// instance().
AppConfig &mutableInstance()
{
    static AppConfig config = AppConfig::defaults();
    return config;
}

// Being noreturn, it lets the readers below go straight on after a failed check without an else
// branch.
[[noreturn]] void fail(const QString &message)
{
    throw AppConfigError(message.toStdString());
}

QString readString(const QString &key, const QJsonValue &value)
{
    if (!value.isString())
        fail(QStringLiteral("settings key \"%1\" must be a string").arg(key));
    return value.toString();
}

// A negative exactCount accepts a list of whatever length, even an empty one. With exactCount 2,
// ["a"] and ["a", "b", "c"] both fail, while ["a", "b"] passes.
QStringList readStrings(const QString &key, const QJsonValue &value, qsizetype exactCount = -1)
{
    if (!value.isArray())
        fail(QStringLiteral("settings key \"%1\" must be an array of strings").arg(key));
    const QJsonArray array = value.toArray();
    if (exactCount >= 0 && array.size() != exactCount)
        fail(QStringLiteral("settings key \"%1\" must hold exactly %2 strings").arg(key).arg(exactCount));
    QStringList out;
    for (const QJsonValue &item : array) {
        if (!item.isString())
            fail(QStringLiteral("settings key \"%1\" must be an array of strings").arg(key));
        out << item.toString();
    }
    return out;
}

bool readBool(const QString &key, const QJsonValue &value)
{
    if (!value.isBool())
        fail(QStringLiteral("settings key \"%1\" must be true or false").arg(key));
    return value.toBool();
}

} // namespace

// Depends on the installed settings, so fromJson() must use the other form: the settings it is
// building are not installed yet.
bool AppConfig::isSecureUrl(const QString &text)
{
    return isSecureUrl(text, instance().plainHttpOnLoopback);
}

bool AppConfig::isSecureUrl(const QString &text, bool plainHttpOnLoopback)
{
    // Strict mode makes a malformed address invalid instead of letting Qt repair it.
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // "localhost" is compared by name because QHostAddress parses only numeric addresses and looks
    // nothing up; another host name gives a null address, which is not loopback. With the flag on,
    // http to localhost passes and http to a machine on the local network fails; https passes for
    // either, whatever the flag says.
    const bool loopback = url.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0
        || QHostAddress(url.host()).isLoopback();
    return url.isValid() && !url.host().isEmpty()
        && (scheme == QLatin1String("https") || (plainHttpOnLoopback && scheme == QLatin1String("http") && loopback));
}

// Lists that fromJson() takes only as pairs are pairs here as well, so code that indexes both
// items works with defaults and overrides alike. plainHttpOnLoopback keeps the false of its
// declaration.
AppConfig AppConfig::defaults()
{
    AppConfig c;
    c.apiBaseUrl = QStringLiteral("https://api.quellarion.app/api");
    c.webSiteUrl = QStringLiteral("https://quellarion.app");
    c.supportBotUrl = QStringLiteral("https://t.me/quellarion_support_bot");
    c.telegramWebHosts = {QStringLiteral("t.me"), QStringLiteral("telegram.me")};
    c.connectivityCheckUrl = QStringLiteral("https://www.gstatic.com/generate_204");
    c.throughputProbeUrl = QStringLiteral("https://speed.cloudflare.com/__down?bytes=131072");
    c.probeHost = QStringLiteral("cp.cloudflare.com");
    c.ipEchoUrls = {QStringLiteral("https://api.ipify.org"), QStringLiteral("https://ipv4.icanhazip.com")};
    c.dohServices = {QStringLiteral("https://1.1.1.1/dns-query"), QStringLiteral("https://8.8.8.8/resolve")};
    c.ruDirectDomains = defaultRuDirectDomains();
    // The namespace must be spelled out: inside this member function the bare name would find the
    // field of the same name, not the free function.
    c.defaultBypassApps = qrion::defaultBypassApps();
    // Release builds never run a core from a fixed fallback folder.
    c.coreFallbackDir = QString();
    c.extraCaFile = QString();
    return c;
}

AppConfig AppConfig::fromJson(const QByteArray &json, const AppConfig &base)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        fail(QStringLiteral("settings file is not valid JSON: %1").arg(error.errorString()));
    if (!doc.isObject())
        fail(QStringLiteral("settings file must hold one JSON object"));

    using Setter = std::function<void(AppConfig &, const QString &, const QJsonValue &)>;
    // The accepted keys and their readers, built once. A new setting needs a row here, or a file
    // that names it is rejected as having an unknown key.
    static const std::map<QString, Setter> setters = {
        {"api_base_url", [](AppConfig &c, const QString &k, const QJsonValue &v) { c.apiBaseUrl = readString(k, v); }},
        {"web_site_url", [](AppConfig &c, const QString &k, const QJsonValue &v) { c.webSiteUrl = readString(k, v); }},
        {"support_bot_url", [](AppConfig &c, const QString &k, const QJsonValue &v) { c.supportBotUrl = readString(k, v); }},
        {"telegram_web_hosts", [](AppConfig &c, const QString &k, const QJsonValue &v) { c.telegramWebHosts = readStrings(k, v, 2); }},
        {"connectivity_check_url", [](AppConfig &c, const QString &k, const QJsonValue &v) { c.connectivityCheckUrl = readString(k, v); }},
        {"throughput_probe_url", [](AppConfig &c, const QString &k, const QJsonValue &v) { c.throughputProbeUrl = readString(k, v); }},
        {"probe_host", [](AppConfig &c, const QString &k, const QJsonValue &v) { c.probeHost = readString(k, v); }},
        {"ip_echo_urls", [](AppConfig &c, const QString &k, const QJsonValue &v) { c.ipEchoUrls = readStrings(k, v, 2); }},
        {"doh_services", [](AppConfig &c, const QString &k, const QJsonValue &v) { c.dohServices = readStrings(k, v, 2); }},
        {"ru_direct_domains", [](AppConfig &c, const QString &k, const QJsonValue &v) { c.ruDirectDomains = readStrings(k, v); }},
        {"default_bypass_apps", [](AppConfig &c, const QString &k, const QJsonValue &v) { c.defaultBypassApps = readStrings(k, v); }},
        {"core_fallback_dir", [](AppConfig &c, const QString &k, const QJsonValue &v) { c.coreFallbackDir = readString(k, v); }},
        {"extra_ca_file", [](AppConfig &c, const QString &k, const QJsonValue &v) { c.extraCaFile = readString(k, v); }},
        {"plain_http_on_loopback", [](AppConfig &c, const QString &k, const QJsonValue &v) { c.plainHttpOnLoopback = readBool(k, v); }},
    };

    // Works on a copy: keys the file leaves out keep the value of `base`, and a failure part way
    // leaves `base` untouched. A list in the file replaces the whole list and is not appended to
    // it.
    AppConfig out = base;
    const QJsonObject object = doc.object();
    // The address check has to wait until this loop is over. QJsonObject yields its keys in sorted
    // order, so "api_base_url" is applied before "plain_http_on_loopback", and a check inside the
    // setter would not yet see the flag from the same file.
    for (auto it = object.begin(); it != object.end(); ++it) {
        const auto setter = setters.find(it.key());
        if (setter == setters.end())
            fail(QStringLiteral("unknown settings key \"%1\"").arg(it.key()));
        setter->second(out, it.key(), it.value());
    }
    // The account token travels to this address: only TLS, except where
    // the same file allows plain http on the machine itself.
    if (!isSecureUrl(out.apiBaseUrl, out.plainHttpOnLoopback))
        fail(QStringLiteral("settings key \"api_base_url\" must be an https URL (plain http only on a loopback host "
                            "with \"plain_http_on_loopback\")"));
    return out;
}

AppConfig AppConfig::fromFile(const QString &path, const AppConfig &base)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("cannot read settings file %1: %2").arg(path, file.errorString()));
    // An empty file is not valid JSON and fails in fromJson() instead of meaning "no overrides".
    return fromJson(file.readAll(), base);
}

AppConfig AppConfig::fromEnvironment(const QStringList &arguments, Overrides overrides)
{
    // Decided before anything else, so neither the arguments nor the environment is looked at, and
    // a bad file name there cannot cause a failure.
    if (overrides == Overrides::ignored)
        return defaults();
    // Matches a whole argument, so the file name must be the next one; "--config=FILE" is not
    // recognised.
    const qsizetype flag = arguments.indexOf(QStringLiteral("--config"));
    if (flag >= 0) {
        // For {"app", "--config"} flag is 1 and the size 2, so 1 + 1 >= 2 fails here rather than
        // reading past the end.
        if (flag + 1 >= arguments.size())
            fail(QStringLiteral("--config needs a file name"));
        return fromFile(arguments.at(flag + 1));
    }
    // An empty variable counts as unset. A named file that cannot be read or parsed throws; it
    // does not fall back to the defaults.
    const QString fromEnv = qEnvironmentVariable("QRION_CONFIG");
    if (!fromEnv.isEmpty())
        return fromFile(fromEnv);
    return defaults();
}

const AppConfig &AppConfig::instance()
{
    return mutableInstance();
}

void AppConfig::setInstance(const AppConfig &config)
{
    // Assigns in place, so references handed out by instance() stay valid and show the new values.
    // Call it at startup, before other threads read the settings and before objects copy values
    // out of them, as ApiClient does with its base address.
    mutableInstance() = config;
}

} // namespace qrion
