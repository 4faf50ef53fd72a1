#pragma once

#include <QCoroTask>
#include <QHostInfo>
#include <QObject>

#include <optional>

namespace qrion {

// A host-name look-up through the system resolver, as a task.
class HostResolver : public QObject {
    Q_OBJECT
public:
    // The address to pin for `name`: its first IPv4 answer, else its first
    // answer of any family; empty when there is none, when that is
    // "0.0.0.0", or when the look-up fails.
    static QCoro::Task<QString> pinnedAddress(QString name);

Q_SIGNALS:
    void resolved();

private:
    HostResolver() = default;
    std::optional<QHostInfo> m_info;
};

} // namespace qrion
