#pragma once

#include "subscription/node_link.h"

#include <QCoroTask>
#include <QList>

#include <nlohmann/json.hpp>

#include <functional>
#include <vector>

namespace qrion {

// Measures each node through the proxy core and sends the backend one
// report of which nodes work and how fast.
class NodeTelemetry {
public:
    // A node's delay in milliseconds, negative when it does not work.
    using Measure = std::function<QCoro::Task<int>(QString uri)>;
    using Send = std::function<QCoro::Task<>(std::vector<nlohmann::ordered_json> reports)>;

    NodeTelemetry(Measure measure, Send send);

    // Measures one node after the other and sends the reports, if any.
    // Never fails.
    QCoro::Task<> reportFor(QList<NodeLink> links);

private:
    Measure m_measure;
    Send m_send;
};

} // namespace qrion
