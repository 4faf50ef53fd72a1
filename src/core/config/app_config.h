#pragma once

#include <QString>
#include <QStringList>

#include <stdexcept>

namespace qrion {

// Endpoints and lists that are settings rather than behaviour. Compiled-in
// defaults, optionally overridden by one JSON file (--config FILE or
// QRION_CONFIG) whose keys are all optional. Release builds of the client
// read no such file: the user's other programs set its environment.
struct AppConfig {
    // Whether `--config` and QRION_CONFIG are read at all.
    enum class Overrides { honoured, ignored };

    QString apiBaseUrl;
    QString webSiteUrl;
    QString supportBotUrl;
    QStringList telegramWebHosts;
    QString connectivityCheckUrl;
    // A download of at least 64 KB through the tunnel that tells a node
    // which stalls connections after their first kilobytes.
    QString throughputProbeUrl;
    QString probeHost;
    QStringList ipEchoUrls;
    QStringList dohServices;
    QStringList ruDirectDomains;
    QStringList defaultBypassApps;
    QString coreFallbackDir;
    QString extraCaFile;
    // Development only (the devstack, tests): plain http to a loopback host
    // counts as secure. Off by default, and release builds read no file
    // that could turn it on: whichever account holds a loopback port would
    // serve the node list and receive the device key.
    bool plainHttpOnLoopback = false;

    static AppConfig defaults();

    // Applies the overrides of a JSON object text on top of `base`.
    // Throws AppConfigError naming the key on an unknown key or a wrong type.
    static AppConfig fromJson(const QByteArray &json, const AppConfig &base = defaults());
    static AppConfig fromFile(const QString &path, const AppConfig &base = defaults());

    // The file named by `--config FILE` in `arguments`, else by QRION_CONFIG,
    // else the defaults; always the defaults when overrides are ignored.
    static AppConfig fromEnvironment(const QStringList &arguments, Overrides overrides);

    // Process-wide settings, the defaults until `setInstance` is called.
    static const AppConfig &instance();
    // An https URL, or, where `plainHttpOnLoopback` allows it, plain http
    // on the machine itself: what may carry the account token or the
    // device key. The first form asks the process-wide settings.
    static bool isSecureUrl(const QString &text);
    static bool isSecureUrl(const QString &text, bool plainHttpOnLoopback);
    static void setInstance(const AppConfig &config);
};

class AppConfigError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace qrion
