#pragma once

#include "config/app_config.h"
#include "test_http_server.h"

#include <QHash>
#include <QStringList>

#include <functional>

namespace qrion::testing {

// The service's backend on a local HTTPS server: the 14 API operations under
// "/api" with in-memory accounts, the subscription URLs under "/sub/", and
// payment pages under "/pay/" (opening one pays the plan asked for). Tests
// change its state directly or replace a route on server() to script an
// answer; the devstack serves it as the demo's backend.
class FakeBackend {
public:
    struct Account {
        QString token;
        QString subToken;
        bool active = false;
        bool autoRenew = false;
        bool trialUsed = false;
        QString email;
        bool telegramLinked = false;
        qint64 expiresAt = 0;   // seconds since 1970; 0 = subscriptionExpire
        int pendingDays = 0;    // of the plan whose payment page was handed out
        QStringList deviceKeys; // the "d" parameters its subscription was fetched with
    };

    FakeBackend();

    // https://127.0.0.1:PORT/api, or with another host name (resolved by the
    // client's DoH service to 127.0.0.1).
    QString apiBaseUrl(const QString &host = QStringLiteral("127.0.0.1")) const;
    QString subscriptionUrl(const QString &subToken, const QString &host = QStringLiteral("127.0.0.1")) const;

    TestHttpServer &server() { return m_server; }
    const TestHttpServer &server() const { return m_server; }
    // Takes back every API answer a test replaced on server().
    void restoreRoutes() { addApiRoutes(); }

    // Settings that trust the test authority and talk to this backend.
    AppConfig settings() const;
    // Registers an account and gives the stored settings of a device that
    // holds it (account token and subscription URL).
    QHash<QString, QString> registeredDevice();

    // Registers an account as the registration call would and returns it.
    Account &addAccount();
    const QList<Account> &accounts() const;
    Account *accountByToken(const QString &token);
    Account *accountBySubToken(const QString &subToken);

    // What the plans call answers (the whole JSON object).
    nlohmann::ordered_json plansAnswer;
    // The lines of every subscription (served Base64-encoded) and its expiry.
    QStringList subscriptionLines;
    qint64 subscriptionExpire = 0; // seconds since 1970; 0 leaves expire= out
    // The telemetry reports received, in order.
    QList<nlohmann::ordered_json> telemetry;
    // Codes sent for e-mail binding, by address (the devstack prints them).
    QHash<QString, QString> emailCodes;
    std::function<void(const QString &email, const QString &code)> onEmailCode;
    // Clock for trial and payment expiries (seconds since 1970).
    std::function<qint64()> now;

private:
    void addApiRoutes();
    Account *authorized(const TestRequest &request);
    // Days (with bonus days) of the plan with this slug, 0 when unknown.
    int planDays(const QString &slug) const;
    void extend(Account &account, int days);

    TestHttpServer m_server;
    QList<Account> m_accounts;
    int m_nextId = 1;
};

} // namespace qrion::testing
