#include "tunnel/node_telemetry.h"

#include <QLoggingCategory>

namespace qrion {
namespace {

Q_LOGGING_CATEGORY(lcTelemetry, "qrion.telemetry")

} // namespace

NodeTelemetry::NodeTelemetry(Measure measure, Send send) : m_measure(std::move(measure)), m_send(std::move(send)) {}

QCoro::Task<> NodeTelemetry::reportFor(QList<NodeLink> links)
{
    std::vector<nlohmann::ordered_json> reports;
    for (const NodeLink &link : std::as_const(links)) {
        int delay = -1;
        try {
            delay = co_await m_measure(link.uri());
        } catch (const std::exception &error) {
            Q_UNUSED(error);
            qCDebug(lcTelemetry) << "a measurement failed; the node is left out";
            continue;
        }
        nlohmann::ordered_json report = {{"address", link.host().toStdString()}, {"ok", delay >= 0}};
        if (delay >= 0)
            report["latency_ms"] = delay;
        reports.push_back(std::move(report));
    }
    if (reports.empty())
        co_return;
    try {
        co_await m_send(std::move(reports));
    } catch (const std::exception &error) {
        qCDebug(lcTelemetry) << "sending the node reports failed:" << error.what();
    }
}

} // namespace qrion
