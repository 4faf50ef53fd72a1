#include "api_session.h"

#include "net/grpc_frame.h"
#include "util/proto_wire.h"

#include <QTcpSocket>

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

constexpr QByteArrayView kPreface("PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n");
constexpr QByteArrayView kQueryStats("/xray.app.stats.command.StatsService/QueryStats");
// gRPC status codes.
constexpr int kOk = 0;
constexpr int kUnimplemented = 12;
constexpr int kInternal = 13;

nghttp2_nv header(const char *name, const QByteArray &value)
{
    return {reinterpret_cast<uint8_t *>(const_cast<char *>(name)),
            reinterpret_cast<uint8_t *>(const_cast<char *>(value.constData())), std::strlen(name),
            static_cast<size_t>(value.size()), NGHTTP2_NV_FLAG_NONE};
}

} // namespace

ApiSession::ApiSession(StubCore *core, QString inboundTag, QTcpSocket *client)
    : QObject(core), m_core(core), m_tag(std::move(inboundTag)), m_client(client)
{
    client->setParent(this);
    QObject::connect(client, &QTcpSocket::readyRead, this, &ApiSession::onClientData);
    QObject::connect(client, &QTcpSocket::disconnected, this, &QObject::deleteLater);
}

ApiSession::~ApiSession()
{
    if (m_session)
        nghttp2_session_del(m_session);
}

void ApiSession::onClientData()
{
    const QByteArray bytes = m_client->readAll();
    m_core->count(m_tag, bytes.size(), 0);
    if (m_session) {
        feed(bytes);
        return;
    }
    m_buffer += bytes;
    if (m_buffer.size() >= kPreface.size() && m_buffer.startsWith(kPreface)) {
        startHttp2();
    } else if (m_buffer.contains('\n')) {
        answerLine();
    }
}

void ApiSession::answerLine()
{
    const QByteArray request = m_buffer.left(m_buffer.indexOf('\n')).trimmed();
    const QByteArray answer = request == "statsquery" ? m_core->statsJson() : QByteArray("unknown request\n");
    m_core->count(m_tag, 0, answer.size());
    m_client->write(answer);
    m_client->disconnectFromHost();
}

void ApiSession::startHttp2()
{
    nghttp2_session_callbacks *callbacks = nullptr;
    nghttp2_session_callbacks_new(&callbacks);
    nghttp2_session_callbacks_set_on_header_callback(callbacks, &ApiSession::onHeader);
    nghttp2_session_callbacks_set_on_data_chunk_recv_callback(callbacks, &ApiSession::onData);
    nghttp2_session_callbacks_set_on_frame_recv_callback(callbacks, &ApiSession::onFrame);
    nghttp2_session_server_new(&m_session, callbacks, this);
    nghttp2_session_callbacks_del(callbacks);
    nghttp2_submit_settings(m_session, NGHTTP2_FLAG_NONE, nullptr, 0);
    feed(std::exchange(m_buffer, {}));
}

void ApiSession::feed(const QByteArray &bytes)
{
    if (nghttp2_session_mem_recv(m_session, reinterpret_cast<const uint8_t *>(bytes.constData()),
                                 static_cast<size_t>(bytes.size()))
        < 0) {
        m_client->abort();
        return;
    }
    flush();
}

void ApiSession::flush()
{
    for (;;) {
        const uint8_t *bytes = nullptr;
        const ssize_t count = nghttp2_session_mem_send(m_session, &bytes);
        if (count <= 0)
            break;
        m_core->count(m_tag, 0, count);
        m_client->write(reinterpret_cast<const char *>(bytes), count);
    }
    if (!nghttp2_session_want_read(m_session) && !nghttp2_session_want_write(m_session))
        m_client->disconnectFromHost();
}

int ApiSession::onHeader(nghttp2_session *, const nghttp2_frame *frame, const uint8_t *name, size_t nameLength,
                         const uint8_t *value, size_t valueLength, uint8_t, void *self)
{
    if (QByteArrayView(name, static_cast<qsizetype>(nameLength)) == ":path")
        static_cast<ApiSession *>(self)->m_streams[frame->hd.stream_id].path =
            QByteArray(reinterpret_cast<const char *>(value), static_cast<qsizetype>(valueLength));
    return 0;
}

int ApiSession::onData(nghttp2_session *, uint8_t, int32_t streamId, const uint8_t *data, size_t length, void *self)
{
    static_cast<ApiSession *>(self)->m_streams[streamId].body.append(reinterpret_cast<const char *>(data),
                                                                      static_cast<qsizetype>(length));
    return 0;
}

int ApiSession::onFrame(nghttp2_session *, const nghttp2_frame *frame, void *self)
{
    const bool request = frame->hd.type == NGHTTP2_DATA || frame->hd.type == NGHTTP2_HEADERS;
    if (request && (frame->hd.flags & NGHTTP2_FLAG_END_STREAM))
        static_cast<ApiSession *>(self)->answer(frame->hd.stream_id);
    return 0;
}

std::pair<QByteArray, int> ApiSession::query(const Stream &stream)
{
    if (stream.path != kQueryStats || !m_core->serviceAnswers())
        return {{}, kUnimplemented};
    const auto message = qrion::GrpcFrame::unpack(stream.body);
    const auto fields = message ? qrion::ProtoWire::fields(*message) : std::nullopt;
    if (!fields)
        return {{}, kInternal};
    QString pattern;
    bool reset = false;
    for (const qrion::ProtoWire::Field &field : *fields) {
        if (field.number == 1 && field.type == qrion::ProtoWire::lengthDelimited)
            pattern = QString::fromUtf8(field.bytes);
        else if (field.number == 2 && field.type == qrion::ProtoWire::varint)
            reset = field.value != 0;
    }
    QByteArray answer;
    for (const StubCore::Counter &counter : m_core->counters(pattern, reset)) {
        // Proto3 leaves a zero value off the wire.
        QByteArray stat;
        qrion::ProtoWire::appendBytesField(stat, 1, counter.name.toUtf8());
        if (counter.value != 0)
            qrion::ProtoWire::appendVarintField(stat, 2, static_cast<quint64>(counter.value));
        qrion::ProtoWire::appendBytesField(answer, 1, stat);
    }
    return {qrion::GrpcFrame::pack(answer), kOk};
}

void ApiSession::answer(qint32 streamId)
{
    Stream &stream = m_streams[streamId];
    const QByteArray ok("200");
    const QByteArray grpc("application/grpc");
    const auto [answer, status] = query(stream);
    if (status != kOk) {
        // Trailers only: the status rides on the one header block.
        const QByteArray code = QByteArray::number(status);
        const nghttp2_nv headers[] = {header(":status", ok), header("content-type", grpc), header("grpc-status", code)};
        nghttp2_submit_response(m_session, streamId, headers, std::size(headers), nullptr);
        return;
    }
    stream.answer = answer;
    const nghttp2_nv headers[] = {header(":status", ok), header("content-type", grpc)};
    nghttp2_data_provider provider{};
    provider.read_callback = &ApiSession::readAnswer;
    nghttp2_submit_response(m_session, streamId, headers, std::size(headers), &provider);
}

ssize_t ApiSession::readAnswer(nghttp2_session *session, int32_t streamId, uint8_t *buffer, size_t length,
                               uint32_t *flags, nghttp2_data_source *, void *self)
{
    Stream &stream = static_cast<ApiSession *>(self)->m_streams[streamId];
    const qsizetype count = std::min<qsizetype>(static_cast<qsizetype>(length), stream.answer.size() - stream.sent);
    std::memcpy(buffer, stream.answer.constData() + stream.sent, static_cast<size_t>(count));
    stream.sent += count;
    if (stream.sent == stream.answer.size()) {
        // The status follows the message, in trailers.
        *flags |= NGHTTP2_DATA_FLAG_EOF | NGHTTP2_DATA_FLAG_NO_END_STREAM;
        const QByteArray zero("0");
        const nghttp2_nv trailers[] = {header("grpc-status", zero)};
        nghttp2_submit_trailer(session, streamId, trailers, std::size(trailers));
    }
    return count;
}
