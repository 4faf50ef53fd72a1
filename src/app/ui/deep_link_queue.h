#pragma once

#include "subscription/deep_link.h"
#include "tunnel/vpn_status.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace qrion {

// Deep links on their way to the controller. Any web page can open a link,
// so one that would replace the subscription or the account, or switch the
// tunnel off, first asks the user (`questionAsked`); the others go straight
// on (`runRequested`). Links that arrive while a question is open wait
// their turn, oldest first.
class DeepLinkQueue : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The tunnel's state: a toggle link asks only while it is up.
    Q_PROPERTY(qrion::VpnStatus status READ status WRITE setStatus NOTIFY statusChanged)
    // The link whose question is open; "" when none is. It stays set until
    // the question has closed.
    Q_PROPERTY(QString askedLink READ askedLink NOTIFY askedLinkChanged)

public:
    using QObject::QObject;

    VpnStatus status() const { return m_status; }
    void setStatus(VpnStatus status);
    const QString &askedLink() const { return m_askedLink; }

    // A link that has arrived.
    Q_INVOKABLE void offer(const QString &text);
    // The user's answer to the open question. A yes counts only while the
    // link still asks that question: the state it was asked in may be gone.
    Q_INVOKABLE void answer(bool accepted);
    // The question has closed, however it closed: the next link's turn.
    Q_INVOKABLE void questionClosed();

    // The question for a link, "" for a link that needs none (payment
    // return, a toggle that connects, anything unusable). The link parser
    // decides what a link is, so the question and the action never differ.
    Q_INVOKABLE QString confirmationFor(const QString &text) const;
    // The notice for what handling a link came to; "" for none.
    Q_INVOKABLE static QString outcomeMessage(qrion::DeepLinkOutcome outcome);

Q_SIGNALS:
    void statusChanged();
    void askedLinkChanged();
    // Show `question` for `askedLink` and report the answer.
    void questionAsked(const QString &question);
    // Hand the link to the controller.
    void runRequested(const QString &text);

private:
    // Takes waiting links until one asks or none is left.
    void takeNext();
    void setAskedLink(const QString &text);

    VpnStatus m_status = VpnStatus::disconnected;
    QString m_askedLink;
    QString m_askedQuestion;
    QStringList m_waiting;
};

} // namespace qrion
