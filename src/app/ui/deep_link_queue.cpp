/*
 * Decides for each arriving link whether it runs at once or needs the user's yes. offer() appends
 * to the waiting list, and takeNext() works it off until a link has a question; that link stays in
 * m_askedLink and holds back the rest. The view calls answer() before questionClosed(), since
 * closing forgets the link that a yes would run.
 */
#include "deep_link_queue.h"

#include "deep_link_source.h"

namespace qrion {

void DeepLinkQueue::setStatus(VpnStatus status)
{
    if (status == m_status)
        return;
    m_status = status;
    Q_EMIT statusChanged();
}

void DeepLinkQueue::offer(const QString &text)
{
    m_waiting.append(text);
    if (m_askedLink.isEmpty())
        takeNext();
}

void DeepLinkQueue::answer(bool accepted)
{
    if (!accepted || m_askedLink.isEmpty())
        return;
    // The yes was to the question as it was asked: a toggle asked while the
    // tunnel was up would connect once it went down meanwhile.
    if (confirmationFor(m_askedLink) != m_askedQuestion)
        return;
    // The link stays asked, so one that arrives while this signal is handled waits until
    // questionClosed().
    Q_EMIT runRequested(m_askedLink);
}

void DeepLinkQueue::questionClosed()
{
    setAskedLink({});
    takeNext();
}

void DeepLinkQueue::takeNext()
{
    // With a payment, a restore and another payment link waiting, the first runs, the second opens
    // its question and ends the loop, and the third stays for the next questionClosed().
    while (m_askedLink.isEmpty() && !m_waiting.isEmpty()) {
        const QString text = m_waiting.takeFirst();
        const QString question = confirmationFor(text);
        if (question.isEmpty()) {
            Q_EMIT runRequested(text);
            continue;
        }
        // Stored before the signals go out, so an answer() made straight from a handler finds the
        // question to compare with.
        m_askedQuestion = question;
        setAskedLink(text);
        Q_EMIT questionAsked(question);
    }
}

void DeepLinkQueue::setAskedLink(const QString &text)
{
    if (text == m_askedLink)
        return;
    m_askedLink = text;
    Q_EMIT askedLinkChanged();
}

QString DeepLinkQueue::confirmationFor(const QString &text) const
{
    const QString kind = DeepLinkSource::kind(text);
    if (kind == QLatin1String("subscription")) {
        // A link whose URL has no host still asks, with a placeholder in the host's place.
        QString host = DeepLinkSource::subscriptionHost(text);
        if (host.isEmpty())
            host = tr("без адреса");
        return tr("Ссылка заменит текущую подписку на этом устройстве подпиской с сервера %1. Продолжить?").arg(host);
    }
    if (kind == QLatin1String("restore"))
        return tr("Код из ссылки заменит текущий аккаунт на этом устройстве. Продолжить?");
    // Connecting counts as up. In the disconnected, disconnecting and error states a toggle falls
    // through to the empty text and runs without a question.
    if (kind == QLatin1String("toggle") && (m_status == VpnStatus::connected || m_status == VpnStatus::connecting))
        return tr("Ссылка отключит VPN. Продолжить?");
    return {};
}

QString DeepLinkQueue::outcomeMessage(DeepLinkOutcome outcome)
{
    switch (outcome) {
    case DeepLinkOutcome::subscriptionOk:
        return tr("Подписка из ссылки активирована");
    case DeepLinkOutcome::subscriptionFailed:
        return tr("Не удалось активировать ссылку");
    case DeepLinkOutcome::restoreOk:
        return tr("Аккаунт восстановлен");
    case DeepLinkOutcome::restoreFailed:
        return tr("Не удалось восстановить аккаунт");
    case DeepLinkOutcome::paymentRefreshed:
        return tr("Статус подписки обновлён");
    // Named instead of covered by a default, so a compiler that warns about unhandled enumerators
    // points here when one is added.
    case DeepLinkOutcome::none:
    case DeepLinkOutcome::toggled:
        break;
    }
    return {};
}

} // namespace qrion
