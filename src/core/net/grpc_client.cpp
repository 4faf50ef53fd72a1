#include "net/grpc_client.h"

#include "net/grpc_frame.h"
#include "net/socket_connect.h"
#include "util/signal_latch.h"

#include <QDeadlineTimer>
#include <QTcpSocket>

#include <nghttp2/nghttp2.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <stdexcept>

namespace qrion {

namespace {

// What one call has sent and received so far; nghttp2's callbacks write it.
struct Exchange {
    QByteArray request;
    qsizetype sent = 0;
    QByteArray status;
    QByteArray grpcStatus;
    QByteArray grpcMessage;
    QByteArray body;
    bool closed = false;
    quint32 closeCode = 0;
};

[[noreturn]] void fail(const QString &what)
{
    throw std::runtime_error(what.toStdString());
}

ssize_t readRequest(nghttp2_session *, int32_t, uint8_t *buffer, size_t length, uint32_t *flags,
                          nghttp2_data_source *source, void *)
{
    auto *exchange = static_cast<Exchange *>(source->ptr);
    const auto count = std::min<qsizetype>(static_cast<qsizetype>(length), exchange->request.size() - exchange->sent);
    std::memcpy(buffer, exchange->request.constData() + exchange->sent, static_cast<size_t>(count));
    exchange->sent += count;
    if (exchange->sent == exchange->request.size())
        *flags |= NGHTTP2_DATA_FLAG_EOF;
    return count;
}

int onHeader(nghttp2_session *, const nghttp2_frame *, const uint8_t *name, size_t nameLength, const uint8_t *value,
             size_t valueLength, uint8_t, void *data)
{
    auto *exchange = static_cast<Exchange *>(data);
    const QByteArrayView key(name, static_cast<qsizetype>(nameLength));
    const QByteArray text(reinterpret_cast<const char *>(value), static_cast<qsizetype>(valueLength));
    // The status arrives with the answer's headers, or in its trailers.
    if (key == ":status")
        exchange->status = text;
    else if (key == "grpc-status")
        exchange->grpcStatus = text;
    else if (key == "grpc-message")
        exchange->grpcMessage = text;
    return 0;
}

int onData(nghttp2_session *, uint8_t, int32_t, const uint8_t *bytes, size_t length, void *data)
{
    auto *exchange = static_cast<Exchange *>(data);
    // A unary answer is one small message; a peer that streams more is
    // not the service asked for.
    if (exchange->body.size() + static_cast<qsizetype>(length) > (1 << 24))
        return NGHTTP2_ERR_CALLBACK_FAILURE;
    exchange->body.append(reinterpret_cast<const char *>(bytes), static_cast<qsizetype>(length));
    return 0;
}

int onClose(nghttp2_session *, int32_t, uint32_t code, void *data)
{
    auto *exchange = static_cast<Exchange *>(data);
    exchange->closed = true;
    exchange->closeCode = code;
    return 0;
}

struct SessionDeleter {
    void operator()(nghttp2_session *session) const { nghttp2_session_del(session); }
};
using Session = std::unique_ptr<nghttp2_session, SessionDeleter>;

Session newSession(Exchange &exchange)
{
    nghttp2_session_callbacks *callbacks = nullptr;
    if (nghttp2_session_callbacks_new(&callbacks) != 0)
        fail(QStringLiteral("nghttp2: out of memory"));
    nghttp2_session_callbacks_set_on_header_callback(callbacks, onHeader);
    nghttp2_session_callbacks_set_on_data_chunk_recv_callback(callbacks, onData);
    nghttp2_session_callbacks_set_on_stream_close_callback(callbacks, onClose);
    nghttp2_session *session = nullptr;
    const int made = nghttp2_session_client_new(&session, callbacks, &exchange);
    nghttp2_session_callbacks_del(callbacks);
    if (made != 0)
        fail(QStringLiteral("nghttp2: %1").arg(QString::fromUtf8(nghttp2_strerror(made))));
    return Session(session);
}

nghttp2_nv header(const char *name, const QByteArray &value)
{
    return {reinterpret_cast<uint8_t *>(const_cast<char *>(name)),
            reinterpret_cast<uint8_t *>(const_cast<char *>(value.constData())), std::strlen(name),
            static_cast<size_t>(value.size()), NGHTTP2_NV_FLAG_NONE};
}

// Hands everything nghttp2 has queued to the socket.
void flush(nghttp2_session *session, QTcpSocket &socket)
{
    for (;;) {
        const uint8_t *bytes = nullptr;
        const ssize_t count = nghttp2_session_mem_send(session, &bytes);
        if (count < 0)
            fail(QStringLiteral("HTTP/2: %1").arg(QString::fromUtf8(nghttp2_strerror(static_cast<int>(count)))));
        if (count == 0)
            return;
        socket.write(reinterpret_cast<const char *>(bytes), count);
    }
}

} // namespace

QCoro::Task<QByteArray> GrpcClient::call(QString host, quint16 port, QByteArray path, QByteArray message,
                                         std::chrono::milliseconds limit)
{
    const QDeadlineTimer deadline(limit);
    const auto left = [&deadline] { return std::chrono::milliseconds(std::max<qint64>(1, deadline.remainingTime())); };
    QTcpSocket socket;
    if (!co_await SocketConnect::within(&socket, host, port, left(), "the gRPC client"))
        fail(QStringLiteral("no connection to %1:%2 in time").arg(host).arg(port));

    Exchange exchange;
    exchange.request = GrpcFrame::pack(message);
    const Session session = newSession(exchange);
    const QByteArray authority = QStringLiteral("%1:%2").arg(host).arg(port).toUtf8();
    const QByteArray post("POST");
    const QByteArray scheme("http");
    const QByteArray contentType("application/grpc");
    const QByteArray te("trailers");
    const nghttp2_nv headers[] = {header(":method", post),          header(":scheme", scheme),
                                  header(":authority", authority),  header(":path", path),
                                  header("content-type", contentType), header("te", te)};
    nghttp2_data_provider provider{};
    provider.source.ptr = &exchange;
    provider.read_callback = readRequest;
    nghttp2_submit_settings(session.get(), NGHTTP2_FLAG_NONE, nullptr, 0);
    if (nghttp2_submit_request(session.get(), nullptr, headers, std::size(headers), &provider, nullptr) < 0)
        fail(QStringLiteral("HTTP/2: the request was refused"));

    SignalLatch arrival;
    arrival.watch(&socket, &QTcpSocket::readyRead);
    arrival.watch(&socket, &QTcpSocket::disconnected);
    while (!exchange.closed) {
        flush(session.get(), socket);
        if (socket.bytesAvailable() == 0) {
            if (socket.state() != QAbstractSocket::ConnectedState)
                fail(QStringLiteral("the service closed the connection before it answered"));
            arrival.reset();
            if (deadline.hasExpired() || !co_await arrival.wait(left()))
                fail(QStringLiteral("no answer in time"));
            continue;
        }
        const QByteArray bytes = socket.readAll();
        const ssize_t read = nghttp2_session_mem_recv(
            session.get(), reinterpret_cast<const uint8_t *>(bytes.constData()), static_cast<size_t>(bytes.size()));
        if (read < 0)
            fail(QStringLiteral("HTTP/2: %1").arg(QString::fromUtf8(nghttp2_strerror(static_cast<int>(read)))));
    }
    // Say goodbye properly (the socket goes with this frame, so the bytes are
    // handed over now); the answer is complete either way.
    nghttp2_session_terminate_session(session.get(), NGHTTP2_NO_ERROR);
    flush(session.get(), socket);
    socket.flush();
    socket.disconnectFromHost();

    if (exchange.closeCode != NGHTTP2_NO_ERROR)
        fail(QStringLiteral("HTTP/2: the stream was reset (%1)").arg(exchange.closeCode));
    if (exchange.status != "200")
        fail(QStringLiteral("HTTP status %1").arg(QString::fromLatin1(exchange.status)));
    if (exchange.grpcStatus != "0")
        fail(QStringLiteral("gRPC status %1 %2")
                 .arg(QString::fromLatin1(exchange.grpcStatus.isEmpty() ? QByteArray("missing") : exchange.grpcStatus),
                      QString::fromUtf8(exchange.grpcMessage)));
    auto answer = GrpcFrame::unpack(exchange.body);
    if (!answer)
        fail(QStringLiteral("the answer holds no single uncompressed message"));
    co_return *std::move(answer);
}

} // namespace qrion
