#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace qrion {

// Deep links as they reach the program: from the host bridge, from this
// start's arguments and from later starts through the single-instance
// channel. Links delivered before the root reads them wait here; later ones
// arrive as `received`. One instance per process, owned by C++.
class DeepLinkSource : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    static DeepLinkSource &shared();
    static DeepLinkSource *create(QQmlEngine *, QJSEngine *);

    // Hands a link in: kept until `start`, signalled after it.
    void deliver(const QString &text);

    // Hands the handler to the bridge and answers the links that came
    // before, oldest first.
    Q_INVOKABLE QStringList start();
    // What the link parser makes of a link: "subscription", "restore",
    // "payment", "toggle", or "" for anything that is not a usable link.
    Q_INVOKABLE static QString kind(const QString &text);
    // The host of a subscription link's URL, "" for any other link.
    Q_INVOKABLE static QString subscriptionHost(const QString &text);

Q_SIGNALS:
    void received(const QString &text);

private:
    // Not constructible from outside, so QML takes the shared one through create().
    DeepLinkSource() = default;

    bool m_started = false;
    QStringList m_waiting;
};

} // namespace qrion
