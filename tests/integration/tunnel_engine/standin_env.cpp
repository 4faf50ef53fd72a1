#include "standin_env.h"

#include "standin_context.h"
#include "windows_machine.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QUrl>

#include <signal.h>

namespace {

QJsonDocument readJson(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()) : QJsonDocument();
}

void writeJson(const QString &path, const QJsonDocument &doc)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(doc.toJson());
}

quint16 inboundPort(const QByteArray &config, const QString &tag)
{
    const QJsonArray inbounds = QJsonDocument::fromJson(config).object().value(QStringLiteral("inbounds")).toArray();
    for (const QJsonValue &inbound : inbounds) {
        if (inbound.toObject().value(QStringLiteral("tag")).toString() == tag)
            return static_cast<quint16>(inbound.toObject().value(QStringLiteral("port")).toInt());
    }
    return 0;
}

} // namespace

StandinEnv::StandinEnv()
{
    // Set QRION_KEEP_STANDIN_STATE to look at the log and state afterwards.
    if (qEnvironmentVariableIsSet("QRION_KEEP_STANDIN_STATE")) {
        m_root.setAutoRemove(false);
        qInfo("stand-in state kept in %s", qPrintable(m_root.path()));
    }
    m_savedPath = qgetenv("PATH");
    m_savedTmp = qgetenv("TMPDIR");
    m_savedData = qgetenv("XDG_DATA_HOME");
    QDir(m_root.path()).mkpath(QStringLiteral("state"));
    qputenv("QRION_STANDIN_STATE", QDir(m_root.path()).filePath(QStringLiteral("state")).toUtf8());
    qputenv("QRION_STANDIN_LOG", QDir(m_root.path()).filePath(QStringLiteral("calls.log")).toUtf8());
    qputenv("PATH", standinsDir().toUtf8() + ':' + m_savedPath);
    qputenv("TMPDIR", m_temp.path().toUtf8());
    // Whatever the engine keeps per user lands here, not in the real home.
    qputenv("XDG_DATA_HOME", QDir(m_root.path()).filePath(QStringLiteral("data")).toUtf8());
}

StandinEnv::~StandinEnv()
{
    qputenv("PATH", m_savedPath);
    for (const auto &[name, saved] : {std::pair{"TMPDIR", m_savedTmp}, std::pair{"XDG_DATA_HOME", m_savedData}}) {
        if (saved.isEmpty())
            qunsetenv(name);
        else
            qputenv(name, saved);
    }
    // Nothing a test started may outlive it.
    for (const QString &program : {QStringLiteral("xray"), QStringLiteral("tun2socks")}) {
        for (const QJsonObject &process : liveProcesses(program))
            ::kill(static_cast<pid_t>(process.value(QStringLiteral("pid")).toInteger()), SIGKILL);
    }
}

QList<QStringList> StandinEnv::log() const
{
    QFile file(QDir(m_root.path()).filePath(QStringLiteral("calls.log")));
    QList<QStringList> calls;
    if (!file.open(QIODevice::ReadOnly))
        return calls;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.isEmpty())
            continue;
        QStringList call;
        for (const QJsonValue &value : QJsonDocument::fromJson(line).array())
            call << value.toString();
        // The bridge's per-run account, in the form it must have, stands as
        // fixed words so that whole calls compare.
        static const QRegularExpression account(QStringLiteral("^socks5://[0-9a-f]{16}:[0-9a-f]{32}@"));
        if (call.value(0) == QLatin1String("tun2socks"))
            call.replaceInStrings(account, QStringLiteral("socks5://USER:PASSWORD@"));
        calls << call;
    }
    return calls;
}

void StandinEnv::clearLog()
{
    QFile::remove(QDir(m_root.path()).filePath(QStringLiteral("calls.log")));
}

void StandinEnv::addRule(const QJsonObject &rule)
{
    const QString path = QDir(m_root.path()).filePath(QStringLiteral("state/failures.json"));
    QJsonArray rules = readJson(path).array();
    rules.append(rule);
    writeJson(path, QJsonDocument(rules));
}

void StandinEnv::failOn(const QString &program, const QStringList &prefix, int exitCode, const QString &err, int times)
{
    QJsonObject rule{
        {"program", program}, {"args", QJsonArray::fromStringList(prefix)}, {"exit", exitCode}, {"stderr", err}};
    if (times > 0)
        rule.insert(QStringLiteral("times"), times);
    addRule(rule);
}

void StandinEnv::refuseOn(const QString &program, const QStringList &prefix, const QString &out, int exitCode)
{
    addRule({{"program", program}, {"args", QJsonArray::fromStringList(prefix)}, {"exit", exitCode}, {"stdout", out}});
}

void StandinEnv::delayOn(const QString &program, const QStringList &prefix, int delayMs)
{
    addRule(
        {{"program", program}, {"args", QJsonArray::fromStringList(prefix)}, {"mode", "delay"}, {"delay_ms", delayMs}});
}

void StandinEnv::silentOn(const QString &program, const QStringList &prefix)
{
    addRule({{"program", program}, {"args", QJsonArray::fromStringList(prefix)}, {"mode", "silent"}});
}

void StandinEnv::setGateway(const QString &gateway)
{
    QFile file(QDir(m_root.path()).filePath(QStringLiteral("state/gateway")));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(gateway.toUtf8());
}

void StandinEnv::setStatsServiceOff(bool off)
{
    QFile file(QDir(m_root.path()).filePath(QStringLiteral("state/stats-service-off")));
    if (off)
        file.open(QIODevice::WriteOnly);
    else
        file.remove();
}

void StandinEnv::mapHost(const QString &from, const QString &to)
{
    const QString path = QDir(m_root.path()).filePath(QStringLiteral("state/hosts.json"));
    QJsonObject hosts = readJson(path).object();
    hosts.insert(from, to);
    writeJson(path, QJsonDocument(hosts));
}

void StandinEnv::relayThrough(const QString &node)
{
    const QString path = QDir(m_root.path()).filePath(QStringLiteral("state/relays.json"));
    QJsonArray relays = readJson(path).array();
    relays.append(node);
    writeJson(path, QJsonDocument(relays));
}

QJsonObject StandinEnv::state() const
{
    return readJson(QDir(m_root.path()).filePath(QStringLiteral("state/state.json"))).object();
}

QJsonArray StandinEnv::routes() const
{
    return state().value(QStringLiteral("routes")).toArray();
}

QStringList StandinEnv::filtersInForce() const
{
    QStringList names;
    const WindowsMachine machine = WindowsMachine::load(stateDir());
    for (const WindowsMachine::Filter &filter : machine.filters())
        names << filter.name;
    return names;
}

QString StandinEnv::firewallPolicy() const
{
    const QHash<QString, QString> policies = WindowsMachine::load(stateDir()).policies();
    QStringList each;
    for (const QString &profile : WindowsMachine::profileNames())
        each << profile + QLatin1Char('=') + policies.value(profile);
    const QString first = policies.value(WindowsMachine::profileNames().first());
    for (const QString &policy : policies) {
        if (policy != first)
            return each.join(QLatin1Char(';'));
    }
    return first;
}

void StandinEnv::setFilteringUnavailable(bool unavailable)
{
    QFile file(QDir(stateDir()).filePath(QStringLiteral("wfp-unavailable")));
    if (unavailable)
        file.open(QIODevice::WriteOnly);
    else
        file.remove();
}

void StandinEnv::refuseFilterChanges(const QStringList &operations)
{
    QFile file(QDir(stateDir()).filePath(QStringLiteral("wfp-refuse")));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(operations.join(QLatin1Char('\n')).toUtf8());
}

QString StandinEnv::stateDir() const
{
    return QDir(m_root.path()).filePath(QStringLiteral("state"));
}

void StandinEnv::setMachine(const QJsonObject &machine)
{
    writeJson(QDir(stateDir()).filePath(QStringLiteral("machine.json")), QJsonDocument(machine));
}

QJsonObject StandinEnv::machineFixture(const QString &name)
{
    return readJson(QStringLiteral(QRION_MACHINES_DIR "/") + name + QStringLiteral(".json")).object();
}

QList<QJsonObject> StandinEnv::liveProcesses(const QString &program) const
{
    return StandinContext::liveProcessesIn(QDir(m_root.path()).filePath(QStringLiteral("state")), program);
}

QByteArray StandinEnv::runningConfig() const
{
    for (const QJsonObject &core : liveProcesses(QStringLiteral("xray"))) {
        const QByteArray loaded = core.value(QStringLiteral("loaded")).toString().toUtf8();
        if (inboundPort(loaded, QStringLiteral("api")) != 0)
            return loaded;
    }
    return {};
}

quint16 StandinEnv::tunnelSocksPort() const
{
    return inboundPort(runningConfig(), QStringLiteral("socks-in"));
}

qrion::LocalProxyAccount StandinEnv::tunnelProxyAccount() const
{
    for (const QJsonObject &bridge : liveProcesses(QStringLiteral("tun2socks"))) {
        const QJsonArray arguments = bridge.value(QStringLiteral("arguments")).toArray();
        for (qsizetype i = 0; i + 1 < arguments.size(); ++i) {
            if (arguments.at(i).toString() == QLatin1String("-proxy")) {
                const QUrl proxy(arguments.at(i + 1).toString());
                return {proxy.userName(), proxy.password()};
            }
        }
    }
    return {};
}

QStringList StandinEnv::tempFiles() const
{
    return QDir(m_temp.path()).entryList(QDir::Files);
}
