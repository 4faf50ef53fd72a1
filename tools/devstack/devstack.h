#pragma once

#include "dev_certificates.h"
#include "fake_backend.h"
#include "fake_doh_service.h"
#include "node_farm.h"

#include <QObject>

#include <memory>

// The whole service on 127.0.0.1 for the demo and the end-to-end test: the
// backend (the tests' FakeBackend on the devstack's own certificate), the
// subscription of the demo nodes, DNS over HTTPS, the IP echo, the
// connectivity check, the probe host and the nodes themselves, plus a plain
// HTTP port for the traffic sink and control calls.
class DemoTraffic;

class Devstack : public QObject {
    Q_OBJECT
public:
    struct Options {
        QString stateDir;        // the authority and the written settings
        QString configOut;       // the application settings file to write
        QString standinsDir;     // where the stand-in core lives
        QString standinStateDir; // the stand-ins' state folder (probe host mapping)
        quint16 socksPort = 10808;
        bool traffic = true;
    };

    explicit Devstack(Options options, QObject *parent = nullptr);
    ~Devstack() override;

    // Listens everywhere and writes the settings files. Throws std::runtime_error.
    void start();
    // The plain HTTP control calls: GET it for the nodes, POST N/on or N/off.
    QString controlUrl() const { return m_plain.url(QStringLiteral("/control/nodes")); }
    // One console or control command; returns the answer to show.
    QString command(const QString &line);

Q_SIGNALS:
    // A line for the console (e-mail codes, payments, telemetry...).
    void event(const QString &line);
    void quitRequested();

private:
    void addRoutes();
    void watchBackend();
    void writeSettings() const;
    QString accountsText() const;

    Options m_options;
    std::unique_ptr<DevCertificates> m_certificates;
    qrion::testing::FakeBackend m_backend;
    qrion::testing::FakeDohService m_doh;
    qrion::testing::TestHttpServer m_plain{qrion::testing::TestHttpServer::Scheme::http};
    NodeFarm m_nodes;
    DemoTraffic *m_traffic = nullptr;
    qsizetype m_seenRequests = 0;
};
