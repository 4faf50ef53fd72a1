#pragma once

#include <QObject>
#include <QVariantMap>

#include <memory>

namespace qrion {
class MemoryStorage;
class VpnController;
namespace testing {
class FakeTunnel;
}
} // namespace qrion

class QQmlEngine;

// What the QML tests drive: the one controller (as `Vpn`), its in-memory
// settings and its scripted tunnel (through the `Harness` singleton).
class QmlTestHarness : public QObject {
    Q_OBJECT
public:
    QmlTestHarness();
    ~QmlTestHarness() override;

    Q_INVOKABLE void seed(const QVariantMap &values);
    Q_INVOKABLE void initController();
    Q_INVOKABLE void reportStatus(int status);
    // A node value parsed from a link line, for controller doubles.
    Q_INVOKABLE QVariant link(const QString &line) const;
    // Start with the system as a system tool that stores the wish, or
    // refuses every change when `refuses` is set.
    Q_INVOKABLE void simulateAutostart(bool refuses);

public Q_SLOTS:
    void qmlEngineAvailable(QQmlEngine *engine);

private:
    std::shared_ptr<qrion::MemoryStorage> m_storage;
    qrion::testing::FakeTunnel *m_tunnel;
    std::unique_ptr<qrion::VpnController> m_controller;
    bool m_autostart = false;
};
