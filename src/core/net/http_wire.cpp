#include "net/http_wire.h"

#include "net/http_failure.h"

#include <QSet>

#include <stdexcept>

namespace qrion {
namespace {

int defaultPort(const QString &scheme)
{
    return scheme == QLatin1String("https") ? 443 : 80;
}

} // namespace

QByteArray HttpWire::requestHead(const HttpRequest &request, qsizetype bodyLength)
{
    const QUrl &url = request.url;
    QString target = url.path(QUrl::FullyEncoded);
    if (target.isEmpty())
        target = QStringLiteral("/");
    if (url.hasQuery())
        target += QLatin1Char('?') + url.query(QUrl::FullyEncoded);

    QString host = url.host(QUrl::FullyEncoded);
    if (host.contains(QLatin1Char(':')))
        host = QLatin1Char('[') + host + QLatin1Char(']');
    if (url.port() != -1 && url.port() != defaultPort(url.scheme()))
        host += QLatin1Char(':') + QString::number(url.port());

    QString head = QString::fromLatin1(request.method) + QLatin1Char(' ') + target + QLatin1String(" HTTP/1.1\r\n");
    head += QLatin1String("Host: ") + host + QLatin1String("\r\n");
    // The transport owns these; the first of two differently cased
    // duplicates wins.
    QSet<QString> written = {QStringLiteral("host"), QStringLiteral("content-length"), QStringLiteral("connection")};
    QSet<QString> fromRequest;
    for (const auto &[name, value] : request.headers) {
        const QString lower = name.toLower();
        if (!value || written.contains(lower))
            continue;
        head += name + QLatin1String(": ") + *value + QLatin1String("\r\n");
        written.insert(lower);
        fromRequest.insert(lower);
    }
    if (!fromRequest.contains(QStringLiteral("accept-encoding")))
        head += QLatin1String("Accept-Encoding: identity\r\n");
    if (!fromRequest.contains(QStringLiteral("user-agent")))
        head += QLatin1String("User-Agent: Quellarion/1.0\r\n");
    head += QLatin1String("Content-Length: ") + QString::number(bodyLength) + QLatin1String("\r\n");
    head += QLatin1String("Connection: close\r\n\r\n");
    return head.toUtf8();
}

qsizetype HttpWire::indexOfHeaderEnd(const QByteArray &bytes)
{
    return bytes.indexOf("\r\n\r\n");
}

RawResponse HttpWire::parse(const QByteArray &bytes)
{
    const qsizetype end = indexOfHeaderEnd(bytes);
    if (end < 0)
        throw HttpFailure(HttpFailure::Kind::badResponse, QStringLiteral("malformed server answer"));

    RawResponse response;
    const QString head = QString::fromLatin1(bytes.left(end));
    response.body = bytes.mid(end + 4);

    const QStringList lines = head.split(QStringLiteral("\r\n"));
    const QStringList status = lines.first().split(QLatin1Char(' '));
    if (status.size() >= 2) {
        bool ok = false;
        const int code = status.at(1).toInt(&ok, 10);
        response.statusCode = ok ? code : 0;
    }
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString &line = lines.at(i);
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon <= 0)
            continue;
        response.headers.add(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
    }
    for (const QString &value : response.headers.values(QStringLiteral("transfer-encoding"))) {
        if (value.toLower().contains(QLatin1String("chunked"))) {
            response.body = dechunk(response.body);
            break;
        }
    }
    return response;
}

QByteArray HttpWire::dechunk(const QByteArray &bytes)
{
    QByteArray out;
    qsizetype position = 0;
    while (position < bytes.size()) {
        const qsizetype lineEnd = bytes.indexOf("\r\n", position);
        if (lineEnd < 0)
            throw std::out_of_range("chunk size line without its end");
        QString sizeLine = QString::fromLatin1(bytes.mid(position, lineEnd - position));
        sizeLine = sizeLine.section(QLatin1Char(';'), 0, 0).trimmed();
        bool ok = false;
        const qlonglong size = sizeLine.toLongLong(&ok, 16);
        if (!ok || size <= 0)
            break;
        const qsizetype start = lineEnd + 2;
        if (size > bytes.size() - start)
            throw std::out_of_range("chunk longer than the data received");
        out.append(bytes.constData() + start, static_cast<qsizetype>(size));
        position = start + static_cast<qsizetype>(size) + 2;
    }
    return out;
}

} // namespace qrion
