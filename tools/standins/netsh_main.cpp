// Stand-in for the Windows `netsh` tool: the machine's interface listing
// (with the bridge's adapter while a bridge runs), adapter settings and
// metrics, and firewall rules and the policy of each profile kept in the
// state folder.
#include "standin_context.h"
#include "windows_machine.h"

#include <QJsonArray>

namespace {

QString valueOf(const QStringList &args, const QString &key)
{
    for (const QString &arg : args) {
        if (arg.startsWith(key + QLatin1Char('='), Qt::CaseInsensitive))
            return arg.mid(key.size() + 1);
    }
    return {};
}

WindowsMachine machineOf(const StandinContext &context)
{
    return WindowsMachine::load(context.stateDir());
}

int showInterfaces(const StandinContext &context)
{
    QString text = QStringLiteral(
        "\r\n"
        "Idx     Met         MTU          State                Name\r\n"
        "---  ----------  ----------  ------------  ---------------------------\r\n");
    const WindowsMachine machine = machineOf(context);
    for (const WindowsMachine::Adapter &adapter : machine.adapters()) {
        text += QStringLiteral("%1%2  %3  connected     %4\r\n")
                    .arg(adapter.index, 3)
                    .arg(adapter.metric, 12)
                    .arg(QString::number(static_cast<quint32>(adapter.mtu)), 10)
                    .arg(adapter.name);
    }
    text += QStringLiteral("\r\n");
    StandinContext::out(text);
    return 0;
}

int setMetric(StandinContext &context, const QStringList &args)
{
    // interface ipv4 set interface INDEX|NAME metric=N
    const QString which = args.value(4).section(QLatin1Char('='), -1);
    const WindowsMachine machine = machineOf(context);
    const WindowsMachine::Adapter *adapter = machine.adapterNamed(which);
    if (adapter == nullptr && which.toInt() > 0)
        adapter = machine.adapter(which.toInt());
    const QString metric = valueOf(args, QStringLiteral("metric"));
    if (adapter == nullptr || metric.toInt() <= 0) {
        StandinContext::out(QStringLiteral("Element not found.\r\n\r\n"));
        return 1;
    }
    const QString name = adapter->name;
    context.updateState([&](QJsonObject &state) {
        QJsonObject interfaces = state.value(QStringLiteral("interfaces")).toObject();
        QJsonObject entry = interfaces.value(name).toObject();
        entry.insert(QStringLiteral("metric"), metric.toInt());
        interfaces.insert(name, entry);
        state.insert(QStringLiteral("interfaces"), interfaces);
    });
    StandinContext::out(QStringLiteral("Ok.\r\n\r\n"));
    return 0;
}

int setInterface(StandinContext &context, const QStringList &args)
{
    // interface ipv4 set (address|dnsservers) name=NAME ...
    const QString name = valueOf(args, QStringLiteral("name"));
    const bool known = machineOf(context).adapterNamed(name) != nullptr;
    if (!known) {
        StandinContext::out(QStringLiteral("The filename, directory name, or volume label syntax is incorrect.\r\n\r\n"));
        return 1;
    }
    const QString what = args.at(3).toLower();
    context.updateState([&](QJsonObject &state) {
        QJsonObject interfaces = state.value(QStringLiteral("interfaces")).toObject();
        QJsonObject entry = interfaces.value(name).toObject();
        if (what == QLatin1String("address")) {
            entry.insert(QStringLiteral("address"), valueOf(args, QStringLiteral("address")));
            entry.insert(QStringLiteral("mask"), valueOf(args, QStringLiteral("mask")));
        } else {
            entry.insert(QStringLiteral("dns"), valueOf(args, QStringLiteral("address")));
        }
        interfaces.insert(name, entry);
        state.insert(QStringLiteral("interfaces"), interfaces);
    });
    StandinContext::out(QStringLiteral("\r\n"));
    return 0;
}

int firewallRule(StandinContext &context, const QStringList &args)
{
    // advfirewall firewall (add|delete) rule name=NAME ...
    const QString name = valueOf(args, QStringLiteral("name"));
    const bool adding = args.at(2).toLower() == QLatin1String("add");
    int deleted = 0;
    context.updateState([&](QJsonObject &state) {
        QJsonObject firewall = state.value(QStringLiteral("firewall")).toObject();
        QJsonArray rules = firewall.value(QStringLiteral("rules")).toArray();
        if (adding) {
            rules.append(QJsonObject{{"name", name}, {"args", QJsonArray::fromStringList(args.mid(4))}});
        } else {
            QJsonArray kept;
            for (const QJsonValue &rule : std::as_const(rules)) {
                if (rule.toObject().value(QStringLiteral("name")).toString() == name)
                    ++deleted;
                else
                    kept.append(rule);
            }
            rules = kept;
        }
        firewall.insert(QStringLiteral("rules"), rules);
        state.insert(QStringLiteral("firewall"), firewall);
    });
    if (adding) {
        StandinContext::out(QStringLiteral("Ok.\r\n\r\n"));
        return 0;
    }
    if (deleted == 0) {
        StandinContext::out(QStringLiteral("\r\nNo rules match the specified criteria.\r\n\r\n"));
        return 1;
    }
    StandinContext::out(QStringLiteral("\r\nDeleted %1 rule(s).\r\nOk.\r\n\r\n").arg(deleted));
    return 0;
}

// The profiles a "set"/"show" names: allprofiles, or one of domainprofile,
// privateprofile, publicprofile.
QStringList profilesNamed(const QString &word)
{
    const QString lower = word.toLower();
    if (lower == QLatin1String("allprofiles"))
        return WindowsMachine::profileNames();
    for (const QString &profile : WindowsMachine::profileNames()) {
        if (lower == profile + QStringLiteral("profile"))
            return {profile};
    }
    return {};
}

bool isPolicy(const QString &text)
{
    static const QStringList inbound{"blockinbound", "blockinboundalways", "allowinbound"};
    static const QStringList outbound{"allowoutbound", "blockoutbound"};
    const QStringList parts = text.toLower().split(QLatin1Char(','));
    return parts.size() == 2 && inbound.contains(parts.at(0)) && outbound.contains(parts.at(1));
}

int firewallPolicy(StandinContext &context, const QStringList &args)
{
    // advfirewall set (allprofiles|domainprofile|...) firewallpolicy POLICY
    const QStringList profiles = profilesNamed(args.at(2));
    if (profiles.isEmpty() || !isPolicy(args.at(4))) {
        StandinContext::out(QStringLiteral("The following command was not found: %1.\r\n").arg(args.join(QLatin1Char(' '))));
        return 1;
    }
    const QString policy = args.at(4).toLower();
    context.updateState([&](QJsonObject &state) {
        QJsonObject firewall = state.value(QStringLiteral("firewall")).toObject();
        QJsonObject policies = firewall.value(QStringLiteral("policies")).toObject();
        for (const QString &profile : profiles)
            policies.insert(profile, policy);
        firewall.insert(QStringLiteral("policies"), policies);
        state.insert(QStringLiteral("firewall"), firewall);
    });
    StandinContext::out(QStringLiteral("Ok.\r\n\r\n"));
    return 0;
}

// As netsh writes a policy: "BlockInbound,AllowOutbound".
QString displayed(const QString &policy)
{
    QString text = policy;
    for (const char *word : {"block", "allow", "inbound", "outbound", "always"}) {
        const QString lower = QString::fromLatin1(word);
        QString capital = lower;
        capital[0] = capital.at(0).toUpper();
        text.replace(lower, capital);
    }
    return text;
}

int showPolicy(const StandinContext &context, const QStringList &args)
{
    // advfirewall show (allprofiles|...) firewallpolicy
    const QStringList profiles = profilesNamed(args.at(2));
    const WindowsMachine machine = machineOf(context);
    static const QHash<QString, QString> titles{
        {"domain", "Domain"}, {"private", "Private"}, {"public", "Public"}};
    QString text;
    for (const QString &profile : profiles) {
        text += QStringLiteral("\r\n%1 Profile Settings: \r\n"
                               "----------------------------------------------------------------------\r\n"
                               "Firewall Policy                       %2\r\n")
                    .arg(titles.value(profile), displayed(machine.policies().value(profile)));
    }
    StandinContext::out(text + QStringLiteral("Ok.\r\n\r\n"));
    return 0;
}

bool is(const QStringList &args, const QStringList &words)
{
    if (args.size() < words.size())
        return false;
    for (qsizetype i = 0; i < words.size(); ++i) {
        if (args.at(i).compare(words.at(i), Qt::CaseInsensitive) != 0)
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    StandinContext context(QStringLiteral("netsh"), argc, argv);
    if (const auto failure = context.takeFailure())
        return StandinContext::fail(*failure);
    const QStringList &args = context.arguments();
    if (is(args, {"interface", "ipv4", "show", "interfaces"}))
        return showInterfaces(context);
    if (is(args, {"interface", "ipv4", "set", "address"}) || is(args, {"interface", "ipv4", "set", "dnsservers"}))
        return setInterface(context, args);
    if (is(args, {"interface", "ipv4", "set", "interface"}) && args.size() == 6)
        return setMetric(context, args);
    if ((is(args, {"advfirewall", "firewall", "add", "rule"}) || is(args, {"advfirewall", "firewall", "delete", "rule"}))
        && !valueOf(args, QStringLiteral("name")).isEmpty())
        return firewallRule(context, args);
    if (is(args, {"advfirewall", "set"}) && args.size() == 5 && args.at(3).toLower() == QLatin1String("firewallpolicy"))
        return firewallPolicy(context, args);
    if (is(args, {"advfirewall", "show"}) && args.size() == 4 && args.at(3).toLower() == QLatin1String("firewallpolicy")
        && !profilesNamed(args.at(2)).isEmpty())
        return showPolicy(context, args);
    StandinContext::out(QStringLiteral("The following command was not found: %1.\r\n").arg(args.join(QLatin1Char(' '))));
    return 1;
}
