// Stand-in for the Windows `netsh` tool: the interface listing (with the
// bridge's adapter while a bridge runs), adapter settings, and firewall rules
// and policy kept in the state folder.
#include "standin_context.h"

#include <QJsonArray>

namespace {

const QString kWintunIndex = QStringLiteral("45");

QString valueOf(const QStringList &args, const QString &key)
{
    for (const QString &arg : args) {
        if (arg.startsWith(key + QLatin1Char('='), Qt::CaseInsensitive))
            return arg.mid(key.size() + 1);
    }
    return {};
}

bool adapterUp(const StandinContext &context)
{
    for (const QJsonObject &bridge : context.liveProcesses(QStringLiteral("tun2socks"))) {
        if (bridge.value(QStringLiteral("adapter")).toBool())
            return true;
    }
    return false;
}

int showInterfaces(const StandinContext &context)
{
    QString text = QStringLiteral(
        "\r\n"
        "Idx     Met         MTU          State                Name\r\n"
        "---  ----------  ----------  ------------  ---------------------------\r\n"
        "  1          75  4294967295  connected     Loopback Pseudo-Interface 1\r\n"
        " 12          25        1500  connected     Ethernet\r\n");
    if (adapterUp(context))
        text += QStringLiteral(" %1           5        1400  connected     wintun\r\n").arg(kWintunIndex);
    text += QStringLiteral("\r\n");
    StandinContext::out(text);
    return 0;
}

int setInterface(StandinContext &context, const QStringList &args)
{
    // interface ipv4 set (address|dnsservers) name=NAME ...
    const QString name = valueOf(args, QStringLiteral("name"));
    const bool known = name == QLatin1String("Ethernet") || (name.compare(QLatin1String("wintun"), Qt::CaseInsensitive) == 0 && adapterUp(context));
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

int firewallPolicy(StandinContext &context, const QStringList &args)
{
    // advfirewall set allprofiles firewallpolicy POLICY
    context.updateState([&](QJsonObject &state) {
        QJsonObject firewall = state.value(QStringLiteral("firewall")).toObject();
        firewall.insert(QStringLiteral("policy"), args.at(4));
        state.insert(QStringLiteral("firewall"), firewall);
    });
    StandinContext::out(QStringLiteral("Ok.\r\n\r\n"));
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
    if ((is(args, {"advfirewall", "firewall", "add", "rule"}) || is(args, {"advfirewall", "firewall", "delete", "rule"}))
        && !valueOf(args, QStringLiteral("name")).isEmpty())
        return firewallRule(context, args);
    if (is(args, {"advfirewall", "set", "allprofiles", "firewallpolicy"}) && args.size() == 5)
        return firewallPolicy(context, args);
    StandinContext::out(QStringLiteral("The following command was not found: %1.\r\n").arg(args.join(QLatin1Char(' '))));
    return 1;
}
