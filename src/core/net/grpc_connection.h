#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QDeadlineTimer>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class QTcpSocket;
struct nghttp2_session;

namespace qrion {

// One cleartext HTTP/2 connection (prior knowledge, as a local gRPC service
// listens) carrying unary gRPC calls, any number at a time, each on a
// stream of its own. What arrives is handed to nghttp2 as it comes, so the
// peer's pings and settings are answered between calls too. Once the peer
// closes, says goodbye or breaks the protocol, or a call runs out of time,
// the connection takes no more calls.
//
// Held through a shared pointer: a call keeps its connection alive until it
// ends, whoever else lets go of it.
class GrpcConnection : public QObject {
    Q_OBJECT
public:
    ~GrpcConnection() override;

    // Connects to `host`:`port` before `deadline`; fails (std::runtime_error)
    // when refused or out of time.
    static QCoro::Task<std::shared_ptr<GrpcConnection>> open(QString host, quint16 port, QDeadlineTimer deadline);

    bool leadsTo(const QString &host, quint16 port) const { return host == m_host && port == m_port; }
    // Still connected and taking calls.
    bool isOpen() const;

    // Sends one message to `path` ("/package.Service/Method") and gives the
    // answer's message: nothing when the connection ended or the peer
    // refused the stream before any answer came (the call may be repeated
    // on a fresh connection). Fails (std::runtime_error) when the deadline
    // passes or the answer is not a successful gRPC answer: HTTP status
    // 200, "grpc-status" 0 and exactly one uncompressed message.
    QCoro::Task<std::optional<QByteArray>> call(QByteArray path, QByteArray message, QDeadlineTimer deadline);

Q_SIGNALS:
    // The connection takes no more calls; the calls on it end.
    void ended();

private:
    struct SessionDeleter {
        void operator()(nghttp2_session *session) const;
    };

    GrpcConnection(QString host, quint16 port, std::unique_ptr<QTcpSocket> socket);

    void onReadyRead();
    // Hands everything nghttp2 has queued to the socket; false when the
    // session failed.
    bool flush();
    void end();

    QString m_host;
    quint16 m_port;
    std::unique_ptr<QTcpSocket> m_socket;
    std::unique_ptr<nghttp2_session, SessionDeleter> m_session;
    bool m_ended = false;
};

} // namespace qrion
