#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace qrion {

// What the tunnel engine changed on the machine and must undo even when
// the application dies before it can (a crash, a forced shutdown): the
// routes it added. Written before each change, to a file in the user's
// local settings folder, so the next start can put things back. The
// network guards need no record: they are filters of our own provider.
//
// Another program of the same user can write that folder: entries that are
// not a route the engine adds are ignored.
class NetworkJournal {
public:
    explicit NetworkJournal(QString path = defaultPath());

    // "Quellarion/network-journal.json" in the user's local (not roaming)
    // data folder: routes belong to this machine.
    static QString defaultPath();

    // The "route add" argument lists of routes that may be in place.
    QList<QStringList> routes() const;
    void addRoutes(const QList<QStringList> &routes);
    void replaceRoute(const QStringList &from, const QStringList &to);
    void clearRoutes();

    // A route the engine adds: "add", an IPv4 destination, "mask", a mask,
    // an IPv4 gateway, then "metric" and "if" pairs.
    static bool isRouteAdd(const QStringList &args);

private:
    QList<QStringList> read() const;
    void write(const QList<QStringList> &routes) const;

    QString m_path;
};

} // namespace qrion
