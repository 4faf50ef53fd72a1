#pragma once

#include <QDateTime>
#include <QObject>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUrl>
#include <QVariantMap>

#include <map>
#include <memory>
#include <vector>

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

// What the QML tests drive: a controller (as `Vpn`) for each test file, the
// in-memory settings and the controller's scripted tunnel (through the
// `Harness` singleton).
class QmlTestHarness : public QObject {
    Q_OBJECT
public:
    QmlTestHarness();
    ~QmlTestHarness() override;

    Q_INVOKABLE void seed(const QVariantMap &values);
    Q_INVOKABLE void initController();
    Q_INVOKABLE void reportStatus(int status);
    Q_INVOKABLE void reportStats(qint64 upSpeed, qint64 downSpeed, const QString &duration);
    // What the tunnel reports once a start has reported connecting: 2
    // confirms the start, 4 refuses it, 1 leaves the answer to a later
    // reportStatus(). Starts are confirmed until the next resetController().
    Q_INVOKABLE void startsEndIn(int status);

    // A subscription line of a node of its own (each call gives another) on
    // 127.0.0.<host>, named by `fragment` as written after '#'. A node that
    // `answers` accepts the latency probe's connections; the others refuse them.
    Q_INVOKABLE QString nodeLine(int host, const QString &fragment, bool answers);
    // Serves the backend with these subscription lines, ending at `expiresAt`
    // (no end when invalid) and renewed automatically or not, then starts the
    // controller as the application does and returns once it has loaded them.
    Q_INVOKABLE void subscribe(const QStringList &lines, const QDateTime &expiresAt, bool autoRenew);
    // The address the IP echo service answers with from now on; "" answers none.
    Q_INVOKABLE void exitThrough(const QString &host) { m_exitHost = host; }
    // What the controller asked since the last call: of the tunnel "connect"
    // (any start) and "disconnect", of the backend "METHOD path" (a
    // subscription's path as "/sub/").
    Q_INVOKABLE QStringList takeCalls();
    // Back to where the home screens start: the tunnel stopped, no
    // subscription, automatic choice, no problem shown, the backend closed and
    // starts confirmed. Returns once the controller's work has ended.
    Q_INVOKABLE void resetController();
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
    // Replaces one route's answer with a JSON object and status, sent after delayMs.
    Q_INVOKABLE void answerWith(const QString &method, const QString &path, const QVariantMap &json,
                                int delayMs = 0, int status = 200);
    // Binds Telegram to the served device's account.
    Q_INVOKABLE void bindTelegram();
    // Keeps the diagnostic log, as the application does, in a scratch
    // folder for the rest of the run; answers that folder as a file URL.
    Q_INVOKABLE QUrl keepLog();
    Q_INVOKABLE QString readFile(const QUrl &file) const;
    // The value of one format of what the system clipboard holds now.
    Q_INVOKABLE QString clipboardData(const QString &format) const;

    // Every read and write of the settings fails while set.
    Q_INVOKABLE void failStorage(bool failing);
    // Builds the QML in an engine of its own, then drops the object and that
    // engine at once, as the test runner does after each file.
    Q_INVOKABLE void buildAndDropEngine(const QString &qml);

    // A listener on loopback that only counts the connections made to it:
    // anything the interface fetches from its address shows there.
    Q_INVOKABLE QString trapUrl(const QString &path) const;
    Q_INVOKABLE int trapConnections() const { return m_trapConnections; }

public Q_SLOTS:
    // The servers need the application's event loop, so they start here
    // rather than in the constructor.
    void applicationAvailable();
    void qmlEngineAvailable(QQmlEngine *engine);

private:
    void startController();

    std::shared_ptr<qrion::MemoryStorage> m_storage;
    std::unique_ptr<qrion::testing::FakeBackend> m_backend;
    qrion::testing::FakeTunnel *m_tunnel = nullptr;
    std::unique_ptr<qrion::VpnController> m_controller;
    // Controllers of the test files run before.
    std::vector<std::unique_ptr<qrion::VpnController>> m_retired;
    bool m_autostart = false;
    QTemporaryDir m_logFolder;
    QTcpServer m_trap;
    int m_trapConnections = 0;
    // The nodes' probe listeners, by the last byte of their address.
    std::map<int, std::unique_ptr<QTcpServer>> m_nodeListeners;
    int m_nodeLines = 0;
    QString m_exitHost;
    std::unique_ptr<qrion::DiagnosticLog> m_log;
};
