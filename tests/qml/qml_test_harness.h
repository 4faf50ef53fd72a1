#pragma once

#include <QObject>
#include <QVariantMap>

#include <memory>

namespace qrion {
class MemoryStorage;
class VpnController;
namespace testing {
class FakeBackend;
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

    // A fake backend for the screens with a backend client of their own
    // (the controller keeps the one it started with): settings point at it
    // until stopBackend(), and a registered account is stored as this
    // device's.
    Q_INVOKABLE void serveBackend();
    Q_INVOKABLE void stopBackend();
    // Replaces one route's answer with a JSON object.
    Q_INVOKABLE void answerWith(const QString &method, const QString &path, const QVariantMap &json);

public Q_SLOTS:
    void qmlEngineAvailable(QQmlEngine *engine);

private:
    std::shared_ptr<qrion::MemoryStorage> m_storage;
    qrion::testing::FakeTunnel *m_tunnel;
    std::unique_ptr<qrion::VpnController> m_controller;
    bool m_autostart = false;
    std::unique_ptr<qrion::testing::FakeBackend> m_backend;
};
