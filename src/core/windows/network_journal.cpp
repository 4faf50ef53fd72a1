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

bool NetworkJournal::isFirewallPolicy(const QString &text)
{
    static const QRegularExpression policy(
        QStringLiteral("^(blockinbound|blockinboundalways|allowinbound),(allowoutbound|blockoutbound)$"));
    return policy.match(text).hasMatch();
}

NetworkJournal::Entries NetworkJournal::read() const
{
    Entries entries;
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return entries;
    const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
    for (const QJsonValue &route : object.value(QStringLiteral("routes")).toArray()) {
        const QStringList args = stringsOf(route);
        if (isRouteAdd(args))
            entries.routes << args;
        else
            qCWarning(lcRoutes) << "ignoring a journal entry that is no route of ours";
    }
    const QStringList policies = stringsOf(object.value(QStringLiteral("firewall_policies")));
    if (policies.size() == 3 && std::all_of(policies.begin(), policies.end(), &NetworkJournal::isFirewallPolicy))
        entries.policies = policies;
    return entries;
}

void NetworkJournal::write(const Entries &entries) const
{
    if (entries.routes.isEmpty() && entries.policies.isEmpty()) {
        QFile::remove(m_path);
        return;
    }
    QJsonArray routes;
    for (const QStringList &route : entries.routes)
        routes << QJsonArray::fromStringList(route);
    QJsonObject object{{"routes", routes}};
    if (!entries.policies.isEmpty())
        object.insert(QStringLiteral("firewall_policies"), QJsonArray::fromStringList(entries.policies));
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(object).toJson(QJsonDocument::Compact)) < 0
        || !file.commit())
        qCWarning(lcRoutes) << "could not write" << m_path << file.errorString();
}

QList<QStringList> NetworkJournal::routes() const
{
    return read().routes;
}

void NetworkJournal::addRoutes(const QList<QStringList> &routes)
{
    Entries entries = read();
    for (const QStringList &route : routes) {
        if (isRouteAdd(route) && !entries.routes.contains(route))
            entries.routes << route;
    }
    write(entries);
}

void NetworkJournal::replaceRoute(const QStringList &from, const QStringList &to)
{
    Entries entries = read();
    entries.routes.removeAll(from);
    if (isRouteAdd(to) && !entries.routes.contains(to))
        entries.routes << to;
    write(entries);
}

void NetworkJournal::clearRoutes()
{
    Entries entries = read();
    entries.routes.clear();
    write(entries);
}

std::optional<QStringList> NetworkJournal::firewallPolicies() const
{
    const QStringList policies = read().policies;
    if (policies.isEmpty())
        return std::nullopt;
    return policies;
}

void NetworkJournal::setFirewallPolicies(const QStringList &policies)
{
    Entries entries = read();
    entries.policies = policies;
    write(entries);
}

void NetworkJournal::clearFirewallPolicies()
{
    Entries entries = read();
    entries.policies.clear();
    write(entries);
}

} // namespace qrion
