#pragma once

#include "local_servers.h"
#include "standin_env.h"

#include "windows/desktop_xray_tunnel.h"

#include "printers.h"

#include <QHash>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

// Waits until nothing an engine started is left running, then checks that
// no route or filter remains.
void expectNothingLeftIn(const StandinEnv &env);

// One engine over the stand-ins, with a reachable node and an HTTP server
// on loopback, recording every status and stats event it reports.
class EngineFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    static qrion::TunnelTimings fastTimings();
    // A start check long enough that a refusing core is seen to exit even
    // on a loaded machine with sanitizer start-up costs.
    void allowSlowCoreStart();
    std::unique_ptr<qrion::DesktopXrayTunnel> makeTunnel();
    QString link(const QString &host) const;

    // The log without the calls whose timing is not fixed: statistics
    // queries and the adapter look-ups while the bridge starts.
    QList<QStringList> steadyLog() const;
    void expectNothingLeft() { expectNothingLeftIn(env); }

    StandinEnv env;
    NodeServer node;
    HttpTestServer http;
    qrion::AppConfig config;
    // What the system resolver knows; it answers only while Windows would
    // let its query out.
    QHash<QString, QString> systemNames{{QStringLiteral("localhost"), QStringLiteral("127.0.0.1")}};
    std::optional<bool> killSwitch = false;
    qrion::TunnelTimings timings = fastTimings();
    std::unique_ptr<qrion::DesktopXrayTunnel> tunnel;
    QObject listener;
    QList<qrion::VpnStatus> statuses;
    QList<qrion::VpnStats> stats;
};

// The calls of a start, from the silent stop to `connected`, for one node
// address with the kill switch as given.
QList<QStringList> startCalls(const QStringList &nodeAddresses, bool killSwitch);
// The calls of a stop of a running tunnel.
QList<QStringList> stopCalls(const QStringList &nodeAddresses, bool killSwitchEngaged);
// The route deletions of a stop.
QList<QStringList> routeTeardownCalls(const QStringList &nodeAddresses);
// An engagement of the kill switch: one transaction of the filtering
// platform.
QList<QStringList> killSwitchEngageCalls();
QStringList bridgeCall();
// The command-line tool connected to `link` on the stand-ins, then killed as
// a crash or a forced shutdown would end it: what it set stays behind.
void connectWithToolAndKillIt(const StandinEnv &env, const QString &link, bool killSwitch);
