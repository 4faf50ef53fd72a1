/*
 * Keeps three firewall policies in a small JSON file so that they outlast the process. What is
 * read back is checked in full and dropped as a whole if any part is off, while what is written is
 * taken as given. An empty list stands for "nothing recorded" both ways: writing it deletes the
 * file.
 */
#include "windows/network_journal.h"

#include "util/log_categories.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>

namespace qrion {
namespace {

// A value that is no array gives an empty list, and an item that is no string gives an empty one,
// which the policy check then refuses.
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

bool NetworkJournal::isFirewallPolicy(const QString &text)
{
    // Anchored at both ends: "blockinbound,allowoutbound" matches, "blockinbound" alone does not.
    static const QRegularExpression policy(
        QStringLiteral("^(blockinbound|blockinboundalways|allowinbound),(allowoutbound|blockoutbound)$"));
    return policy.match(text).hasMatch();
}

QStringList NetworkJournal::read() const
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
    const QStringList policies = stringsOf(object.value(QStringLiteral("firewall_policies")));
    if (policies.size() == 3 && std::all_of(policies.begin(), policies.end(), &NetworkJournal::isFirewallPolicy))
        return policies;
    return {};
}

void NetworkJournal::write(const QStringList &policies) const
{
    if (policies.isEmpty()) {
        QFile::remove(m_path);
        return;
    }
    const QJsonObject object{{"firewall_policies", QJsonArray::fromStringList(policies)}};
    // QSaveFile does not create missing folders.
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    // Writes to a temporary file that replaces the old one on commit, so a crash midway leaves the
    // earlier journal whole.
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(object).toJson(QJsonDocument::Compact)) < 0
        || !file.commit())
        qCWarning(lcRoutes) << "could not write" << m_path << file.errorString();
}

std::optional<QStringList> NetworkJournal::firewallPolicies() const
{
    const QStringList policies = read();
    if (policies.isEmpty())
        return std::nullopt;
    return policies;
}

void NetworkJournal::setFirewallPolicies(const QStringList &policies)
{
    write(policies);
}

void NetworkJournal::clearFirewallPolicies()
{
    write({});
}

} // namespace qrion
