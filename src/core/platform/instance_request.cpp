#include "platform/instance_request.h"

namespace qrion {

namespace {

const QByteArray kLinkPrefix = QByteArrayLiteral("link ");

} // namespace

InstanceRequest InstanceRequest::parse(const QByteArray &line)
{
    InstanceRequest request;
    if (line.size() > maxLine)
        return request;
    const QByteArray text = line.trimmed();
    // A line break inside is two lines glued together, not a request.
    if (text.contains('\n') || text.contains('\r'))
        return request;
    if (text == "show") {
        request.m_kind = Kind::show;
    } else if (text == "quit") {
        request.m_kind = Kind::quit;
    } else if (text.startsWith(kLinkPrefix)) {
        const QString link = QString::fromUtf8(text.mid(kLinkPrefix.size())).trimmed();
        if (link.startsWith(QLatin1String("qrion:"), Qt::CaseInsensitive)) {
            request.m_kind = Kind::link;
            request.m_link = link;
        }
    }
    return request;
}

QByteArray InstanceRequest::forLink(const QString &link)
{
    if (link.contains(QLatin1Char('\n')) || link.contains(QLatin1Char('\r')))
        return {};
    const QByteArray line = kLinkPrefix + link.trimmed().toUtf8();
    return line.size() < maxLine ? line : QByteArray();
}

} // namespace qrion
