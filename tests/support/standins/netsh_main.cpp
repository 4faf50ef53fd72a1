// Stand-in for the Windows `netsh` tool: the machine's interface listing
// (with the bridge's adapter while a bridge runs), adapter settings and
// metrics kept in the state folder. The client changes no firewall rule or
// policy; the machine's own come from its description.
#include "standin_context.h"
#include "windows_machine.h"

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
    QString text = QStringLiteral("\r\n"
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
        StandinContext::out(
            QStringLiteral("The filename, directory name, or volume label syntax is incorrect.\r\n\r\n"));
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
    StandinContext::out(
        QStringLiteral("The following command was not found: %1.\r\n").arg(args.join(QLatin1Char(' '))));
    return 1;
}
