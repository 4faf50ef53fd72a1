#pragma once

#include "stub_core.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>

#include <nghttp2/nghttp2.h>

#include <utility>

class QTcpSocket;

// One client connection to the stand-in core's statistics inbound. Like
// the real core it serves the statistics service over gRPC (cleartext
// HTTP/2 with prior knowledge): QueryStats with the same request and
// answer messages, anything else answered "unimplemented". The stand-in's
// own "api statsquery" asks with one line "statsquery" instead and gets
// the JSON the real command prints. Deletes itself when the client leaves.
class ApiSession : public QObject {
    Q_OBJECT
public:
    ApiSession(StubCore *core, QString inboundTag, QTcpSocket *client);
    ~ApiSession() override;

private:
    struct Stream {
        QByteArray path;
        QByteArray body;
        QByteArray answer;
        qsizetype sent = 0;
    };

    void onClientData();
    void answerLine();
    void startHttp2();
    void feed(const QByteArray &bytes);
    void flush();
    void answer(qint32 streamId);
    // The answer's message, or the gRPC status that refuses the call.
    std::pair<QByteArray, int> query(const Stream &stream);

    static int onHeader(nghttp2_session *, const nghttp2_frame *frame, const uint8_t *name, size_t nameLength,
                        const uint8_t *value, size_t valueLength, uint8_t, void *self);
    static int onData(nghttp2_session *, uint8_t, int32_t streamId, const uint8_t *data, size_t length, void *self);
    static int onFrame(nghttp2_session *, const nghttp2_frame *frame, void *self);
    static ssize_t readAnswer(nghttp2_session *session, int32_t streamId, uint8_t *buffer, size_t length,
                              uint32_t *flags, nghttp2_data_source *, void *self);

    StubCore *m_core;
    QString m_tag;
    QPointer<QTcpSocket> m_client;
    QByteArray m_buffer;
    nghttp2_session *m_session = nullptr;
    QHash<qint32, Stream> m_streams;
};
