#include "standin_env.h"

#include "standin_context.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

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
    QDir(m_root.path()).mkpath(QStringLiteral("state"));
    qputenv("QRION_STANDIN_STATE", QDir(m_root.path()).filePath(QStringLiteral("state")).toUtf8());
    qputenv("QRION_STANDIN_LOG", QDir(m_root.path()).filePath(QStringLiteral("calls.log")).toUtf8());
    qputenv("PATH", standinsDir().toUtf8() + ':' + m_savedPath);
    qputenv("TMPDIR", m_temp.path().toUtf8());
}

StandinEnv::~StandinEnv()
{
    qputenv("PATH", m_savedPath);
    if (m_savedTmp.isEmpty())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", m_savedTmp);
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
    QJsonObject rule{{"program", program}, {"args", QJsonArray::fromStringList(prefix)}, {"exit", exitCode},
                     {"stderr", err}};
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
    addRule({{"program", program}, {"args", QJsonArray::fromStringList(prefix)}, {"mode", "delay"}, {"delay_ms", delayMs}});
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

QStringList StandinEnv::firewallRuleNames() const
{
    QStringList names;
    for (const QJsonValue &rule : state().value(QStringLiteral("firewall")).toObject().value(QStringLiteral("rules")).toArray())
        names << rule.toObject().value(QStringLiteral("name")).toString();
    return names;
}

QString StandinEnv::firewallPolicy() const
{
    return state().value(QStringLiteral("firewall")).toObject().value(QStringLiteral("policy")).toString();
}

QList<QJsonObject> StandinEnv::liveProcesses(const QString &program) const
{
    return StandinContext::liveProcessesIn(QDir(m_root.path()).filePath(QStringLiteral("state")), program);
}

QStringList StandinEnv::tempFiles() const
{
    return QDir(m_temp.path()).entryList(QDir::Files);
}
