// The stand-in core against configurations the product builds.
#include "local_servers.h"
#include "standin_env.h"

#include "run_task.h"
#include "net/grpc_client.h"
#include "windows/socks_probe.h"
#include "windows/stats_service_client.h"
#include "windows/stats_service_message.h"
#include "windows/system_tool.h"
#include "core_config/xray_desktop_config.h"
#include "core_config/xray_config.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>

#include "printers.h"

#include <gtest/gtest.h>

using namespace qrion;
using qrion::testing::runTask;

namespace {

class StandinCore : public ::testing::Test {
protected:
    QString writeConfig(const QByteArray &text)
    {
        const QString path = QDir(env.tempDir()).filePath("core.json");
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(text);
        return path;
    }

    QString xray() const { return QDir(StandinEnv::standinsDir()).filePath("xray"); }

    std::pair<qint64, qint64> totals()
    {
        const SystemTool::Result result =
            runTask(SystemTool::runFile(xray(), {"api", "statsquery", "--server=127.0.0.1:10810"}, std::chrono::seconds(2),
                                        SystemTool::Logging::everyRun));
        EXPECT_EQ(result.exitCode, 0);
        return XrayDesktopConfig::parseStatsTraffic(result.out.toUtf8());
    }

    StandinEnv env;
    NodeServer node;
    HttpTestServer http;
    QProcess core;
};

} // namespace

TEST_F(StandinCore, RelaysThroughABuiltConfigurationAndCountsBytes)
{
    const QString link = QStringLiteral("vless://0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0@127.0.0.1:%1?encryption=none&security=none#N")
                             .arg(node.serverPort());
    const QString built = XrayDesktopConfig::applyDesktopStats(XrayDesktopConfig::applyDesktopFakeDns(
        XrayConfig::build(XrayDesktopConfig::nodeConfig(link), link, false, {})));
    core.start(xray(), {"run", "-c", writeConfig(built.toUtf8())});
    ASSERT_TRUE(runTask(SocksProbe::waitPort(10810, TunnelTimings{})));

    const auto before = totals();
    const QByteArray body = runTask(socksFetch(10808, QStringLiteral("127.0.0.1"), http.serverPort(),
                                               "GET /bytes/5000 HTTP/1.1\r\nHost: x\r\n\r\n"));
    EXPECT_TRUE(body.startsWith("HTTP/1.1 200 OK")) << body.left(100).toStdString();
    EXPECT_TRUE(body.endsWith(QByteArray(5000, 'x')));
    const auto after = totals();
    // The SOCKS5 exchange and the request went up, the answer came down.
    EXPECT_GT(after.first, before.first + 40);
    EXPECT_GT(after.second, before.second + 5000);
    // Its statistics service, read as the engine reads it, holds the same
    // proxy counters; only the statistics inbound's own have grown since.
    GrpcClient client;
    const auto socks = runTask(StatsServiceClient::trafficTotals(
        client, QStringLiteral("127.0.0.1"), 10810, QString::fromLatin1(StatsServiceMessage::kXrayService),
        QStringLiteral("inbound>>>socks-in>>>"), std::chrono::seconds(2)));
    const auto all = runTask(StatsServiceClient::trafficTotals(
        client, QStringLiteral("127.0.0.1"), 10810, QString::fromLatin1(StatsServiceMessage::kXrayService), {},
        std::chrono::seconds(2)));
    EXPECT_GT(socks.second, 5000);
    EXPECT_LT(socks.first, after.first);
    EXPECT_GT(all.first, after.first);
    EXPECT_GT(all.second, after.second);

    core.terminate();
    EXPECT_TRUE(core.waitForFinished(3000));
    EXPECT_TRUE(env.liveProcesses("xray").isEmpty());
}

TEST_F(StandinCore, ADeadNodeFailsTheConnect)
{
    quint16 deadPort = 0;
    {
        NodeServer gone;
        deadPort = gone.serverPort();
    }
    const QString link = QStringLiteral("vless://0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0@127.0.0.1:%1?encryption=none&security=none#N").arg(deadPort);
    core.start(xray(), {"run", "-c", writeConfig(XrayConfig::build(XrayDesktopConfig::nodeConfig(link), link, false, {}).toUtf8())});
    ASSERT_TRUE(runTask(SocksProbe::waitPort(10808, TunnelTimings{})));
    EXPECT_TRUE(runTask(socksFetch(10808, QStringLiteral("127.0.0.1"), http.serverPort(), "GET / HTTP/1.1\r\n\r\n")).isEmpty());
    EXPECT_EQ(http.requests, 0);
    core.terminate();
    core.waitForFinished(3000);
}

TEST_F(StandinCore, ABrokenConfigurationExitsAtOnceWithItsReason)
{
    const QList<std::pair<QByteArray, QByteArray>> cases{
        {"{\"inbounds\": [", "failed to parse json config"},
        {"{\"inbounds\":[{\"tag\":\"socks-in\",\"port\":10808,\"protocol\":\"socks\"}],\"outbounds\":[{\"protocol\":\"vless\",\"settings\":{\"vnext\":[{\"address\":\"1.2.3.4\",\"port\":443,\"users\":[{\"id\":\"\",\"encryption\":\"none\"}]}]}}]}",
         "VLESS users: invalid user"},
        {"{\"inbounds\":[{\"tag\":\"x\",\"port\":10808,\"protocol\":\"teleport\"}],\"outbounds\":[{\"protocol\":\"freedom\"}]}",
         "unknown config id: teleport"},
    };
    for (const auto &[text, reason] : cases) {
        QProcess broken;
        broken.start(xray(), {"run", "-c", writeConfig(text)});
        ASSERT_TRUE(broken.waitForFinished(3000));
        EXPECT_NE(broken.exitCode(), 0);
        EXPECT_TRUE(broken.readAllStandardError().contains(reason)) << reason.toStdString();
        // The same on standard input, named as the real core names it.
        QProcess piped;
        piped.start(xray(), {"run", "-c", "stdin:"});
        piped.write(text);
        piped.closeWriteChannel();
        ASSERT_TRUE(piped.waitForFinished(3000));
        EXPECT_NE(piped.exitCode(), 0);
        const QByteArray said = piped.readAllStandardError();
        EXPECT_TRUE(said.contains(reason) && said.contains("[stdin:]")) << said.toStdString();
    }
}

TEST_F(StandinCore, BehindTheBalancerADeadNodeHandsTheConnectToTheNextOne)
{
    quint16 deadPort = 0;
    {
        NodeServer gone;
        deadPort = gone.serverPort();
    }
    QList<BalancedNode> nodes;
    for (const quint16 port : {deadPort, node.serverPort()}) {
        const QString link = QStringLiteral("vless://0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0@127.0.0.1:%1?encryption=none&security=none#N").arg(port);
        nodes.append({XrayDesktopConfig::nodeConfig(link), link});
    }
    core.start(xray(), {"run", "-c", writeConfig(XrayConfig::buildBalanced(nodes, {}, false, {}).toUtf8())});
    ASSERT_TRUE(runTask(SocksProbe::waitPort(10808, TunnelTimings{})));
    const QByteArray body = runTask(socksFetch(10808, QStringLiteral("127.0.0.1"), http.serverPort(),
                                               "GET /bytes/10 HTTP/1.1\r\nHost: x\r\n\r\n"));
    EXPECT_TRUE(body.startsWith("HTTP/1.1 200 OK")) << body.left(100).toStdString();
    EXPECT_EQ(http.requests, 1);
    core.terminate();
    core.waitForFinished(3000);
}

TEST_F(StandinCore, ANodeThatRelaysCarriesTheConnectionItself)
{
    // The node is told the destination on one line and answers for it.
    QTcpServer relay;
    ASSERT_TRUE(relay.listen(QHostAddress::LocalHost));
    QByteArray told;
    QObject::connect(&relay, &QTcpServer::newConnection, &relay, [&] {
        QTcpSocket *socket = relay.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [&told, socket] {
            told += socket->readAll();
            if (told.contains("\r\n\r\n")) {
                socket->write("HTTP/1.1 200 OK\r\nContent-Length: 4\r\nConnection: close\r\n\r\nnode");
                socket->disconnectFromHost();
            }
        });
    });
    env.relayThrough(QStringLiteral("127.0.0.1:%1").arg(relay.serverPort()));
    const QString link = QStringLiteral("vless://0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0@127.0.0.1:%1?encryption=none&security=none#N")
                             .arg(relay.serverPort());
    core.start(xray(), {"run", "-c", writeConfig(XrayConfig::build(XrayDesktopConfig::nodeConfig(link), link, false, {}).toUtf8())});
    ASSERT_TRUE(runTask(SocksProbe::waitPort(10808, TunnelTimings{})));
    const QByteArray body = runTask(socksFetch(10808, QStringLiteral("127.0.0.1"), http.serverPort(),
                                               "GET /bytes/5000 HTTP/1.1\r\nHost: x\r\n\r\n"));
    EXPECT_TRUE(body.endsWith("\r\n\r\nnode")) << body.toStdString();
    EXPECT_EQ(told, QStringLiteral("127.0.0.1:%1\nGET /bytes/5000 HTTP/1.1\r\nHost: x\r\n\r\n").arg(http.serverPort()).toUtf8());
    EXPECT_EQ(http.requests, 0);
    core.terminate();
    core.waitForFinished(3000);
}
