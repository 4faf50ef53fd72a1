/*
 * Runs the controller's account operations against a fake HTTPS backend, an in-memory store and a
 * fake tunnel: registering, fetching and caching the subscription, restoring, paying, resetting
 * and handling links. Tests seed the store, start the harness, run an operation to its end and
 * then compare the store, the requests the backend saw and the calls the tunnel received. Much of
 * the file is about failure and overlap: an operation that fails must put back what it replaced,
 * and must not undo what another one wrote. Seeding has to come before the start, because the
 * controller takes its first state from the store.
 */
#include "controller_harness.h"
#include "fake_backend.h"
#include "run_task.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QRegularExpression>
#include <QTest>

using namespace qrion;
using namespace std::chrono_literals;
using qrion::testing::ControllerHarness;
using qrion::testing::FakeBackend;
using qrion::testing::FakeTunnel;
using qrion::testing::runTask;
using qrion::testing::TestReply;
using qrion::testing::TestRequest;

namespace {

// The name is percent-encoded here and plain in the next node; both hosts are loopback addresses.
const QString nodeA =
    "vless://11111111-1111-1111-1111-111111111111@127.0.0.1:9?security=none#%F0%9F%87%A9%F0%9F%87%AA%20A";
const QString nodeB = "vless://22222222-2222-2222-2222-222222222222@127.0.0.2:9?security=none#B";
// A Shadowsocks line is not offered as a node: the controller lists it apart, among the
// balancer-only links.
const QString ssLine = "ss://YWVzLTI1Ni1nY206cGFzcw@127.0.0.9:9#S";

// Real TLS on a busy machine: registration gets a limit it can meet. The
// first handshake of a process reads the system's roots, which under the
// sanitizers alone takes over 2 s when both cores are taken.
Timings accountTimings()
{
    Timings t = qrion::testing::shortTimings();
    t.registration = 6s;
    return t;
}

AppConfig backendConfig(const FakeBackend &backend)
{
    AppConfig config = backend.settings();
    // Replaces the address look-ups with loopback URLs, so they do not leave the machine.
    config.ipEchoUrls = {"https://127.0.0.1:9/", "https://127.0.0.1:9/"};
    return config;
}

// Each test gets a fresh instance, so accounts, requests and stored values do not carry over from
// one test to the next.
class ControllerAccount : public ::testing::Test {
protected:
    // Runs after the harness is built but before a test starts it, so the first fetch already
    // finds these three lines.
    ControllerAccount() { backend.subscriptionLines = {nodeA, nodeB, ssLine}; }

    int requestsTo(const QByteArray &path) const { return int(backend.server().requestsTo(path).size()); }

    // The order of these members matters: the harness is configured from the backend's settings,
    // and the two references point into the harness. Members are built in declaration order and
    // destroyed in reverse, so the backend also outlives the controller that talks to it.
    FakeBackend backend;
    ControllerHarness harness{accountTimings(), backendConfig(backend)};
    VpnController &controller = *harness.controller;
    // A live view of the store, not a copy: a test can write to it before the start and sees what
    // the controller writes later.
    QHash<QString, QString> &stored = harness.storage->values;
};

} // namespace

TEST_F(ControllerAccount, AcceptingThePromoRegistersFetchesAndCaches)
{
    harness.start();
    EXPECT_TRUE(backend.server().requests().isEmpty()) << "no network before the promo is accepted";
    runTask(controller.markOnboardingSeen());
    EXPECT_FALSE(controller.loading());
    EXPECT_FALSE(controller.error()) << controller.error().value_or("").toStdString();
    ASSERT_TRUE(stored.contains("account_token"));
    EXPECT_TRUE(backend.accountByToken(stored.value("account_token")));
    EXPECT_TRUE(controller.subscriptionActive());
    // Three lines arrive but only the two VLESS ones count as links. The cache below still holds
    // all three in their original order, so the Shadowsocks line is not lost on the next launch.
    ASSERT_EQ(controller.links().size(), 2);
    EXPECT_EQ(NodeLink::uris(controller.balancerOnlyLinks()), QStringList{ssLine});
    EXPECT_EQ(stored.value("cached_links"), QStringList({nodeA, nodeB, ssLine}).join('\n'));
    EXPECT_FALSE(controller.session()->selected()) << "automatic choice gets no node forced on it";
    const auto requests = backend.server().requests();
    // The subscription token is created by the backend during registration, so the request is
    // found by its path prefix.
    const auto fetch =
        std::find_if(requests.begin(), requests.end(), [](const TestRequest &r) { return r.path.startsWith("/sub/"); });
    ASSERT_NE(fetch, requests.end());
    EXPECT_EQ(fetch->query, "d=" + stored.value("device_key").toUtf8()) << "the device key travels with the fetch";
}

TEST_F(ControllerAccount, SlowRegistrationStillLandsAndRetryWaitsForIt)
{
    harness.start();
    // The account exists in the backend beforehand, so the token and URL in the late reply belong
    // together and the subscription behind them can really be fetched.
    const FakeBackend::Account late = backend.addAccount();
    const QString lateSubscription = backend.subscriptionUrl(late.subToken);
    backend.server().route("POST", "/api/account/register", [&](const TestRequest &) {
        TestReply reply =
            TestReply::json({{"account_token", late.token.toStdString()}, {"sub_url", lateSubscription.toStdString()}});
        // Half a second past the limit: with registration set to 6 s the reply comes after 6.5 s,
        // so the first attempt reports a timeout while its request is still running.
        reply.delay = controller.timings().registration + 500ms;
        return reply;
    });
    runTask(controller.markOnboardingSeen());
    EXPECT_EQ(controller.error(), QString("Сервер не отвечает. Проверь соединение и нажми «Повторить»."));
    EXPECT_FALSE(controller.loading());

    // "Повторить" waits for the registration still running: a second one
    // would pair one account's token with another's subscription.
    runTask(controller.retry());
    // One request in total shows that the retry took over the running registration; the stored
    // token and URL then come from the same reply.
    EXPECT_EQ(requestsTo("/api/account/register"), 1);
    EXPECT_EQ(stored.value("account_token"), late.token);
    EXPECT_EQ(stored.value("subscription_url"), lateSubscription);
    EXPECT_FALSE(controller.error()) << controller.error().value_or("").toStdString();
    EXPECT_TRUE(controller.subscriptionActive());
}

TEST_F(ControllerAccount, LinkTypedBeforeRegisteringIsKept)
{
    const FakeBackend::Account existing = backend.addAccount();
    const QString typed = backend.subscriptionUrl(existing.subToken);
    // A URL without a token is the state of a user who typed a link before having an account.
    // Registering must add a token and leave this URL alone, although the new account brings its
    // own.
    stored.insert("subscription_url", typed);
    stored.insert("onboarding_seen", "1");
    harness.start();
    EXPECT_EQ(stored.value("subscription_url"), typed);
    EXPECT_NE(stored.value("account_token"), existing.token) << "a new account was registered";
    EXPECT_TRUE(controller.subscriptionActive());
}

TEST_F(ControllerAccount, CachedSubscriptionShowsAtOnceThenSyncs)
{
    const FakeBackend::Account account = backend.addAccount();
    // The cache differs from the backend in both respects, one node against two and expired
    // against active, so the later checks can pass only after a real fetch.
    harness.seed({{"account_token", account.token},
                  {"onboarding_seen", "1"},
                  {"subscription_url", backend.subscriptionUrl(account.subToken)},
                  {"cached_links", nodeA},
                  {"cached_expiry", "1000"}});
    harness.start();
    EXPECT_FALSE(controller.loading());
    EXPECT_EQ(controller.links().size(), 1) << "the cache stands in before any answer";
    EXPECT_FALSE(controller.subscriptionActive()) << "a cached end in the past";
    QTRY_VERIFY_WITH_TIMEOUT(controller.subscriptionActive(), 5000);
    EXPECT_EQ(controller.links().size(), 2);
}

TEST_F(ControllerAccount, ConnectAtLaunchHappensOnce)
{
    const FakeBackend::Account account = backend.addAccount();
    harness.seed({{"account_token", account.token},
                  {"onboarding_seen", "1"},
                  {"auto_connect", "1"},
                  {"subscription_url", backend.subscriptionUrl(account.subToken)},
                  {"cached_links", nodeA}});
    harness.start();
    QTRY_COMPARE_WITH_TIMEOUT(controller.session()->status(), VpnStatus::connected, 3000);
    // The second link marks the end of the sync, which is the moment a second connect could be
    // triggered. The short wait after it gives such a connect time to show up.
    QTRY_VERIFY_WITH_TIMEOUT(controller.links().size() == 2, 5000);
    QTest::qWait(100);
    int starts = 0;
    // The prefix test counts only connects: "disconnect" contains the word but does not start with
    // it.
    for (const QString &call : harness.tunnel->calls)
        starts += call.startsWith("connect") ? 1 : 0;
    EXPECT_EQ(starts, 1);
}

TEST_F(ControllerAccount, SubscriptionLinkEntry)
{
    const FakeBackend::Account account = backend.addAccount();
    const QString good = backend.subscriptionUrl(account.subToken);
    harness.seed({{"account_token", account.token}, {"onboarding_seen", "1"}, {"subscription_url", good}});
    harness.start();
    QTRY_VERIFY_WITH_TIMEOUT(controller.subscriptionActive(), 5000);

    EXPECT_FALSE(runTask(controller.setSubscriptionLink("   ")));
    EXPECT_EQ(controller.error(), QString("Вставь ссылку-подписку."));
    // Even an operation refused at once has to clear the busy state, or the interface would stay
    // locked.
    EXPECT_FALSE(controller.session()->busy());

    const FakeBackend::Account other = backend.addAccount();
    // This subscription loads correctly but holds only a Shadowsocks line, so it has no usable
    // node. That is a different failure from a fetch that does not succeed, and it gets its own
    // message.
    backend.server().routePrefix("GET", "/sub/" + other.subToken.toUtf8(), [](const TestRequest &) {
        return TestReply::text(QByteArray("ss://YWVzOnA@1.2.3.4:1#S").toBase64());
    });
    // The spaces around the link check that pasted text is trimmed: the expected message is the
    // one for a subscription that was fetched.
    EXPECT_FALSE(runTask(controller.setSubscriptionLink(" " + backend.subscriptionUrl(other.subToken) + " ")));
    EXPECT_EQ(controller.error(), QString("По ссылке нет активной подписки. Проверь ссылку."));
    EXPECT_EQ(stored.value("subscription_url"), good) << "the earlier URL is back";
    EXPECT_TRUE(controller.subscriptionActive());

    // Here the fetch itself fails, so the message carries a reason after the prefix. The earlier
    // URL must come back just as before.
    EXPECT_FALSE(runTask(controller.setSubscriptionLink(backend.subscriptionUrl("no-such-token"))));
    EXPECT_TRUE(controller.error()->startsWith("Не удалось загрузить подписку: "));
    EXPECT_EQ(stored.value("subscription_url"), good);

    // The device key would travel in clear, and a node could be slipped in.
    const qsizetype requests = backend.server().requests().size();
    EXPECT_FALSE(runTask(controller.setSubscriptionLink("http://sub.example/sub/" + other.subToken)));
    EXPECT_EQ(controller.error(), QString("Ссылка-подписка должна начинаться с https://"));
    EXPECT_EQ(stored.value("subscription_url"), good);
    // Nor on this machine: whichever account holds the port would serve it
    // (as qrion://sub?url=http://127.0.0.1:8080/s would hand it in).
    EXPECT_FALSE(runTask(controller.setSubscriptionLink(
        QStringLiteral("http://127.0.0.1:%1/sub/%2").arg(backend.server().port()).arg(other.subToken))));
    EXPECT_EQ(controller.error(), QString("Ссылка-подписка должна начинаться с https://"));
    EXPECT_EQ(stored.value("subscription_url"), good);
    EXPECT_FALSE(controller.session()->busy());
    // The count is unchanged since before the two http links, so they were refused before anything
    // was sent.
    EXPECT_EQ(backend.server().requests().size(), requests);
}

TEST_F(ControllerAccount, TokenlessUrlsSendNothing)
{
    const FakeBackend::Account account = backend.addAccount();
    // The trailing slash leaves no token after the last "/", so the device has an account and a
    // URL but no subscription token to send.
    harness.seed({{"account_token", account.token},
                  {"onboarding_seen", "1"},
                  {"subscription_url", backend.subscriptionUrl(account.subToken) + "/"}});
    harness.start();
    backend.server().clearRequests();
    EXPECT_FALSE(runTask(controller.cancelAutopay()));
    EXPECT_FALSE(controller.session()->busy());
    EXPECT_EQ(requestsTo("/api/account/autopay/cancel"), 0);

    // A purchase does not depend on the subscription token: the request goes out and simply omits
    // the field.
    const auto url = runTask(controller.buy("month", "", "card", false));
    ASSERT_TRUE(url) << controller.error().value_or("").toStdString();
    const auto pay = backend.server().requestsTo("/api/account/pay");
    ASSERT_EQ(pay.size(), 1);
    EXPECT_FALSE(pay.first().json().contains("sub_token"));

    EXPECT_FALSE(runTask(controller.linkEmailRequest("me@example.org")));
    EXPECT_EQ(controller.error(), QString("Сначала оформи или восстанови подписку."));
    EXPECT_FALSE(runTask(controller.linkEmailConfirm("me@example.org", "1234")));
    EXPECT_EQ(controller.error(), QString("Подписка не найдена."));
    // Counts cannot be negative, so a sum of zero means that neither address was called.
    EXPECT_EQ(requestsTo("/api/account/link-email/request") + requestsTo("/api/account/link-email/confirm"), 0);
    EXPECT_FALSE(runTask(controller.telegramLinkUrl()));
}

TEST_F(ControllerAccount, PlansLoadOnce)
{
    backend.plansAnswer = {{"plans", {{{"slug", "month"}, {"title", "Месяц"}, {"days", 30}, {"price_rub", 199}}}},
                           {"gateways", {{"card", true}}}};
    harness.start();
    runTask(controller.loadPlans());
    // The first call has finished by now, so what prevents a second request is the kept result,
    // not a request still in flight.
    runTask(controller.loadPlans());
    EXPECT_EQ(requestsTo("/api/plans"), 1);
    ASSERT_EQ(controller.plans().size(), 1);
    EXPECT_EQ(controller.plans().first().title, "Месяц");
    EXPECT_TRUE(controller.cardEnabled());
}

TEST_F(ControllerAccount, ResetWhileConnectedStartsNoFailover)
{
    const FakeBackend::Account account = backend.addAccount();
    harness.seed({{"account_token", account.token},
                  {"onboarding_seen", "1"},
                  {"subscription_url", backend.subscriptionUrl(account.subToken)}});
    harness.start();
    QTRY_VERIFY_WITH_TIMEOUT(controller.subscriptionActive(), 5000);
    // Being connected is the point of the test: the reset takes the tunnel down itself, and that
    // must not be mistaken for a lost connection that calls for another node.
    runTask(controller.session()->connect());
    ASSERT_EQ(controller.session()->status(), VpnStatus::connected);
    runTask(controller.resetAccount());
    // Leaves time for an unwanted reconnect before the checks below. Exactly one disconnect and a
    // final disconnected state show that none came.
    QTest::qWait(100);
    EXPECT_FALSE(controller.error()) << controller.error().value_or("").toStdString();
    EXPECT_NE(stored.value("account_token"), account.token);
    EXPECT_EQ(controller.session()->status(), VpnStatus::disconnected);
    EXPECT_EQ(harness.tunnel->calls.count("disconnect"), 1);
    EXPECT_TRUE(controller.subscriptionActive()) << "the new account's subscription";
}

TEST_F(ControllerAccount, RestoreByCodeKeepsThePreviousTokenOnFailure)
{
    const FakeBackend::Account mine = backend.addAccount();
    const FakeBackend::Account other = backend.addAccount();
    harness.seed({{"account_token", mine.token},
                  {"onboarding_seen", "1"},
                  {"subscription_url", backend.subscriptionUrl(mine.subToken)}});
    harness.start();

    EXPECT_FALSE(runTask(controller.restoreByCode("  ")));
    EXPECT_EQ(controller.error(), QString("Вставь код доступа."));

    // Replaces the backend's own answer with a refusal; its message must reach the user after the
    // prefix, and the stored token must survive.
    backend.server().route("GET", "/api/account/subscription", [](const TestRequest &) {
        return TestReply::json({{"message", "Код не найден"}}, 404);
    });
    EXPECT_FALSE(runTask(controller.restoreByCode("wrong-code")));
    EXPECT_EQ(controller.error(), QString("Не удалось восстановить аккаунт: Код не найден"));
    EXPECT_EQ(stored.value("account_token"), mine.token);

    // The new code has to be the one sent, not the stored token, and without the spaces around it.
    // The check sits inside the handler, so it applies to whichever request arrives here.
    backend.server().route("GET", "/api/account/subscription", [&](const TestRequest &request) {
        EXPECT_EQ(request.header("Authorization"), "Bearer " + other.token.toUtf8());
        return TestReply::json({{"active", true}, {"trial_used", true}});
    });
    EXPECT_TRUE(runTask(controller.restoreByCode(" " + other.token + " ")));
    EXPECT_EQ(stored.value("account_token"), other.token);
    EXPECT_TRUE(controller.trialUsed());
    EXPECT_EQ(stored.value("subscription_url"), backend.subscriptionUrl(mine.subToken))
        << "an answer without sub_url keeps the stored URL";
}

TEST_F(ControllerAccount, AFailedRestorePutsBackEverythingItReplaced)
{
    const FakeBackend::Account mine = backend.addAccount();
    const QString mySubscription = backend.subscriptionUrl(mine.subToken);
    // The code is known, but its subscription cannot be fetched.
    backend.server().route("GET", "/api/account/subscription", [&](const TestRequest &request) {
        // Only this code gets a subscription URL, one that matches no account. The restore
        // therefore passes its first step and fails at the fetch, when there is already something
        // to put back.
        if (request.header("Authorization") != "Bearer other-code")
            return TestReply::json({{"active", true}});
        return TestReply::json(
            {{"active", true}, {"trial_used", true}, {"sub_url", backend.subscriptionUrl("gone").toStdString()}});
    });
    const struct {
        const char *name;
        QHash<QString, QString> seeded;
    } cases[] = {
        {"an account and its subscription",
         {{"account_token", mine.token}, {"onboarding_seen", "1"}, {"subscription_url", mySubscription}}},
        {"nothing yet", {}},
    };
    for (const auto &c : cases) {
        // A fresh controller and store for each case, while the backend and the routes above are
        // shared.
        ControllerHarness h{accountTimings(), backendConfig(backend)};
        h.seed(c.seeded);
        h.start();
        // The snapshot must wait until the start's own work has settled. Otherwise a late write
        // from that work would look like a change made by the restore.
        ASSERT_TRUE(qrion::testing::waitForBackgroundWork(*h.controller));
        const QHash<QString, QString> before = h.storage->values;
        // A pasted line break must not add a header line either.
        EXPECT_FALSE(runTask(h.controller->restoreByCode("other\r\nX-Injected: 1")));
        EXPECT_EQ(h.storage->values, before) << c.name;
        EXPECT_FALSE(runTask(h.controller->restoreByCode("other-code")));
        EXPECT_TRUE(h.controller->error()->startsWith("Не удалось восстановить аккаунт: ")) << c.name;
        EXPECT_EQ(h.storage->values.value("account_token"), before.value("account_token")) << c.name;
        // Presence is compared besides the value, because value() gives an empty string for a
        // missing key too. Without this, a rollback that leaves an empty entry where there was
        // none would go unnoticed.
        EXPECT_EQ(h.storage->values.contains("account_token"), before.contains("account_token")) << c.name;
        EXPECT_EQ(h.storage->values.value("subscription_url"), before.value("subscription_url")) << c.name;
        EXPECT_EQ(h.storage->values.contains("subscription_url"), before.contains("subscription_url")) << c.name;
        // The backend reported the trial as used for the failed code, so this checks that state in
        // memory is rolled back as well as the store.
        EXPECT_FALSE(h.controller->trialUsed()) << c.name;
        EXPECT_FALSE(h.controller->session()->busy()) << c.name;
    }
    // Goes through the requests of both cases at once, after the loop.
    for (const TestRequest &request : backend.server().requests())
        EXPECT_FALSE(request.hasHeader("X-Injected"));
}

namespace {

// Gives operations with different result types one common type, so that a table can hold them. The
// result is dropped, but an exception still passes through the await to the caller.
template <typename T>
QCoro::Task<> discard(QCoro::Task<T> task)
{
    co_await task;
}

} // namespace

TEST_F(ControllerAccount, AStorageFailureEndsEveryOperationWithAnError)
{
    const FakeBackend::Account account = backend.addAccount();
    harness.seed({{"account_token", account.token},
                  {"onboarding_seen", "1"},
                  {"subscription_url", backend.subscriptionUrl(account.subToken)}});
    harness.start();
    QTRY_VERIFY_WITH_TIMEOUT(controller.subscriptionActive(), 5000);
    // The failure is switched on only when the start's work is over, so what fails below is the
    // operation under test and not a leftover sync.
    ASSERT_TRUE(qrion::testing::waitForBackgroundWork(controller));
    harness.storage->failWith = StorageError(StorageError::Kind::unopenable, "disk unavailable", "disk unavailable");
    // The table holds functions, not tasks, because a QCoro task starts running as soon as it is
    // created. This way an operation begins only when its turn in the loop comes.
    const struct {
        const char *name;
        std::function<QCoro::Task<>()> run;
    } cases[] = {
        {"restoreByCode", [&] { return discard(controller.restoreByCode("code")); }},
        {"setSubscriptionLink", [&] { return discard(controller.setSubscriptionLink("https://127.0.0.1:9/sub/x")); }},
        {"cancelAutopay", [&] { return discard(controller.cancelAutopay()); }},
        {"startTrial", [&] { return discard(controller.startTrial()); }},
        {"buy", [&] { return discard(controller.buy("m", "", "card", false)); }},
        {"refresh", [&] { return controller.refresh(); }},
        {"resetAccount", [&] { return controller.resetAccount(); }},
        {"deleteSubscription", [&] { return controller.deleteSubscription(); }},
        {"recoverByEmail", [&] { return discard(controller.recoverByEmail("a@b.ru")); }},
        {"linkEmailRequest", [&] { return discard(controller.linkEmailRequest("a@b.ru")); }},
        {"linkEmailConfirm", [&] { return discard(controller.linkEmailConfirm("a@b.ru", "1")); }},
        {"accountCode", [&] { return discard(controller.accountCode()); }},
        {"telegramLinkUrl", [&] { return discard(controller.telegramLinkUrl()); }},
        {"markOnboardingSeen", [&] { return controller.markOnboardingSeen(); }},
    };
    for (const auto &c : cases) {
        // A storage error must end inside the controller: it becomes a message for the user, not
        // an exception for the caller, and neither the busy nor the loading state may stay on.
        EXPECT_NO_THROW(runTask(c.run())) << c.name;
        EXPECT_FALSE(controller.session()->busy()) << c.name;
        EXPECT_FALSE(controller.loading()) << c.name;
        EXPECT_FALSE(controller.error().value_or("").isEmpty()) << c.name;
    }
}

namespace {

// Awaits a restore already under way, then `second`, started while the
// restore was still waiting for the network.
QCoro::Task<bool> restoreThen(QCoro::Task<bool> restore, QCoro::Task<> second)
{
    // Both tasks are already running when this function is entered, so the order of the awaits
    // decides only when the results are collected, not when the work starts.
    const bool restored = co_await restore;
    co_await second;
    co_return restored;
}

// Codes starting "lost-code" are known to the backend, but their
// subscription answers late and not at all: a restore with one fails after
// it has stored the code and the URL.
void answerLostCodesLate(FakeBackend &backend)
{
    const std::string gone = backend.subscriptionUrl("gone").toStdString();
    // The URL is captured by value, since the handler is called long after this function has
    // returned.
    backend.server().route("GET", "/api/account/subscription", [gone](const TestRequest &request) {
        if (request.header("Authorization").startsWith("Bearer lost-code"))
            return TestReply::json({{"active", true}, {"sub_url", gone}});
        return TestReply::json({{"active", true}});
    });
    backend.server().route("GET", "/sub/gone", [](const TestRequest &) {
        TestReply reply = TestReply::text("not found", 404);
        // Holds the restore open long enough for a second operation to start after the code and
        // URL have been stored but before they are rolled back.
        reply.delay = 300ms;
        return reply;
    });
}

} // namespace

TEST_F(ControllerAccount, OverlappingAccountOperationsTakeTurnsAndRollBackOnlyTheirOwnWrites)
{
    const FakeBackend::Account mine = backend.addAccount();
    const FakeBackend::Account other = backend.addAccount();
    const QString mySubscription = backend.subscriptionUrl(mine.subToken);
    const QString otherSubscription = backend.subscriptionUrl(other.subToken);
    answerLostCodesLate(backend);
    const QHash<QString, QString> registered{
        {"account_token", mine.token}, {"onboarding_seen", "1"}, {"subscription_url", mySubscription}};
    // Why turns matter, by the first case: the first restore stores "lost-code" and then fails. A
    // second one starting in between would note "lost-code" as the earlier token and put that back
    // at its end, instead of the user's own. In the link case the danger is reversed: a late
    // rollback by the restore would overwrite the URL just entered.
    const struct {
        const char *name;
        QHash<QString, QString> seeded;
        std::function<QCoro::Task<>(VpnController &)> second;
        // The token and subscription URL afterwards; empty: a freshly registered account.
        QString token;
        QString subUrl;
    } cases[] = {
        {"a second restore", registered, [](VpnController &c) { return discard(c.restoreByCode("lost-code-2")); },
         mine.token, mySubscription},
        {"a subscription link", registered,
         [&](VpnController &c) { return discard(c.setSubscriptionLink(otherSubscription)); }, mine.token,
         otherSubscription},
        {"a reset", registered, [](VpnController &c) { return c.resetAccount(); }, {}, {}},
        {"a registration", {}, [](VpnController &c) { return c.markOnboardingSeen(); }, {}, {}},
    };
    for (const auto &c : cases) {
        ControllerHarness h{accountTimings(), backendConfig(backend)};
        h.seed(c.seeded);
        h.start();
        ASSERT_TRUE(qrion::testing::waitForBackgroundWork(*h.controller));
        // The restore starts here, before the second operation is created in the next statement,
        // so the two overlap in a known order.
        QCoro::Task<bool> restore = h.controller->restoreByCode("lost-code");
        // The restore fails in all the cases; the second operation is judged by what the store
        // holds afterwards.
        EXPECT_FALSE(runTask(restoreThen(std::move(restore), c.second(*h.controller)))) << c.name;
        ASSERT_TRUE(qrion::testing::waitForBackgroundWork(*h.controller));
        const QString token = h.storage->values.value("account_token");
        const QString subUrl = h.storage->values.value("subscription_url");
        // A new account's token cannot be known in advance, so the backend is asked for it. The
        // URL must belong to that same account, which rules out a token from one operation paired
        // with the URL of another.
        if (c.token.isEmpty()) {
            const FakeBackend::Account *fresh = backend.accountByToken(token);
            ASSERT_TRUE(fresh) << c.name << ": token " << token.toStdString();
            EXPECT_NE(token, mine.token) << c.name;
            EXPECT_EQ(subUrl, backend.subscriptionUrl(fresh->subToken)) << c.name;
        } else {
            EXPECT_EQ(token, c.token) << c.name;
            EXPECT_EQ(subUrl, c.subUrl) << c.name;
        }
        EXPECT_FALSE(h.controller->session()->busy()) << c.name;
    }
}

namespace {

// Awaits a restore already under way and notes what the tunnel was asked
// until then, then awaits a link handled meanwhile.
QCoro::Task<QStringList> callsWhenRestoreEnds(QCoro::Task<bool> restore, QCoro::Task<DeepLinkOutcome> link,
                                              const FakeTunnel &tunnel)
{
    co_await restore;
    // Copied before the link is awaited, because the tunnel's list keeps growing once the toggle
    // gets its turn.
    const QStringList calls = tunnel.calls;
    co_await link;
    co_return calls;
}

} // namespace

TEST_F(ControllerAccount, AnAcceptedLinkWaitsForTheAccountOperationInFlight)
{
    // The second seed adds to the first, so the device is both registered and past the onboarding.
    harness.seed(backend.registeredDevice());
    harness.seed({{"onboarding_seen", "1"}});
    harness.start();
    QTRY_VERIFY_WITH_TIMEOUT(controller.subscriptionActive(), 5000);
    ASSERT_TRUE(qrion::testing::waitForBackgroundWork(controller));
    answerLostCodesLate(backend);
    QCoro::Task<bool> restore = controller.restoreByCode("lost-code");
    // The link arrives while the restore is waiting for its late answer. Connecting now would use
    // a subscription that is about to be rolled back.
    QCoro::Task<DeepLinkOutcome> toggle = controller.handleDeepLink("qrion://toggle");
    const QStringList duringRestore =
        runTask(callsWhenRestoreEnds(std::move(restore), std::move(toggle), *harness.tunnel));
    // Anchored at the start, so that a "disconnect" is not taken for a connect.
    EXPECT_TRUE(duringRestore.filter(QRegularExpression("^connect")).isEmpty())
        << duringRestore.join(", ").toStdString();
    // The toggle was postponed, not dropped: once the restore is over it still connects.
    EXPECT_EQ(controller.session()->status(), VpnStatus::connected);
}

TEST_F(ControllerAccount, AutomaticChoiceGetsNoNodeForcedOnItByARefresh)
{
    const FakeBackend::Account account = backend.addAccount();
    harness.seed({{"account_token", account.token},
                  {"onboarding_seen", "1"},
                  {"subscription_url", backend.subscriptionUrl(account.subToken)}});
    harness.start();
    QTRY_VERIFY_WITH_TIMEOUT(controller.subscriptionActive(), 5000);
    runTask(controller.session()->connect());
    ASSERT_EQ(controller.session()->status(), VpnStatus::connected);
    runTask(controller.refresh());
    // A refresh brings a new list of nodes, but under automatic choice it must leave the selection
    // empty, even while connected.
    EXPECT_FALSE(controller.session()->selected());

    // Leaving automatic choice keeps the running connection until the user
    // picks a node: nothing the refresh chose is connected behind their back.
    harness.tunnel->calls.clear();
    runTask(controller.session()->setAutoFailover(false));
    EXPECT_TRUE(harness.tunnel->calls.isEmpty()) << harness.tunnel->calls.join(", ").toStdString();
    EXPECT_EQ(controller.session()->status(), VpnStatus::connected);

    // With automatic choice off, a refresh keeps the node the user chose.
    const NodeLink second = controller.links().at(1);
    runTask(controller.session()->selectLocation(second));
    runTask(controller.refresh());
    ASSERT_TRUE(controller.session()->selected());
    EXPECT_EQ(controller.session()->selected()->uri(), second.uri());
}

TEST_F(ControllerAccount, TelegramLinkCarriesExactlyTheToken)
{
    // The harness is not started here: the link is built from the stored URL alone, with the part
    // after the last "/" as the token.
    stored.insert("subscription_url", "https://sub.example/sub/abc123");
    EXPECT_EQ(runTask(controller.telegramLinkUrl()), AppConfig::instance().supportBotUrl + "?start=link-abc123");
    EXPECT_EQ(VpnController::subTokenFromUrl(QString("https://sub.example/sub/abc123")), QString("abc123"));
    // No token is reported for a URL ending in "/", an empty string or no URL at all, so callers
    // have one condition to test.
    EXPECT_FALSE(VpnController::subTokenFromUrl(QString("https://sub.example/sub/")));
    EXPECT_FALSE(VpnController::subTokenFromUrl(QString("")));
    EXPECT_FALSE(VpnController::subTokenFromUrl(std::nullopt));
}

TEST_F(ControllerAccount, DeepLinkOutcomes)
{
    const FakeBackend::Account account = backend.addAccount();
    harness.seed({{"account_token", account.token},
                  {"onboarding_seen", "1"},
                  {"subscription_url", backend.subscriptionUrl(account.subToken)}});
    harness.start();
    QTRY_VERIFY_WITH_TIMEOUT(controller.subscriptionActive(), 5000);
    struct Case {
        QString link;
        DeepLinkOutcome outcome;
    };
    // The links run in this order on one controller. The toggle comes last because it changes the
    // connection: the session is disconnected before it and connected after it, which the checks
    // below rely on. The subscription URL is percent-encoded since it is itself a parameter of
    // another URL.
    const std::vector<Case> cases = {
        {"qrion://other", DeepLinkOutcome::none},
        {"qrion://paid", DeepLinkOutcome::paymentRefreshed},
        {"qrion://sub?url=" + QUrl::toPercentEncoding(backend.subscriptionUrl(account.subToken)),
         DeepLinkOutcome::subscriptionOk},
        {"qrion://sub?url=https%3A%2F%2F127.0.0.1%3A9%2Fsub%2Fx", DeepLinkOutcome::subscriptionFailed},
        {"qrion://restore?code=" + account.token, DeepLinkOutcome::restoreOk},
        {"qrion://toggle", DeepLinkOutcome::toggled},
    };
    for (const Case &c : cases)
        EXPECT_EQ(runTask(controller.handleDeepLink(c.link)), c.outcome) << c.link.toStdString();
    EXPECT_EQ(controller.session()->status(), VpnStatus::connected) << "the toggle connected";
    // The same link now works the other way round, as the session is connected.
    EXPECT_EQ(runTask(controller.handleDeepLink("qrion://toggle")), DeepLinkOutcome::toggled);
    // Lets events still in the queue be handled before the final status is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(controller.session()->status(), VpnStatus::disconnected);
}
