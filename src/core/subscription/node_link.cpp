/*
 * Turns one line of text into a node record. parse() takes the name from the raw text, then hands
 * the trimmed line to LinkUri if its prefix is known; a rejection is kept as a message that
 * fields() throws later. host() and port() do not use that reading: they rescan m_uri through
 * authority() on each call, so they also answer for links LinkUri rejected.
 */
#include "subscription/node_link.h"

#include "subscription/link_uri.h"

#include <algorithm>

namespace qrion {

namespace {

NodeLink::Kind kindOf(const QString &line)
{
    if (line.startsWith(QLatin1String("vless://")))
        return NodeLink::Kind::vless;
    if (line.startsWith(QLatin1String("ss://")))
        return NodeLink::Kind::shadowsocks;
    return NodeLink::Kind::unknown;
}

} // namespace

NodeLink::NodeLink() : m_name(QStringLiteral("VPN")) {}

NodeLink NodeLink::parse(const QString &text)
{
    NodeLink link;
    link.m_uri = text;
    const qsizetype hash = text.indexOf(u'#');
    if (hash < 0 || hash == text.size() - 1) {
        link.m_name = QStringLiteral("VPN");
    } else {
        const QString fragment = text.mid(hash + 1);
        // "+" is left alone here, since plusIsSpace stays false: "#A%20B+C" names the node "A
        // B+C".
        const std::optional<std::string> decoded = LinkUri::percentDecode(fragment.toStdString());
        link.m_name = decoded ? QString::fromStdString(*decoded) : fragment;
    }
    const QString line = text.trimmed();
    link.m_kind = kindOf(line);
    if (link.isKnown()) {
        try {
            link.m_fields = std::make_shared<const LinkUri>(LinkUri::parse(line.toStdString()));
        } catch (const LinkUriError &error) {
            link.m_fieldsError = error.what();
        }
    }
    return link;
}

const LinkUri &NodeLink::fields() const
{
    // The stored message is empty when the reader never ran, as for an unknown kind or a
    // default-constructed record.
    if (!m_fields)
        throw LinkUriError(m_fieldsError.empty() ? "invalid link: not a node link" : m_fieldsError);
    return *m_fields;
}

// Null when the link has no "@".
QStringList NodeLink::uris(const QList<NodeLink> &links)
{
    QStringList texts;
    texts.reserve(links.size());
    for (const NodeLink &link : links)
        texts << link.uri();
    return texts;
}

QString NodeLink::authority() const
{
    const qsizetype at = m_uri.indexOf(u'@');
    if (at < 0)
        return QString();
    QString rest = m_uri.mid(at + 1);
    const auto end =
        std::find_if(rest.cbegin(), rest.cend(), [](QChar c) { return c == u'/' || c == u'?' || c == u'#'; });
    rest.truncate(end - rest.cbegin());
    return rest;
}

QString NodeLink::host() const
{
    const QString auth = authority();
    const qsizetype colon = auth.lastIndexOf(u':');
    return colon < 0 ? auth : auth.left(colon);
}

qint64 NodeLink::port() const
{
    constexpr qint64 defaultPort = 443;
    const QString auth = authority();
    const qsizetype colon = auth.lastIndexOf(u':');
    if (auth.isNull() || colon < 0)
        return defaultPort;
    const QString text = auth.mid(colon + 1);
    // toLongLong() would accept a sign or surrounding spaces, so ":+80" has to be turned away
    // here; digits too long for 64 bits fail at `ok` below.
    if (text.isEmpty() || !std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return defaultPort;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok ? value : defaultPort;
}

} // namespace qrion
