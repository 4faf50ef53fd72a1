#include "net/grpc_connection.h"

#include "net/grpc_frame.h"
#include "net/socket_connect.h"
#include "util/signal_latch.h"

#include <QTcpSocket>

#include <nghttp2/nghttp2.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <stdexcept>

namespace qrion {

namespace {

// What one call has sent and received so far; nghttp2's callbacks write it
// through the stream's user data, which the call clears before it leaves.
struct Exchange {
    QByteArray request;
    qsizetype sent = 0;
    QByteArray status;
    QByteArray grpcStatus;
    QByteArray grpcMessage;
    QByteArray body;
    bool closed = false;
    quint32 closeCode = 0;
    SignalLatch *done = nullptr;
};

[[noreturn]] void fail(const QString &what)
{
    throw std::runtime_error(what.toStdString());
}

Exchange *exchangeOf(nghttp2_session *session, int32_t stream)
{
    return static_cast<Exchange *>(nghttp2_session_get_stream_user_data(session, stream));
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

int onHeader(nghttp2_session *session, const nghttp2_frame *frame, const uint8_t *name, size_t nameLength,
             const uint8_t *value, size_t valueLength, uint8_t, void *)
{
    Exchange *exchange = exchangeOf(session, frame->hd.stream_id);
    if (!exchange)
        return 0;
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

int onData(nghttp2_session *session, uint8_t, int32_t stream, const uint8_t *bytes, size_t length, void *)
{
    Exchange *exchange = exchangeOf(session, stream);
    if (!exchange)
        return 0;
    // A unary answer is one small message; a peer that streams more is
    // not the service asked for.
    if (exchange->body.size() + static_cast<qsizetype>(length) > (1 << 24))
        return NGHTTP2_ERR_CALLBACK_FAILURE;
    exchange->body.append(reinterpret_cast<const char *>(bytes), static_cast<qsizetype>(length));
    return 0;
}

int onClose(nghttp2_session *session, int32_t stream, uint32_t code, void *)
{
    Exchange *exchange = exchangeOf(session, stream);
    if (!exchange)
        return 0;
    exchange->closed = true;
    exchange->closeCode = code;
    exchange->done->release();
    return 0;
}

nghttp2_session *newSession()
{
    nghttp2_session_callbacks *callbacks = nullptr;
    if (nghttp2_session_callbacks_new(&callbacks) != 0)
        fail(QStringLiteral("nghttp2: out of memory"));
    nghttp2_session_callbacks_set_on_header_callback(callbacks, onHeader);
    nghttp2_session_callbacks_set_on_data_chunk_recv_callback(callbacks, onData);
    nghttp2_session_callbacks_set_on_stream_close_callback(callbacks, onClose);
    nghttp2_session *session = nullptr;
    const int made = nghttp2_session_client_new(&session, callbacks, nullptr);
    nghttp2_session_callbacks_del(callbacks);
    if (made != 0)
        fail(QStringLiteral("nghttp2: %1").arg(QString::fromUtf8(nghttp2_strerror(made))));
    return session;
}

nghttp2_nv header(const char *name, const QByteArray &value)
{
    return {reinterpret_cast<uint8_t *>(const_cast<char *>(name)),
            reinterpret_cast<uint8_t *>(const_cast<char *>(value.constData())), std::strlen(name),
            static_cast<size_t>(value.size()), NGHTTP2_NV_FLAG_NONE};
}

std::chrono::milliseconds left(const QDeadlineTimer &deadline)
{
    return std::chrono::milliseconds(std::max<qint64>(1, deadline.remainingTime()));
}

} // namespace

void GrpcConnection::SessionDeleter::operator()(nghttp2_session *session) const
{
    nghttp2_session_del(session);
}

GrpcConnection::GrpcConnection(QString host, quint16 port, std::unique_ptr<QTcpSocket> socket)
    : m_host(std::move(host)),
      m_port(port),
      m_socket(std::move(socket)),
      m_session(newSession())
{
    QObject::connect(m_socket.get(), &QTcpSocket::readyRead, this, &GrpcConnection::onReadyRead);
    QObject::connect(m_socket.get(), &QTcpSocket::disconnected, this, &GrpcConnection::end);
    QObject::connect(m_socket.get(), &QTcpSocket::errorOccurred, this, &GrpcConnection::end);
    nghttp2_submit_settings(m_session.get(), NGHTTP2_FLAG_NONE, nullptr, 0);
    if (!flush())
        end();
}

GrpcConnection::~GrpcConnection()
{
    if (!isOpen())
        return;
    // Say goodbye properly; the socket goes with this object, so the bytes
    // are handed over now.
    nghttp2_session_terminate_session(m_session.get(), NGHTTP2_NO_ERROR);
    flush();
    m_socket->flush();
    m_socket->disconnectFromHost();
}

QCoro::Task<std::shared_ptr<GrpcConnection>> GrpcConnection::open(QString host, quint16 port, QDeadlineTimer deadline)
{
    auto socket = std::make_unique<QTcpSocket>();
    if (!co_await SocketConnect::within(socket.get(), host, port, left(deadline), "the gRPC client"))
        fail(QStringLiteral("no connection to %1:%2 in time").arg(host).arg(port));
    co_return std::shared_ptr<GrpcConnection>(new GrpcConnection(std::move(host), port, std::move(socket)));
}

bool GrpcConnection::isOpen() const
{
    return !m_ended && m_socket->state() == QAbstractSocket::ConnectedState
        && (nghttp2_session_want_read(m_session.get()) != 0 || nghttp2_session_want_write(m_session.get()) != 0);
}

QCoro::Task<std::optional<QByteArray>> GrpcConnection::call(QByteArray path, QByteArray message,
                                                            QDeadlineTimer deadline)
{
    if (!isOpen())
        co_return std::nullopt;
    SignalLatch done;
    done.watch(this, &GrpcConnection::ended);
    Exchange exchange;
    exchange.request = GrpcFrame::pack(message);
    exchange.done = &done;
    const QByteArray authority = QStringLiteral("%1:%2").arg(m_host).arg(m_port).toUtf8();
    const QByteArray post("POST");
    const QByteArray scheme("http");
    const QByteArray contentType("application/grpc");
    const QByteArray te("trailers");
    const nghttp2_nv headers[] = {
        header(":method", post), header(":scheme", scheme),           header(":authority", authority),
        header(":path", path),   header("content-type", contentType), header("te", te)};
    nghttp2_data_provider provider{};
    provider.source.ptr = &exchange;
    provider.read_callback = readRequest;
    const int32_t stream =
        nghttp2_submit_request(m_session.get(), nullptr, headers, std::size(headers), &provider, &exchange);
    if (stream < 0)
        fail(QStringLiteral("HTTP/2: the request was refused"));
    if (!flush())
        end();

    const bool settled = co_await done.wait(left(deadline));
    if (!exchange.closed) {
        // Nothing may reach this frame's exchange once the call has left.
        nghttp2_session_set_stream_user_data(m_session.get(), stream, nullptr);
        if (!settled) {
            // A peer that sat out the limit is not trusted with the next call.
            end();
            fail(QStringLiteral("no answer in time"));
        }
        co_return std::nullopt;
    }
    if (exchange.closeCode == NGHTTP2_REFUSED_STREAM)
        co_return std::nullopt;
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
    co_return std::move(answer);
}

void GrpcConnection::onReadyRead()
{
    const QByteArray bytes = m_socket->readAll();
    if (m_ended)
        return;
    const ssize_t read = nghttp2_session_mem_recv(m_session.get(), reinterpret_cast<const uint8_t *>(bytes.constData()),
                                                  static_cast<size_t>(bytes.size()));
    // Pings, settings and window updates are answered at once.
    if (read < 0 || !flush() || !isOpen())
        end();
}

bool GrpcConnection::flush()
{
    for (;;) {
        const uint8_t *bytes = nullptr;
        const ssize_t count = nghttp2_session_mem_send(m_session.get(), &bytes);
        if (count < 0)
            return false;
        if (count == 0)
            return true;
        m_socket->write(reinterpret_cast<const char *>(bytes), count);
    }
}

void GrpcConnection::end()
{
    if (m_ended)
        return;
    m_ended = true;
    Q_EMIT ended();
}

} // namespace qrion
