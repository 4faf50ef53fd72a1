#include "net/grpc_frame.h"
#include "util/proto_wire.h"
#include "windows/stats_service_message.h"
#include "core_config/xray_desktop_config.h"

#include <gtest/gtest.h>

using namespace qrion;

namespace {

QByteArray stat(const QByteArray &name, std::optional<qint64> value)
{
    QByteArray message;
    ProtoWire::appendBytesField(message, 1, name);
    if (value)
        ProtoWire::appendVarintField(message, 2, static_cast<quint64>(*value));
    QByteArray out;
    ProtoWire::appendBytesField(out, 1, message);
    return out;
}

} // namespace

TEST(StatsServiceMessage, RequestsAsProtobufWritesThem)
{
    struct Case {
        QString pattern;
        bool reset;
        QByteArray expected;
    };
    const QList<Case> cases{
        {{}, false, {}},
        {QStringLiteral("inbound>>>"), false, QByteArray("\x0a\x0ainbound>>>", 12)},
        {{}, true, QByteArray("\x10\x01", 2)},
        {QStringLiteral("a"), true, QByteArray("\x0a\x01" "a\x10\x01", 5)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(StatsServiceMessage::queryRequest(c.pattern, c.reset), c.expected) << c.pattern.toStdString();
    EXPECT_EQ(StatsServiceMessage::queryPath(QStringLiteral("v2ray.core.app.stats.command.StatsService")),
              "/v2ray.core.app.stats.command.StatsService/QueryStats");
}

TEST(StatsServiceMessage, AnswersDecodeOrAreRefused)
{
    using Counters = QList<StatsServiceMessage::Counter>;
    // A counter in bytes as a Go core writes it: 300 000 is a three-byte varint.
    const QByteArray socksDown = stat("inbound>>>socks-in>>>traffic>>>downlink", 300000);
    struct Case {
        const char *what;
        QByteArray message;
        std::optional<Counters> expected;
    };
    const QList<Case> cases{
        {"empty answer", {}, Counters{}},
        {"one counter", socksDown, Counters{{"inbound>>>socks-in>>>traffic>>>downlink", 300000}}},
        {"zero left off the wire", stat("inbound>>>api>>>traffic>>>uplink", std::nullopt),
         Counters{{"inbound>>>api>>>traffic>>>uplink", 0}}},
        {"negative int64", stat("x", -5), Counters{{"x", -5}}},
        {"unknown fields of every kind skipped",
         socksDown + QByteArray("\x19" "12345678" "\x25" "1234" "\x48\x07", 16),
         Counters{{"inbound>>>socks-in>>>traffic>>>downlink", 300000}}},
        {"truncated counter", socksDown.chopped(1), std::nullopt},
        {"length past the end", QByteArray("\x0a\x7f", 2), std::nullopt},
        {"counter as a varint", QByteArray("\x08\x01", 2), std::nullopt},
        {"value as bytes", QByteArray("\x0a\x03\x12\x01z", 5), std::nullopt},
        {"varint longer than ten bytes", QByteArray("\x08") + QByteArray(11, '\xff'), std::nullopt},
        {"field number zero", QByteArray("\x00\x01", 2), std::nullopt},
        {"group", QByteArray("\x0b\x0c", 2), std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(StatsServiceMessage::queryResponse(c.message), c.expected) << c.what;
}

TEST(StatsServiceMessage, FramesAndTotalsAsTheCommandLineCounts)
{
    const QByteArray message = stat("inbound>>>socks-in>>>traffic>>>uplink", 100)
                               + stat("inbound>>>socks-in>>>traffic>>>downlink", 250)
                               + stat("inbound>>>api>>>traffic>>>downlink", 7)
                               + stat("outbound>>>proxy>>>traffic>>>downlink", 9999);
    const QByteArray body = GrpcFrame::pack(message);
    EXPECT_EQ(body.left(5), QByteArray("\x00\x00\x00\x00", 4) + char(message.size()));
    ASSERT_EQ(GrpcFrame::unpack(body), message);
    for (const QByteArray &bad : {QByteArray(), body.chopped(1), body + 'x', QByteArray("\x01") + body.mid(1)})
        EXPECT_EQ(GrpcFrame::unpack(bad), std::nullopt);

    const auto counters = StatsServiceMessage::queryResponse(message);
    ASSERT_TRUE(counters);
    const QByteArray json = R"({"stat":[
        {"name":"inbound>>>socks-in>>>traffic>>>uplink","value":100},
        {"name":"inbound>>>socks-in>>>traffic>>>downlink","value":"250"},
        {"name":"inbound>>>api>>>traffic>>>downlink","value":7},
        {"name":"outbound>>>proxy>>>traffic>>>downlink","value":9999}]})";
    EXPECT_EQ(XrayDesktopConfig::sumTraffic(*counters), (std::pair<qint64, qint64>{100, 257}));
    EXPECT_EQ(XrayDesktopConfig::sumTraffic(*counters), XrayDesktopConfig::parseStatsTraffic(json));
}
