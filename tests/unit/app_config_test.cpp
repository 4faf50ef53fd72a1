/*
 * Checks how AppConfig is filled from JSON text, from the command line and from the environment,
 * and which URLs it accepts. Keys absent from the JSON keep their default values, and bad input
 * ends in an AppConfigError whose message points at the cause. The URL rule is tested twice:
 * through fromJson, where a flag in the same JSON relaxes it, and directly through isSecureUrl.
 * The last test changes the process-wide QRION_CONFIG variable, so the order of its steps matters.
 */
#include "config/app_config.h"

#include <gtest/gtest.h>

#include <QTemporaryFile>

using namespace qrion;

TEST(AppConfig, OverridesOnlyTheGivenKeys)
{
    const AppConfig config = AppConfig::fromJson(
        R"({"api_base_url":"https://127.0.0.1:8443/api","doh_services":["https://a/x","https://b/y"],"ru_direct_domains":[]})");
    EXPECT_EQ(config.apiBaseUrl, "https://127.0.0.1:8443/api");
    EXPECT_EQ(config.dohServices, QStringList({"https://a/x", "https://b/y"}));
    // An empty list is a valid value for this key, whereas ip_echo_urls with a single entry is
    // refused in the next test.
    EXPECT_TRUE(config.ruDirectDomains.isEmpty());
    EXPECT_EQ(config.webSiteUrl, AppConfig::defaults().webSiteUrl);
    // Read after fromJson has run, so this also shows that the given doh_services did not leak
    // into the defaults.
    EXPECT_EQ(AppConfig::defaults().dohServices,
              QStringList({"https://1.1.1.1/dns-query", "https://8.8.8.8/resolve"}));
    EXPECT_TRUE(AppConfig::defaults().coreFallbackDir.isEmpty());
}

TEST(AppConfig, BadFilesNameTheOffendingKey)
{
    // Each pair holds an input and the text its error message must contain. When the input is an
    // array or is cut short there is no key to name, so the message has to describe the problem
    // instead. In a list, one element of the wrong type is enough to refuse the whole key.
    const std::vector<std::pair<const char *, const char *>> cases = {
        {R"({"api_url":"x"})", "api_url"},
        {R"({"probe_host":5})", "probe_host"},
        {R"({"ip_echo_urls":["only one"]})", "ip_echo_urls"},
        {R"({"ru_direct_domains":["a",1]})", "ru_direct_domains"},
        {R"({"telegram_web_hosts":"t.me"})", "telegram_web_hosts"},
        {R"([1,2])", "one JSON object"},
        {R"({"api_base_url":)", "not valid JSON"},
        {R"({"api_base_url":"http://api.example/api"})", "api_base_url"},
        {R"({"api_base_url":"http://10.0.0.1/api"})", "api_base_url"},
        {R"({"api_base_url":"ftp://127.0.0.1/api"})", "api_base_url"},
        {R"({"api_base_url":"/api"})", "api_base_url"},
        {R"({"plain_http_on_loopback":"yes"})", "plain_http_on_loopback"},
    };
    for (const auto &[json, expected] : cases) {
        try {
            AppConfig::fromJson(json);
            // Reached only when fromJson returns normally. The failure is not fatal, so the
            // remaining cases still run.
            ADD_FAILURE() << json << " was accepted";
        } catch (const AppConfigError &e) {
            // A substring search leaves the wording of the message free as long as the key or
            // phrase appears in it.
            EXPECT_NE(std::string(e.what()).find(expected), std::string::npos) << e.what();
        }
    }
}

TEST(AppConfig, ApiBaseUrlIsHttpsOrLoopbackWhereAllowed)
{
    for (const char *url : {"https://api.example/api", "http://127.0.0.1:8080/api", "http://127.0.0.5/api",
                            "http://[::1]:8080/api", "http://localhost:8080/api"}) {
        const QByteArray json = QByteArray(R"({"plain_http_on_loopback":true,"api_base_url":")") + url + R"("})";
        EXPECT_EQ(AppConfig::fromJson(json).apiBaseUrl, QString::fromLatin1(url));
        // Either order of the keys.
        const QByteArray after = QByteArray(R"({"api_base_url":")") + url + R"(","plain_http_on_loopback":true})";
        // The URL can only be judged once the whole object is known: a parser that checked
        // api_base_url on meeting it would refuse this text, because the flag comes later.
        EXPECT_EQ(AppConfig::fromJson(after).apiBaseUrl, QString::fromLatin1(url));
    }
    for (const char *url : {"http://127.0.0.1:8080/api", "http://localhost:8080/api"}) {
        const QByteArray json = QByteArray(R"({"api_base_url":")") + url + R"("})";
        EXPECT_THROW(AppConfig::fromJson(json), AppConfigError) << url;
    }
    EXPECT_FALSE(AppConfig::defaults().plainHttpOnLoopback);
}

// Plain http on loopback is a development override: whichever account
// holds a loopback port would serve the node list and get the device key.
TEST(AppConfig, SecureUrlsAreHttpsOrPlainHttpOnTheMachineItselfWhereAllowed)
{
    const QStringList loopback = {"http://127.0.0.1:8080/sub/1", "http://[::1]/sub", "http://localhost/sub"};
    for (const char *url : {"https://sub.example/sub/1", "HTTPS://sub.example"}) {
        EXPECT_TRUE(AppConfig::isSecureUrl(QString::fromLatin1(url))) << url;
        // An explicit false gives the same answer as leaving the argument out, and an upper-case
        // scheme counts as https.
        EXPECT_TRUE(AppConfig::isSecureUrl(QString::fromLatin1(url), false)) << url;
    }
    for (const QString &url : loopback) {
        EXPECT_FALSE(AppConfig::isSecureUrl(url)) << url.toStdString();
        EXPECT_TRUE(AppConfig::isSecureUrl(url, true)) << url.toStdString();
    }
    for (const char *url : {"http://sub.example/sub/1", "http://10.0.0.1/sub", "ftp://sub.example/", "https://",
                            "sub.example/sub/1", "", "http://127.0.0.1.example/sub"})
        EXPECT_FALSE(AppConfig::isSecureUrl(QString::fromLatin1(url), true)) << url;
}

TEST(AppConfig, CommandLineFileWinsOverEnvironmentUnlessOverridesAreIgnored)
{
    QTemporaryFile cli;
    ASSERT_TRUE(cli.open());
    cli.write(R"({"probe_host":"from-cli"})");
    // Closing flushes the text so that it can be read back by name; the file itself stays on disk
    // until the QTemporaryFile is destroyed.
    cli.close();
    QTemporaryFile env;
    ASSERT_TRUE(env.open());
    env.write(R"({"probe_host":"from-env"})");
    env.close();
    const QString defaultHost = AppConfig::defaults().probeHost;
    constexpr auto honoured = AppConfig::Overrides::honoured;
    constexpr auto ignored = AppConfig::Overrides::ignored;

    qputenv("QRION_CONFIG", env.fileName().toUtf8());
    // Both sources are present here, so the result shows which one wins.
    EXPECT_EQ(AppConfig::fromEnvironment({"app", "--config", cli.fileName()}, honoured).probeHost, "from-cli");
    EXPECT_EQ(AppConfig::fromEnvironment({"app"}, honoured).probeHost, "from-env");
    // A release build: neither the file on the command line nor the variable is read.
    EXPECT_EQ(AppConfig::fromEnvironment({"app", "--config", cli.fileName()}, ignored).probeHost, defaultHost);
    EXPECT_EQ(AppConfig::fromEnvironment({"app"}, ignored).probeHost, defaultHost);
    qputenv("QRION_CONFIG", "/nonexistent/file.json");
    // An ignored path is not even an error when the file is missing; the same arguments throw
    // below when overrides are honoured.
    EXPECT_NO_THROW(AppConfig::fromEnvironment({"app", "--config", "/nonexistent/file.json"}, ignored));
    // Must come before the next call, which expects defaults with overrides honoured, and it keeps
    // the variable from reaching later tests in the same process.
    qunsetenv("QRION_CONFIG");
    EXPECT_EQ(AppConfig::fromEnvironment({"app"}, honoured).probeHost, defaultHost);
    // The option without a path after it is an error, not a silent return to the defaults.
    EXPECT_THROW(AppConfig::fromEnvironment({"app", "--config"}, honoured), AppConfigError);
    EXPECT_THROW(AppConfig::fromEnvironment({"app", "--config", "/nonexistent/file.json"}, honoured), AppConfigError);
}
