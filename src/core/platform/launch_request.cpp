#include "platform/launch_request.h"

#include "platform/instance_request.h"

namespace qrion {

LaunchRequest::LaunchRequest(const QStringList &arguments)
{
    // The program's own path comes first. "--quit" counts only alone: a
    // launcher that passes a link unquoted splits it into words, and one of
    // them must not silently end the tunnel.
    m_quit = arguments.size() == 2 && arguments.at(1) == QLatin1String("--quit");
    if (m_quit)
        return;
    // A value after "--config" is a file.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == QLatin1String("--config"))
            ++i;
        else if (m_link.isEmpty() && argument.trimmed().startsWith(QLatin1String("qrion:"), Qt::CaseInsensitive))
            m_link = argument.trimmed();
    }
}

QByteArray LaunchRequest::instanceRequest() const
{
    if (m_quit)
        return QByteArrayLiteral("quit");
    if (!m_link.isEmpty()) {
        const QByteArray request = InstanceRequest::forLink(m_link);
        if (!request.isEmpty())
            return request;
    }
    return QByteArrayLiteral("show");
}

} // namespace qrion
