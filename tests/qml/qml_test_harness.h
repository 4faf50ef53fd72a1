#pragma once

#include "state/qml_operation.h"

#include <QObject>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUrl>
#include <QVariantMap>

#include <memory>

namespace qrion {
class DiagnosticLog;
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
    // The location and node models for a controller double, and their
    // update from the double's nodes (`VlessLink` values) and probe results
    // (maps of `link` and `latencyMs`).
    Q_INVOKABLE QObject *locationModel(QObject *owner) const;
    Q_INVOKABLE QObject *nodeModel(QObject *owner) const;
    Q_INVOKABLE void updateModels(QObject *locations, QObject *nodes, const QVariantList &links,
                                  const QVariantList &probeResults, bool probing, const QVariant &selected,
                                  bool autoFailover) const;
    // Start with the system as a system tool that stores the wish, or
    // refuses every change when `refuses` is set.
    Q_INVOKABLE void simulateAutostart(bool refuses);

    // One fake backend runs for the whole run; the controller's client is
    // bound to it from the start. Between serveBackend() and stopBackend()
    // the settings point at it and trust it, and a registered account is
    // stored as this device's; otherwise every request to it fails.
    Q_INVOKABLE void serveBackend();
    // Also takes back the answers replaced with answerWith().
    Q_INVOKABLE void stopBackend();
    // Replaces one route's answer with a JSON object, sent after delayMs.
    Q_INVOKABLE void answerWith(const QString &method, const QString &path, const QVariantMap &json,
                                int delayMs = 0);
    // Binds Telegram to the served device's account.
    Q_INVOKABLE void bindTelegram();
    // Keeps the diagnostic log, as the application does, in a scratch
    // folder for the rest of the run; answers that folder as a file URL.
    Q_INVOKABLE QUrl keepLog();
    Q_INVOKABLE QString readFile(const QUrl &file) const;
    // The value of one format of what the system clipboard holds now.
    Q_INVOKABLE QString clipboardData(const QString &format) const;

    // An operation for controller doubles that ends when the test calls
    // finishOperation() or failOperation() with the same name.
    Q_INVOKABLE qrion::QmlOperation operation(const QString &name);
    Q_INVOKABLE void finishOperation(const QString &name, const QVariant &result);
    Q_INVOKABLE void failOperation(const QString &name);
    // Every read and write of the settings fails while set.
    Q_INVOKABLE void failStorage(bool failing);
    // Builds the QML in an engine of its own, then drops the object and that
    // engine at once, as the test runner does after each file.
    Q_INVOKABLE void buildAndDropEngine(const QString &qml);

    // A listener on loopback that only counts the connections made to it:
    // anything the interface fetches from its address shows there.
    Q_INVOKABLE QString trapUrl(const QString &path) const;
    Q_INVOKABLE int trapConnections() const { return m_trapConnections; }

Q_SIGNALS:
    void operationEnded(const QString &name, const QVariant &result, bool failed);

public Q_SLOTS:
    // The servers need the application's event loop, so they start here
    // rather than in the constructor.
    void applicationAvailable();
    void qmlEngineAvailable(QQmlEngine *engine);

private:
    std::shared_ptr<qrion::MemoryStorage> m_storage;
    std::unique_ptr<qrion::testing::FakeBackend> m_backend;
    qrion::testing::FakeTunnel *m_tunnel = nullptr;
    std::unique_ptr<qrion::VpnController> m_controller;
    bool m_autostart = false;
    QTemporaryDir m_logFolder;
    QTcpServer m_trap;
    int m_trapConnections = 0;
    std::unique_ptr<qrion::DiagnosticLog> m_log;
};
