// The body of a statistics service answer: anything goes, nothing fails,
// and what decodes re-encodes to a message that decodes the same.
#include "net/grpc_frame.h"
#include "util/proto_wire.h"
#include "windows/stats_service_message.h"
#include "core_config/xray_desktop_config.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArrayView body(data, static_cast<qsizetype>(size));
    // The framed body, and the same bytes taken as the bare message.
    for (const auto &message : {qrion::GrpcFrame::unpack(body), std::optional<QByteArray>(body.toByteArray())}) {
        if (!message)
            continue;
        const auto counters = qrion::StatsServiceMessage::queryResponse(*message);
        if (!counters)
            continue;
        (void)qrion::XrayDesktopConfig::sumTraffic(*counters);
        QByteArray again;
        for (const auto &[name, value] : *counters) {
            QByteArray stat;
            qrion::ProtoWire::appendBytesField(stat, 1, name);
            qrion::ProtoWire::appendVarintField(stat, 2, static_cast<quint64>(value));
            qrion::ProtoWire::appendBytesField(again, 1, stat);
        }
        if (qrion::StatsServiceMessage::queryResponse(again) != counters)
            std::abort();
    }
    return 0;
}
