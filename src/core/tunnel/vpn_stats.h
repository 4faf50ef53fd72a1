#pragma once

#include <QMetaType>
#include <QObject>
#include <QString>

namespace qrion {

// One traffic sample. Immutable; `zero()` is the one shared zero value.
class VpnStats {
    Q_GADGET
    Q_PROPERTY(qint64 upSpeed READ upSpeed CONSTANT)
    Q_PROPERTY(qint64 downSpeed READ downSpeed CONSTANT)
    Q_PROPERTY(QString duration READ duration CONSTANT)
public:
    VpnStats() : VpnStats(zero()) {}
    VpnStats(qint64 upSpeed, qint64 downSpeed, QString duration)
        : m_upSpeed(upSpeed), m_downSpeed(downSpeed), m_duration(std::move(duration)) {}

    static const VpnStats &zero();

    qint64 upSpeed() const { return m_upSpeed; }
    qint64 downSpeed() const { return m_downSpeed; }
    QString duration() const { return m_duration; }

    bool operator==(const VpnStats &) const = default;

private:
    struct ZeroTag {};
    explicit VpnStats(ZeroTag) : m_duration(QStringLiteral("00:00:00")) {}

    qint64 m_upSpeed = 0;
    qint64 m_downSpeed = 0;
    QString m_duration;
};

} // namespace qrion

Q_DECLARE_METATYPE(qrion::VpnStats)
