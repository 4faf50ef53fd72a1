/*
 * Checks the queue that passes deep links on one at a time and holds some back behind a yes-or-no
 * question. A link enters through offer and either runs at once or opens a question; answer
 * decides whether the asked link runs, and questionClosed lets the following links go on. The VPN
 * status given to setStatus affects both whether a toggle link asks and whether a yes still
 * counts. The fixed Russian texts for questions and outcomes are compared word for word.
 */
#include "deep_link_queue.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

using namespace qrion;

namespace {

const QString paid = "qrion://paid";
const QString toggle = "qrion://toggle";
const QString restore = "qrion://restore?code=first";
const QString subscription = "qrion://sub?url=https%3A%2F%2Fsub.example.org%2Fs%2F1";
const QString unknown = "qrion://unknown";

// What the queue told its screen, in order: "ask <link>" or "run <link>".
struct Recorder {
    // The lambdas keep this pointer, so a Recorder must stay where it is for as long as its queue
    // can emit.
    explicit Recorder(DeepLinkQueue &queue)
    {
        // Records askedLink() instead of the signal's own text, which proves that the asked link
        // is already set when the signal arrives.
        QObject::connect(&queue, &DeepLinkQueue::questionAsked, &queue,
                         [this, &queue](const QString &) { events << "ask " + queue.askedLink(); });
        QObject::connect(&queue, &DeepLinkQueue::runRequested, &queue,
                         [this](const QString &text) { events << "run " + text; });
    }
    // Empties the list as it returns it, so each check sees only the events since the previous
    // one.
    QStringList take() { return std::exchange(events, {}); }
    QStringList events;
};

} // namespace

TEST(DeepLinkQueue, LinksWaitForTheOpenQuestionAndKeepTheirOrder)
{
    DeepLinkQueue queue;
    Recorder recorder(queue);

    queue.offer(restore);
    EXPECT_EQ(recorder.take(), QStringList{"ask " + restore});
    EXPECT_EQ(queue.askedLink(), restore);

    // Nothing goes on while the question is open, not even links that ask nothing.
    queue.offer(paid);
    queue.offer(subscription);
    queue.offer(unknown);
    queue.offer(restore);
    // Four links are now waiting: paid, subscription, unknown and a second restore.
    EXPECT_TRUE(recorder.take().isEmpty());
    EXPECT_EQ(queue.askedLink(), restore);

    // Accepting hands the asked link on; the next waits until the question closes.
    queue.answer(true);
    EXPECT_EQ(recorder.take(), QStringList{"run " + restore});
    EXPECT_EQ(queue.askedLink(), restore);

    // Closing releases links up to the next one that asks: paid runs, subscription opens its
    // question, and unknown and restore keep waiting behind it.
    queue.questionClosed();
    EXPECT_EQ(recorder.take(), (QStringList{"run " + paid, "ask " + subscription}));

    // Refused: nothing runs. Links that need no question go on in turn,
    // and the same link arriving twice is asked twice.
    queue.answer(false);
    queue.questionClosed();
    EXPECT_EQ(recorder.take(), (QStringList{"run " + unknown, "ask " + restore}));
    // Closed without an answer, which has the effect of a refusal: restore does not run.
    queue.questionClosed();
    EXPECT_TRUE(recorder.take().isEmpty());
    EXPECT_EQ(queue.askedLink(), QString());

    // With no question open a link goes on at once.
    queue.offer(paid);
    EXPECT_EQ(recorder.take(), QStringList{"run " + paid});
    // With no question open an answer has no effect, so paid does not run a second time.
    queue.answer(true);
    EXPECT_TRUE(recorder.take().isEmpty());
}

TEST(DeepLinkQueue, AsksBeforeReplacingWhatTheDeviceHoldsOrSwitchingTheTunnelOff)
{
    // An empty question means the link goes on without asking. Toggle asks only while connected or
    // connecting, since only then would it switch the tunnel off. The scheme and action match in
    // any case and without slashes, and the host is shown in lower case. A restore link without a
    // code and a link with a foreign scheme ask nothing.
    const struct {
        QString link;
        VpnStatus status;
        const char *question;
    } cases[] = {
        {subscription, VpnStatus::disconnected,
         "Ссылка заменит текущую подписку на этом устройстве подпиской с сервера sub.example.org. Продолжить?"},
        {"qrion:sub?url=http://EVIL.test:8080/x", VpnStatus::connected,
         "Ссылка заменит текущую подписку на этом устройстве подпиской с сервера evil.test. Продолжить?"},
        {"qrion://sub?url=not-a-url", VpnStatus::disconnected,
         "Ссылка заменит текущую подписку на этом устройстве подпиской с сервера без адреса. Продолжить?"},
        {"QRION:ACCOUNT?token=abc", VpnStatus::disconnected,
         "Код из ссылки заменит текущий аккаунт на этом устройстве. Продолжить?"},
        {toggle, VpnStatus::connected, "Ссылка отключит VPN. Продолжить?"},
        {toggle, VpnStatus::connecting, "Ссылка отключит VPN. Продолжить?"},
        {toggle, VpnStatus::disconnected, ""},
        {toggle, VpnStatus::disconnecting, ""},
        {toggle, VpnStatus::error, ""},
        {paid, VpnStatus::connected, ""},
        {"qrion://restore", VpnStatus::disconnected, ""},
        {"https://sub?url=x", VpnStatus::disconnected, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.link.toStdString() + " status " + std::to_string(int(c.status)));
        DeepLinkQueue queue;
        queue.setStatus(c.status);
        EXPECT_EQ(queue.confirmationFor(c.link), QString::fromUtf8(c.question));
    }
}

// A yes to "Ссылка отключит VPN" is a yes to switching off: once the tunnel
// went down while the question was open, the link does nothing.
TEST(DeepLinkQueue, AToggleAnswerIsCheckedAgainstTheStateAtTheAnswer)
{
    const struct {
        VpnStatus atAnswer;
        bool runs;
    } cases[] = {
        {VpnStatus::connected, true},
        {VpnStatus::connecting, true},
        {VpnStatus::disconnected, false},
        {VpnStatus::error, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.atAnswer));
        DeepLinkQueue queue;
        Recorder recorder(queue);
        // The status has to be set before the offer, because a toggle link asks nothing while
        // disconnected.
        queue.setStatus(VpnStatus::connected);
        queue.offer(toggle);
        EXPECT_EQ(recorder.take(), QStringList{"ask " + toggle});
        // The status changes while the question is open. This emits nothing by itself; the new
        // state takes effect in answer, where a yes is dropped if the tunnel is already down.
        queue.setStatus(c.atAnswer);
        queue.answer(true);
        EXPECT_EQ(recorder.take(), c.runs ? QStringList{"run " + toggle} : QStringList{});
    }
}

TEST(DeepLinkQueue, NamesEachOutcomeThatTheUserIsToldOf)
{
    // An empty text means there is nothing to tell the user, as for none and toggled.
    const struct {
        DeepLinkOutcome outcome;
        const char *text;
    } cases[] = {
        {DeepLinkOutcome::none, ""},
        {DeepLinkOutcome::subscriptionOk, "Подписка из ссылки активирована"},
        {DeepLinkOutcome::subscriptionFailed, "Не удалось активировать ссылку"},
        {DeepLinkOutcome::restoreOk, "Аккаунт восстановлен"},
        {DeepLinkOutcome::restoreFailed, "Не удалось восстановить аккаунт"},
        {DeepLinkOutcome::paymentRefreshed, "Статус подписки обновлён"},
        {DeepLinkOutcome::toggled, ""},
    };
    for (const auto &c : cases) {
        // The enum is cast to a number so that a failure report shows which case it came from.
        SCOPED_TRACE(int(c.outcome));
        EXPECT_EQ(DeepLinkQueue::outcomeMessage(c.outcome), QString::fromUtf8(c.text));
    }
}
