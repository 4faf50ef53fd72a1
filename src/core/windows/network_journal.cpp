#include "windows/network_journal.h"

#include "util/log_categories.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>

namespace qrion {
namespace {

bool isIpv4(const QString &text)
{
    QHostAddress address;
    return address.setAddress(text) && address.protocol() == QAbstractSocket::IPv4Protocol
        && address.toString() == text;
}

QStringList stringsOf(const QJsonValue &value)
{
    QStringList out;
    for (const QJsonValue &item : value.toArray())
        out << item.toString();
    return out;
}

} // namespace

NetworkJournal::NetworkJournal(QString path) : m_path(std::move(path)) {}

QString NetworkJournal::defaultPath()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        .filePath(QStringLiteral("Quellarion/network-journal.json"));
}

bool NetworkJournal::isRouteAdd(const QStringList &args)
{
    if (args.size() < 5 || args.size() % 2 == 0 || args.at(0) != QLatin1String("add")
        || args.at(2) != QLatin1String("mask") || !isIpv4(args.at(1)) || !isIpv4(args.at(3)) || !isIpv4(args.at(4)))
        return false;
    static const QRegularExpression number(QStringLiteral("^[0-9]{1,9}$"));
    for (qsizetype i = 5; i + 1 < args.size(); i += 2) {
        if ((args.at(i) != QLatin1String("metric") && args.at(i) != QLatin1String("if"))
            || !number.match(args.at(i + 1)).hasMatch())
            return false;
    }
    return true;
}

QList<QStringList> NetworkJournal::read() const
{
    QList<QStringList> routes;
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return routes;
    // Firewall policies an older version kept here are no longer read.
    const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
    for (const QJsonValue &route : object.value(QStringLiteral("routes")).toArray()) {
        const QStringList args = stringsOf(route);
        if (isRouteAdd(args))
            routes << args;
        else
            qCWarning(lcRoutes) << "ignoring a journal entry that is no route of ours";
    }
    return routes;
}

void NetworkJournal::write(const QList<QStringList> &entries) const
{
    if (entries.isEmpty()) {
        QFile::remove(m_path);
        return;
    }
    QJsonArray routes;
    for (const QStringList &route : entries)
        routes << QJsonArray::fromStringList(route);
    const QJsonObject object{{"routes", routes}};
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(object).toJson(QJsonDocument::Compact)) < 0
        || !file.commit())
        qCWarning(lcRoutes) << "could not write" << m_path << file.errorString();
}

QList<QStringList> NetworkJournal::routes() const
{
    return read();
}

void NetworkJournal::addRoutes(const QList<QStringList> &routes)
{
    QList<QStringList> entries = read();
    for (const QStringList &route : routes) {
        if (isRouteAdd(route) && !entries.contains(route))
            entries << route;
    }
    write(entries);
}

void NetworkJournal::replaceRoute(const QStringList &from, const QStringList &to)
{
    QList<QStringList> entries = read();
    entries.removeAll(from);
    if (isRouteAdd(to) && !entries.contains(to))
        entries << to;
    write(entries);
}

void NetworkJournal::clearRoutes()
{
    write({});
}

} // namespace qrion
