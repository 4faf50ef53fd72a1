#include "net/http_failure.h"
#include "net/http_wire.h"

#include <cstdint>
#include <stdexcept>

namespace {

// A request carrying the input as a header name and value: when the request
// passes the header check, its head holds exactly the lines written for it,
// so no value can add a header line of its own.
void checkHeaderLines(const QByteArray &bytes)
{
    const qsizetype split = bytes.indexOf(':');
    qrion::HttpRequest request;
    request.url = QUrl(QStringLiteral("https://h.test/p"));
    const QString name = split > 0 ? QString::fromUtf8(bytes.left(split)) : QStringLiteral("X-Fuzz");
    const QString value = QString::fromUtf8(split > 0 ? bytes.mid(split + 1) : bytes);
    request.headers = {{name, value}};
    if (request.unsafeHeader())
        return;
    const QByteArray head = qrion::HttpWire::requestHead(request, 0);
    const qsizetype lines = head.count("\r\n");
    const QString lower = name.toLower();
    // Request line, Host, Accept-Encoding, User-Agent, Content-Length,
    // Connection and the empty line; the fuzzed header unless the transport
    // owns that name or writes it instead of its default.
    const bool owned = lower == QLatin1String("host") || lower == QLatin1String("content-length")
        || lower == QLatin1String("connection");
    const bool replacesDefault = lower == QLatin1String("accept-encoding") || lower == QLatin1String("user-agent");
    const qsizetype expected = 7 + ((owned || replacesDefault) ? 0 : 1);
    if (lines != expected || head.count('\n') != expected || head.count('\r') != expected || head.contains('\0'))
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    try {
        const qrion::RawResponse response = qrion::HttpWire::parse(bytes);
        if (response.body.size() > bytes.size())
            __builtin_trap();
    } catch (const qrion::HttpFailure &) {
    } catch (const std::out_of_range &) {
    }
    try {
        if (qrion::HttpWire::dechunk(bytes).size() > bytes.size())
            __builtin_trap();
    } catch (const std::out_of_range &) {
    }
    if (qrion::HttpWire::indexOfHeaderEnd(bytes) >= bytes.size())
        __builtin_trap();
    checkHeaderLines(bytes);
    return 0;
}
