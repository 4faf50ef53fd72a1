#include "windows/ip_config_standin.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLockFile>
#include <QSaveFile>

#include <chrono>
#include <thread>

#ifndef _WIN32
#include <signal.h>
#endif

namespace qrion {
namespace {

QJsonDocument readJson(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()) : QJsonDocument();
}

void writeJson(const QString &path, const QJsonDocument &doc)
{
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(doc.toJson(QJsonDocument::Indented));
        file.commit();
    }
}

// The stand-ins' machine when the state folder describes none: a PC wired
// to a home router (the stand-in tools' WindowsMachine::homeWired()).
QJsonObject homeWired()
{
    return QJsonObject{{"adapters",
                        QJsonArray{QJsonObject{{"index", 12},
                                               {"name", "Ethernet"},
                                               {"metric", 25},
                                               {"addresses", QJsonArray{"192.168.1.10/24"}},
                                               {"gateway", "192.168.1.1"}}}}};
}

bool isAlive(qint64 pid)
{
#ifdef _WIN32
    return pid > 0;
#else
    if (pid <= 0 || ::kill(static_cast<pid_t>(pid), 0) != 0)
        return false;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close < 0 || close + 2 >= text.size() || text.at(close + 2) != 'Z';
#endif
}

QString maskOf(int prefixLength)
{
    const quint32 bits = prefixLength <= 0 ? 0u : ~0u << (32 - prefixLength);
    return QString::fromStdString(
        IpConfig::formatIpv4({static_cast<std::uint8_t>(bits >> 24), static_cast<std::uint8_t>(bits >> 16),
                              static_cast<std::uint8_t>(bits >> 8), static_cast<std::uint8_t>(bits)}));
}

QString text(const std::string &value)
{
    return QString::fromStdString(value);
}

QJsonObject routeObject(const IpConfig::Route &route)
{
    return QJsonObject{{"destination", text(route.destination)},
                       {"mask", maskOf(route.prefixLength)},
                       {"gateway", text(route.nextHop)},
                       {"metric", QString::number(route.metric)},
                       {"if", QString::number(route.interfaceIndex)}};
}

bool sameKey(const QJsonObject &a, const QJsonObject &b)
{
    for (const char *key : {"destination", "mask", "gateway", "if"}) {
        if (a.value(QLatin1String(key)) != b.value(QLatin1String(key)))
            return false;
    }
    return true;
}

bool startsWith(const QStringList &line, const QJsonArray &prefix)
{
    if (prefix.size() > line.size())
        return false;
    for (qsizetype i = 0; i < prefix.size(); ++i) {
        if (prefix.at(i).toString() != line.at(i))
            return false;
    }
    return true;
}

// Windows refuses a destination with bits set beyond its prefix.
bool isPrefix(const std::array<std::uint8_t, 4> &bytes, int prefixLength)
{
    const quint32 value = quint32(bytes[0]) << 24 | quint32(bytes[1]) << 16 | quint32(bytes[2]) << 8 | bytes[3];
    const quint32 host = prefixLength >= 32 ? 0u : ~0u >> prefixLength;
    return (value & host) == 0;
}

} // namespace

IpConfigStandin::IpConfigStandin(QString stateDir, QString logPath)
    : m_stateDir(std::move(stateDir)),
      m_logPath(std::move(logPath))
{
    QDir().mkpath(m_stateDir);
}

std::unique_ptr<IpConfigStandin> IpConfigStandin::fromEnvironment()
{
    QString stateDir = qEnvironmentVariable("QRION_STANDIN_STATE");
    if (stateDir.isEmpty())
        stateDir = QDir::temp().filePath(QStringLiteral("qrion-standins"));
    return std::make_unique<IpConfigStandin>(stateDir, qEnvironmentVariable("QRION_STANDIN_LOG"));
}

QList<IpConfigStandin::Adapter> IpConfigStandin::adapters() const
{
    const QDir dir(m_stateDir);
    QJsonObject machine = readJson(dir.filePath(QStringLiteral("machine.json"))).object();
    if (machine.isEmpty())
        machine = homeWired();
    QList<Adapter> all{Adapter{
        kLoopbackIndex, QStringLiteral("Loopback Pseudo-Interface 1"), false, 75, QStringLiteral("127.0.0.1"), {}, 0}};
    for (const QJsonValue &value : machine.value(QStringLiteral("adapters")).toArray()) {
        const QJsonObject object = value.toObject();
        Adapter adapter;
        adapter.index = static_cast<std::uint32_t>(object.value(QStringLiteral("index")).toInt());
        adapter.name = object.value(QStringLiteral("name")).toString();
        adapter.physical = object.value(QStringLiteral("physical")).toBool(true);
        adapter.metric = object.value(QStringLiteral("metric")).toInt(25);
        for (const QJsonValue &address : object.value(QStringLiteral("addresses")).toArray()) {
            const QString host = address.toString().section(QLatin1Char('/'), 0, 0);
            if (adapter.address.isEmpty() && parseIpv4(host.toStdString())
                && !host.startsWith(QLatin1String("169.254.")))
                adapter.address = host;
        }
        adapter.gateway = object.value(QStringLiteral("gateway")).toString();
        adapter.gatewayMetric = object.value(QStringLiteral("gateway_metric")).toInt();
        all << adapter;
    }
    // A "gateway" file moves the main default route, or removes them all
    // when empty (as the stand-in tools read it).
    QFile gateway(dir.filePath(QStringLiteral("gateway")));
    if (gateway.open(QIODevice::ReadOnly)) {
        const QString moved = QString::fromUtf8(gateway.readAll()).trimmed();
        bool done = false;
        for (Adapter &adapter : all) {
            if (adapter.index == kLoopbackIndex)
                continue;
            if (moved.isEmpty()) {
                adapter.gateway.clear();
            } else if (!done && (!adapter.gateway.isEmpty() || adapter.physical)) {
                adapter.gateway = moved;
                done = true;
            }
        }
    }
    const QDir procs(dir.filePath(QStringLiteral("procs")));
    for (const QString &name : procs.entryList({QStringLiteral("tun2socks.*")}, QDir::Files)) {
        const QJsonObject bridge = readJson(procs.filePath(name)).object();
        if (bridge.value(QStringLiteral("adapter")).toBool()
            && isAlive(bridge.value(QStringLiteral("pid")).toInteger())) {
            const QJsonObject settings = readJson(dir.filePath(QStringLiteral("state.json")))
                                             .object()
                                             .value(QStringLiteral("interfaces"))
                                             .toObject()
                                             .value(QStringLiteral("wintun"))
                                             .toObject();
            all << Adapter{kWintunIndex,
                           QStringLiteral("wintun"),
                           false,
                           settings.value(QStringLiteral("metric")).toInt(5),
                           settings.value(QStringLiteral("address")).toString(),
                           {},
                           0};
            break;
        }
    }
    return all;
}

const IpConfigStandin::Adapter *IpConfigStandin::adapter(const QList<Adapter> &all, std::uint32_t index) const
{
    for (const Adapter &candidate : all) {
        if (candidate.index == index)
            return &candidate;
    }
    return nullptr;
}

std::optional<std::uint32_t> IpConfigStandin::call(const QStringList &line) const
{
    if (!m_logPath.isEmpty()) {
        QJsonArray entry{QStringLiteral("iphlpapi")};
        for (const QString &word : line)
            entry.append(word);
        QFile log(m_logPath);
        if (log.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
            log.write(QJsonDocument(entry).toJson(QJsonDocument::Compact) + '\n');
    }
    QJsonObject rule;
    {
        QLockFile lock(QDir(m_stateDir).filePath(QStringLiteral(".lock")));
        lock.setStaleLockTime(5000);
        lock.lock();
        const QString path = QDir(m_stateDir).filePath(QStringLiteral("failures.json"));
        QJsonArray rules = readJson(path).array();
        for (qsizetype i = 0; i < rules.size() && rule.isEmpty(); ++i) {
            const QJsonObject candidate = rules.at(i).toObject();
            if (candidate.value(QStringLiteral("program")).toString() != QLatin1String("iphlpapi")
                || !startsWith(line, candidate.value(QStringLiteral("args")).toArray()))
                continue;
            rule = candidate;
            if (!rule.contains(QStringLiteral("times")))
                continue;
            const int left = rule.value(QStringLiteral("times")).toInt() - 1;
            if (left <= 0) {
                rules.removeAt(i);
            } else {
                QJsonObject counted = rule;
                counted.insert(QStringLiteral("times"), left);
                rules.replace(i, counted);
            }
            writeJson(path, QJsonDocument(rules));
        }
    }
    if (rule.isEmpty())
        return std::nullopt;
    if (rule.value(QStringLiteral("mode")).toString() == QLatin1String("delay")) {
        // IP Helper calls block their caller; so does this one.
        std::this_thread::sleep_for(std::chrono::milliseconds(rule.value(QStringLiteral("delay_ms")).toInt()));
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(rule.value(QStringLiteral("exit")).toInt(1));
}

void IpConfigStandin::update(const QList<Adapter> &present, const std::function<void(QJsonObject &)> &change) const
{
    QLockFile lock(QDir(m_stateDir).filePath(QStringLiteral(".lock")));
    lock.setStaleLockTime(5000);
    lock.lock();
    const QString path = QDir(m_stateDir).filePath(QStringLiteral("state.json"));
    QJsonObject state = readJson(path).object();
    QJsonArray kept;
    for (const QJsonValue &value : state.value(QStringLiteral("routes")).toArray()) {
        const QString index = value.toObject().value(QStringLiteral("if")).toString();
        if (index.isEmpty() || adapter(present, index.toUInt()) != nullptr)
            kept.append(value);
    }
    state.insert(QStringLiteral("routes"), kept);
    if (adapter(present, kWintunIndex) == nullptr) {
        QJsonObject interfaces = state.value(QStringLiteral("interfaces")).toObject();
        interfaces.remove(QStringLiteral("wintun"));
        state.insert(QStringLiteral("interfaces"), interfaces);
    }
    change(state);
    writeJson(path, QJsonDocument(state));
}

std::optional<IpConfig::DefaultRoute> IpConfigStandin::defaultRoute()
{
    if (call({QStringLiteral("GetIpForwardTable2")}))
        return std::nullopt;
    const QList<Adapter> all = adapters();
    const Adapter *best = nullptr;
    for (const Adapter &candidate : all) {
        if (candidate.gateway.isEmpty())
            continue;
        if (best == nullptr || candidate.gatewayMetric + candidate.metric < best->gatewayMetric + best->metric)
            best = &candidate;
    }
    if (best == nullptr)
        return std::nullopt;
    return DefaultRoute{best->gateway.toStdString(), best->index, best->address.toStdString()};
}

std::optional<std::uint32_t> IpConfigStandin::interfaceIndex(const std::string &alias)
{
    if (call({QStringLiteral("ConvertInterfaceAliasToLuid"), text(alias)}))
        return std::nullopt;
    for (const Adapter &candidate : adapters()) {
        if (candidate.name.compare(text(alias), Qt::CaseInsensitive) == 0)
            return candidate.index;
    }
    return std::nullopt;
}

std::uint32_t IpConfigStandin::setWintun(std::uint32_t interfaceIndex, const std::function<void(QJsonObject &)> &change)
{
    const QList<Adapter> all = adapters();
    const Adapter *target = adapter(all, interfaceIndex);
    if (target == nullptr)
        return kNotFound;
    // The stand-in machine keeps settings for the bridge's adapter alone;
    // the engine changes no other.
    if (interfaceIndex != kWintunIndex)
        return kAccessDenied;
    update(all, [&](QJsonObject &state) {
        QJsonObject interfaces = state.value(QStringLiteral("interfaces")).toObject();
        QJsonObject entry = interfaces.value(QStringLiteral("wintun")).toObject();
        change(entry);
        interfaces.insert(QStringLiteral("wintun"), entry);
        state.insert(QStringLiteral("interfaces"), interfaces);
    });
    return 0;
}

std::uint32_t IpConfigStandin::setInterfaceMetric(std::uint32_t interfaceIndex, std::uint32_t metric)
{
    if (const auto failure = call({QStringLiteral("SetIpInterfaceEntry"), QString::number(interfaceIndex),
                                   QStringLiteral("metric=%1").arg(metric)}))
        return *failure;
    return setWintun(interfaceIndex, [&](QJsonObject &entry) { entry.insert(QStringLiteral("metric"), int(metric)); });
}

std::uint32_t IpConfigStandin::addAddress(std::uint32_t interfaceIndex, const std::string &address, int prefixLength)
{
    if (const auto failure = call({QStringLiteral("CreateUnicastIpAddressEntry"), QString::number(interfaceIndex),
                                   QStringLiteral("%1/%2").arg(text(address)).arg(prefixLength)}))
        return *failure;
    if (!parseIpv4(address) || prefixLength < 1 || prefixLength > 32)
        return kInvalidParameter;
    bool exists = false;
    const std::uint32_t result = setWintun(interfaceIndex, [&](QJsonObject &entry) {
        exists = entry.value(QStringLiteral("address")).toString() == text(address);
        entry.insert(QStringLiteral("address"), text(address));
        entry.insert(QStringLiteral("mask"), maskOf(prefixLength));
    });
    return result == 0 && exists ? kAlreadyExists : result;
}

std::uint32_t IpConfigStandin::setDnsServers(std::uint32_t interfaceIndex, const std::vector<std::string> &servers)
{
    QStringList list;
    for (const std::string &server : servers)
        list << text(server);
    if (const auto failure = call(
            {QStringLiteral("SetInterfaceDnsSettings"), QString::number(interfaceIndex), list.join(QLatin1Char(','))}))
        return *failure;
    for (const std::string &server : servers) {
        if (!parseIpv4(server))
            return kInvalidParameter;
    }
    return setWintun(interfaceIndex,
                     [&](QJsonObject &entry) { entry.insert(QStringLiteral("dns"), list.join(QLatin1Char(','))); });
}

std::uint32_t IpConfigStandin::addRoute(const Route &route)
{
    if (const auto failure =
            call({QStringLiteral("CreateIpForwardEntry2"),
                  QStringLiteral("%1/%2").arg(text(route.destination)).arg(route.prefixLength), text(route.nextHop),
                  QString::number(route.interfaceIndex), QString::number(route.metric)}))
        return *failure;
    const auto destination = parseIpv4(route.destination);
    if (!destination || !parseIpv4(route.nextHop) || route.prefixLength < 0 || route.prefixLength > 32
        || !isPrefix(*destination, route.prefixLength))
        return kInvalidParameter;
    const QList<Adapter> all = adapters();
    if (adapter(all, route.interfaceIndex) == nullptr)
        return kNotFound;
    const QJsonObject added = routeObject(route);
    bool exists = false;
    update(all, [&](QJsonObject &state) {
        QJsonArray routes = state.value(QStringLiteral("routes")).toArray();
        for (const QJsonValue &value : std::as_const(routes))
            exists = exists || sameKey(value.toObject(), added);
        if (!exists)
            routes.append(added);
        state.insert(QStringLiteral("routes"), routes);
    });
    return exists ? kAlreadyExists : 0;
}

std::uint32_t IpConfigStandin::deleteRoute(const Route &route)
{
    if (const auto failure = call({QStringLiteral("DeleteIpForwardEntry2"),
                                   QStringLiteral("%1/%2").arg(text(route.destination)).arg(route.prefixLength),
                                   text(route.nextHop), QString::number(route.interfaceIndex)}))
        return *failure;
    const QJsonObject key = routeObject(route);
    bool found = false;
    update(adapters(), [&](QJsonObject &state) {
        QJsonArray kept;
        for (const QJsonValue &value : state.value(QStringLiteral("routes")).toArray()) {
            const bool matches = sameKey(value.toObject(), key);
            found = found || matches;
            if (!matches)
                kept.append(value);
        }
        state.insert(QStringLiteral("routes"), kept);
    });
    return found ? 0 : kNotFound;
}

} // namespace qrion
