#pragma once

#include "core_config/local_proxy_account.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QStringList>
#include <QTemporaryDir>

// A private world for the stand-in programs: their state folder, their
// argument log, a temporary folder for the engine's files, and the
// stand-ins first on PATH. Restores the environment when it goes.
class StandinEnv {
public:
    StandinEnv();
    ~StandinEnv();

    static QString standinsDir() { return QStringLiteral(QRION_STANDINS_DIR); }

    // Every logged call so far, each as program name then arguments; the
    // bridge's proxy account reads "USER:PASSWORD" when it has the form of
    // a fresh one.
    QList<QStringList> log() const;
    void clearLog();

    // Makes calls of `program` whose arguments start with `prefix` fail.
    // `times` 0 means every such call.
    void failOn(const QString &program, const QStringList &prefix, int exitCode = 1, const QString &err = {},
                int times = 0);
    // Makes matching calls refuse on standard output, as route and netsh do.
    void refuseOn(const QString &program, const QStringList &prefix, const QString &out, int exitCode = 1);
    // Makes matching calls take `delayMs` longer, then run normally.
    void delayOn(const QString &program, const QStringList &prefix, int delayMs);
    // Keeps a matching core or bridge alive doing nothing; a tool hangs.
    void silentOn(const QString &program, const QStringList &prefix);
    void setGateway(const QString &gateway);
    // Makes the stand-ins a given Windows machine (WindowsMachine's form).
    void setMachine(const QJsonObject &machine);
    // A machine from the fixtures' folder, by file name without ".json".
    static QJsonObject machineFixture(const QString &name);
    QString stateDir() const;
    void mapHost(const QString &from, const QString &to);
    // Makes the running core's statistics service answer "unimplemented"
    // (or answer again), as a core without it would.
    void setStatsServiceOff(bool off);
    // The node at "address:port" carries the core's connections itself.
    void relayThrough(const QString &node);

    QJsonObject state() const;
    QJsonArray routes() const;
    // The names of the filtering platform's filters in force (a dynamic
    // session's count only while its process lives).
    QStringList filtersInForce() const;
    // The firewall policy of every profile, or "domain=P;private=P;public=P"
    // when they differ.
    QString firewallPolicy() const;
    bool killSwitchHeld() const { return filtersInForce().contains(QStringLiteral("blockAll")); }
    bool leakGuardsHeld() const { return filtersInForce().contains(QStringLiteral("blockIpv6Global")); }
    // Makes the filtering engine impossible to open, or its commits of the
    // named operations (all when none is named) fail.
    void setFilteringUnavailable(bool unavailable);
    void refuseFilterChanges(const QStringList &operations);
    QList<QJsonObject> liveProcesses(const QString &program) const;
    // What the running tunnel core (the one with a statistics service, which
    // a measuring core lacks) loaded; empty when none runs.
    QByteArray runningConfig() const;
    // The port of its "socks-in" inbound, wherever the engine put it; 0 when
    // none runs.
    quint16 tunnelSocksPort() const;
    // The account in the running bridge's proxy URL: the one traffic from
    // the adapter signs in with.
    qrion::LocalProxyAccount tunnelProxyAccount() const;
    // The engine's temporary folder.
    QString tempDir() const { return m_temp.path(); }
    QStringList tempFiles() const;

private:
    void addRule(const QJsonObject &rule);

    QTemporaryDir m_root;
    QTemporaryDir m_temp;
    QByteArray m_savedPath;
    QByteArray m_savedTmp;
    QByteArray m_savedData;
};
